// `vorandel session …` from the command line: the session id is positional, the
// sessions directory an option, messages come from JSON files.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/command_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace vorandel_cli_core::testing;
using nlohmann::json;

// Drives the session commands against a store in the test's own directory and follows what each
// command leaves for the next. SetUp writes the message files, in_dir points a command at the
// store, and loaded builds the exact reply expected from a load. Replies with fixed text go
// through run_steps; replies with fresh ids or times are parsed by json_of and checked field by
// field.
class SessionCommands : public CommandLineTest {
 protected:
  void SetUp() override {
    // The base class creates the working directory, so it has to run before write_file puts files
    // there.
    CommandLineTest::SetUp();
    user_ = write_file("user.json", R"({"role":"user","content":"hello"})");
    two_ =
        write_file("two.json", R"([{"role":"assistant","content":[{"type":"text","text":"hi"}]},)"
                               R"({"role":"user","content":"again"}])");
  }

  // A command on the test's own sessions directory.
  std::vector<std::string> in_dir(std::vector<std::string> args) const {
    // The option goes last, after any positional id: session list becomes session list
    // --sessions-dir followed by dir_.
    args.push_back("--sessions-dir");
    args.push_back(dir_);
    return args;
  }

  // The base class is built first, so work_ is ready for this initializer. The directory itself is
  // not created, which is the state EmptyStoreAnswers starts from.
  const std::string dir_ = (work_ / "sessions").string();
  std::string user_;
  std::string two_;
};

// Indented as an element of the messages array and without a final line break, so that loaded or a
// caller can add the separator.
const std::string kHelloUser =
    "    {\n      \"content\": \"hello\",\n      \"role\": \"user\"\n    }";
// The reply carries a null stop_reason although two.json gives none.
const std::string kHiAssistant =
    "    {\n"
    "      \"content\": [\n"
    "        {\n"
    "          \"text\": \"hi\",\n"
    "          \"type\": \"text\"\n"
    "        }\n"
    "      ],\n"
    "      \"role\": \"assistant\",\n"
    "      \"stop_reason\": null\n"
    "    }";

// Needs at least one message: an empty list is printed as [] on a single line, which this layout
// cannot produce.
std::string loaded(const std::string& messages, int limit, int offset, int total) {
  return "{\n  \"limit\": " + std::to_string(limit) + ",\n  \"messages\": [\n" + messages +
         "\n  ],\n  \"offset\": " + std::to_string(offset) +
         ",\n  \"total\": " + std::to_string(total) + "\n}\n";
}

// A session that does not exist loads as an empty one, while deleting from it fails on the index
// with len=0.
TEST_F(SessionCommands, EmptyStoreAnswers) {
  run_steps({
      {in_dir({"session", "list"}),
       printed("{\n  \"items\": [],\n  \"page\": 1,\n  \"per_page\": 20,\n  \"total\": 0\n}\n")},
      {in_dir({"session", "list", "--page", "2", "--per-page", "10"}),
       printed("{\n  \"items\": [],\n  \"page\": 2,\n  \"per_page\": 10,\n  \"total\": 0\n}\n")},
      {in_dir({"session", "exists", "s1"}), printed("false\n")},
      {in_dir({"session", "load-compaction", "s1"}), printed("null\n")},
      {in_dir({"session", "load", "s1"}),
       printed("{\n  \"limit\": 0,\n  \"messages\": [],\n  \"offset\": 0,\n  \"total\": 0\n}\n")},
      {in_dir({"session", "delete-message", "s1", "--index", "0"}),
       failed("Index 0 out of bounds (len=0)")},
  });
}

TEST_F(SessionCommands, AppendEditCutAndDelete) {
  json appended = json_of(run(in_dir({"session", "append", "s1", "--file", user_})));
  // Stops here if the output was not a JSON object, since the lookups below would throw on a value
  // that failed to parse.
  ASSERT_TRUE(appended.is_object());
  const std::string record_id = appended.value("record_id", "");
  EXPECT_EQ(record_id.size(), 36u);

  json appended_all = json_of(run(in_dir({"session", "append-all", "s1", "--file", two_})));
  ASSERT_TRUE(appended_all.is_object());
  EXPECT_EQ(appended_all["appended"], 2);
  ASSERT_EQ(appended_all["record_ids"].size(), 2u);

  // The session now holds hello, hi and again at indexes 0 to 2. Deleting index 1 removes that
  // message and those after it, so the total drops from 3 to 1 and index 5 is then reported
  // against len=1.
  run_steps({
      {in_dir({"session", "exists", "s1"}), printed("true\n")},
      {in_dir({"session", "load", "s1", "--limit", "2"}),
       printed(loaded(kHelloUser + ",\n" + kHiAssistant, 2, 0, 3))},
      {in_dir({"session", "load", "--offset", "1", "--limit", "1", "s1"}),
       printed(loaded(kHiAssistant, 1, 1, 3))},
      {in_dir({"session", "list", "--page", "2", "--per-page", "1"}),
       printed("{\n  \"items\": [],\n  \"page\": 2,\n  \"per_page\": 1,\n  \"total\": 1\n}\n")},
      // Index 2 ("again") becomes "hello" again.
      {in_dir({"session", "edit-message", "s1", "--index", "2", "--file", user_}), printed("ok\n")},
      // Without --limit the window reaches the end; the reply says so with the total.
      {in_dir({"session", "load", "s1", "--offset", "2"}), printed(loaded(kHelloUser, 3, 2, 3))},
      {in_dir({"session", "delete-message", "s1", "--index", "1"}), printed("ok\n")},
      {in_dir({"session", "load", "s1"}), printed(loaded(kHelloUser, 1, 0, 1))},
      {in_dir({"session", "delete-message", "s1", "--index", "5"}),
       failed("Index 5 out of bounds (len=1)")},
      {in_dir({"session", "delete", "s1"}), printed("ok\n")},
      {in_dir({"session", "exists", "s1"}), printed("false\n")},
  });
}

TEST_F(SessionCommands, CompactionSummaryAndFork) {
  json appended_all = json_of(run(in_dir({"session", "append-all", "s1", "--file", two_})));
  EXPECT_EQ(appended_all["appended"], 2);
  run_steps({
      {in_dir({"session", "save-compaction", "s1", "--summary", "so far", "--covered-message-count",
               "1"}),
       printed("ok\n")},
  });
  json summary = json_of(run(in_dir({"session", "load-compaction", "s1"})));
  EXPECT_EQ(summary["summary"], "so far");
  EXPECT_EQ(summary["covered_message_count"], 1);
  EXPECT_TRUE(summary["updated_at"].is_string());

  // The index is an exclusive end: from two messages, index 1 copies just message 0, so the fork
  // has a total of 1 while s1 keeps its 2.
  json forked = json_of(run(in_dir({"session", "fork", "s1", "--from-index", "1"})));
  // Converting anything but a string on the next line would throw, so the type is asserted first.
  ASSERT_TRUE(forked["new_session_id"].is_string());
  const std::string fork_id = forked["new_session_id"];
  EXPECT_NE(fork_id, "s1");
  run_steps({
      {in_dir({"session", "load", fork_id}), printed(loaded(kHiAssistant, 1, 0, 1))},
      {in_dir({"session", "load", "s1", "--limit", "1"}), printed(loaded(kHiAssistant, 1, 0, 2))},
  });
}

// HOME points into the temporary directory, so the default store is private to this test. The last
// step finds no s2 in dir_, which shows that the two stores are separate.
TEST_F(SessionCommands, WithoutADirectoryTheHomeStoreIsUsed) {
  json appended = json_of(run({"session", "append", "s2", "--file", user_}));
  EXPECT_TRUE(appended.contains("record_id"));
  EXPECT_TRUE(fs::exists(home_ / ".vorandel" / "sessions"));
  run_steps({
      {{"session", "exists", "s2"}, printed("true\n")},
      {in_dir({"session", "exists", "s2"}), printed("false\n")},
  });
}

// The file's value is handed over whatever it is; the handler judges it.
TEST_F(SessionCommands, MessageFilesOfTheWrongShapeAreRefusedByTheHandler) {
  // Valid JSON, so it passes the file parsing and is refused for its shape. The last step below
  // confirms that refused appends create no session.
  std::string text = write_file("text.json", "\"str\"");
  run_steps({
      {in_dir({"session", "append", "s1", "--file", two_}),
       failed("invalid message: invalid type: map, expected variant identifier")},
      {in_dir({"session", "append", "s1", "--file", text}),
       failed(R"(invalid message: invalid type: string "str", expected internally tagged enum )"
              "Message")},
      {in_dir({"session", "append-all", "s1", "--file", user_}),
       failed("invalid messages: invalid type: map, expected a sequence")},
      {in_dir({"session", "exists", "s1"}), printed("false\n")},
  });
}

}  // namespace
