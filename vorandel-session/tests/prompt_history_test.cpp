// The prompt-history walk across the sessions of one directory.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "deletion/background.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using types::PromptHistoryCursor;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;
using Direction = PromptHistoryDirection;

std::string line(const std::string& record_id, const std::string& role, const json& content,
                 const std::string& end = "\n") {
  return json{{"record_id", record_id},
              {"ts", "t"},
              {"message", {{"role", role}, {"content", content}}}}
             .dump() +
         end;
}

// A session file built line by line, remembering where each line starts.
struct SessionText {
  std::string text;
  std::vector<std::uint64_t> offsets;
  SessionText& add(const std::string& l) {
    offsets.push_back(text.size());
    text += l;
    return *this;
  }
};

class PromptHistoryTest : public ::testing::Test {
 protected:
  fs::path sessions() const { return tmp_.path() / "sessions"; }
  SessionStore store() const { return SessionStore(sessions(), tmp_.path() / "images"); }
  void TearDown() override {
    ASSERT_TRUE(deletion::detail::background_tasks().wait_all_until(
        std::chrono::steady_clock::now() + std::chrono::minutes(5)));
  }

  // Writes a session file whose modification time is `age` in the past.
  void write_session(const std::string& id, const SessionText& content, std::chrono::hours age) {
    fs::create_directories(sessions());
    const fs::path file = sessions() / (id + ".jsonl");
    write_bytes(file, content.text);
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
  }

  std::optional<types::PromptHistoryEntry> step(PromptHistoryQuery query) {
    auto entry = store().prompt_history_step(query);
    EXPECT_TRUE(entry) << entry.error().message();
    return entry ? *entry : std::nullopt;
  }
  std::optional<types::PromptHistoryEntry> older(std::optional<PromptHistoryCursor> cursor,
                                                 std::optional<std::string> skip = {}) {
    return step({Direction::Older, std::nullopt, std::nullopt, std::move(skip), std::move(cursor)});
  }
  std::optional<types::PromptHistoryEntry> newer(std::optional<PromptHistoryCursor> cursor,
                                                 std::optional<std::string> stop = {}) {
    return step({Direction::Newer, std::nullopt, std::move(stop), std::nullopt, std::move(cursor)});
  }

  TempDir tmp_;
};

TEST_F(PromptHistoryTest, NothingToWalk) {
  EXPECT_FALSE(older(std::nullopt));
  EXPECT_FALSE(newer(PromptHistoryCursor{"x", 0}));
  fs::create_directories(sessions());
  EXPECT_FALSE(older(std::nullopt));
  write_session("a", SessionText().add(line("r", "assistant", "only the model")),
                std::chrono::hours(1));
  EXPECT_FALSE(older(std::nullopt));
}

TEST_F(PromptHistoryTest, StepsAcrossSessionsBothWays) {
  SessionText old_text;
  old_text.add(line("o1", "user", "first"))
      .add(line("o2", "assistant", "reply"))
      .add(line("o3", "user", json::array({{{"type", "tool_result"}, {"tool_use_id", "t"}}})))
      .add("\n")
      .add(line("o4", "user", "  second  "));
  SessionText new_text;
  new_text.add(line("n1", "user", "third")).add(line("n2", "user", "   "));
  write_session("old", old_text, std::chrono::hours(2));
  write_session("new", new_text, std::chrono::hours(1));

  auto e1 = older(std::nullopt);
  ASSERT_TRUE(e1);
  EXPECT_EQ(e1->value, "third");
  EXPECT_EQ(e1->cursor.session_id, "new");
  EXPECT_EQ(e1->cursor.offset, new_text.offsets[0]);
  EXPECT_EQ(types::to_json(*e1).dump(),
            R"({"cursor":{"offset":0,"session_id":"new"},"value":"third"})");

  auto e2 = older(e1->cursor);
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2->value, "second");
  EXPECT_EQ(e2->cursor.session_id, "old");
  EXPECT_EQ(e2->cursor.offset, old_text.offsets[4]);
  auto e3 = older(e2->cursor);
  ASSERT_TRUE(e3);
  EXPECT_EQ(e3->value, "first");
  EXPECT_EQ(e3->cursor.offset, 0u);
  EXPECT_FALSE(older(e3->cursor));

  // And back again.
  auto b2 = newer(e3->cursor);
  ASSERT_TRUE(b2);
  EXPECT_EQ(b2->value, "second");
  EXPECT_EQ(b2->cursor.offset, old_text.offsets[4]);
  auto b1 = newer(b2->cursor);
  ASSERT_TRUE(b1);
  EXPECT_EQ(b1->value, "third");
  EXPECT_EQ(b1->cursor.session_id, "new");
  EXPECT_FALSE(newer(b1->cursor));
  EXPECT_FALSE(newer(std::nullopt));

  // A stop session bounds the walk towards newer; the stop session itself is searched.
  EXPECT_FALSE(newer(b2->cursor, "old"));
  EXPECT_EQ(newer(e3->cursor, "old")->value, "second");
  EXPECT_EQ(newer(b2->cursor, "nowhere")->value, "third");
  // Towards older it has no effect.
  EXPECT_EQ(step({Direction::Older, std::nullopt, "new", std::nullopt, e2->cursor})->value,
            "first");

  // A start session without a cursor.
  EXPECT_EQ(step({Direction::Older, "old", std::nullopt, std::nullopt, std::nullopt})->value,
            "second");
  EXPECT_EQ(step({Direction::Older, "nowhere", std::nullopt, std::nullopt, std::nullopt})->value,
            "third");
}

TEST_F(PromptHistoryTest, ACursorOfAnotherSessionNeverLendsItsOffset) {
  SessionText only;
  only.add(line("a", "user", "early")).add(line("b", "user", "late"));
  write_session("only", only, std::chrono::hours(1));
  // The offset would fall after "early" in this file; it belongs to a session that is gone.
  PromptHistoryCursor stale{"gone", only.offsets[1]};
  auto from_stale = older(stale);
  ASSERT_TRUE(from_stale);
  EXPECT_EQ(from_stale->value, "late");
  EXPECT_FALSE(newer(stale));
}

TEST_F(PromptHistoryTest, SkipPassesOverRepeatedPrompts) {
  SessionText text;
  text.add(line("1", "user", "ls"))
      .add(line("2", "user", "make"))
      .add(line("3", "user", "make"))
      .add(line("4", "user", "make "));
  write_session("s", text, std::chrono::hours(1));
  PromptHistoryCursor at_end{"s", text.text.size()};
  auto skipped = older(at_end, "make");
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->value, "ls");  // "make " is trimmed to "make" before it is compared
  EXPECT_EQ(skipped->cursor.offset, 0u);
  auto none_left = older(skipped->cursor, "ls");
  EXPECT_FALSE(none_left);
}

TEST_F(PromptHistoryTest, DisplayTextsAndTextBlocks) {
  SessionText text;
  text.add(line("shown", "user", "raw prompt"))
      .add(line("blank-shown", "user", "own text"))
      .add(line("blocks", "user",
                json::array({{{"type", "text"}, {"text", " a "}},
                             {{"type", "image"}, {"source", {{"type", "file_ref"}}}},
                             {{"type", "text"}, {"text", "  "}},
                             {{"type", "text"}, {"text", "b"}}})));
  write_session("s", text, std::chrono::hours(1));
  write_bytes(sessions() / "s.meta.json",
              R"({"title":"t","messages":{"shown":{"displayText":"  /command  ","x":1},)"
              R"("blank-shown":{"displayText":" "}}})");
  auto blocks = older(std::nullopt);
  ASSERT_TRUE(blocks);
  EXPECT_EQ(blocks->value, "a\nb");
  EXPECT_EQ(older(blocks->cursor)->value, "own text");
  EXPECT_EQ(older(older(blocks->cursor)->cursor)->value, "/command");

  // A malformed metadata file only means no display texts.
  write_bytes(sessions() / "s.meta.json", R"({"messages":{"shown":{"displayText":1}}})");
  EXPECT_EQ(older(PromptHistoryCursor{"s", text.offsets[1]})->value, "raw prompt");
}

TEST_F(PromptHistoryTest, WindowsLineEndingsAndLongLines) {
  const std::string long_prompt(3 * kPromptHistoryChunk + 17, 'x');
  SessionText text;
  text.add(line("1", "user", "one", "\r\n"))
      .add(line("2", "user", long_prompt, "\r\n"))
      .add(line("3", "user", "three", "\r\n"));
  write_session("crlf", text, std::chrono::hours(1));
  auto three = older(std::nullopt);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->value, "three");
  auto two = older(three->cursor);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->value, long_prompt);
  EXPECT_EQ(two->cursor.offset, text.offsets[1]);
  auto one = older(two->cursor);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->value, "one");
  EXPECT_EQ(newer(one->cursor)->value, long_prompt);
  EXPECT_EQ(newer(two->cursor)->value, "three");
}

// Lines a byte shorter than a chunk, as long as one, a byte longer, and lines of many chunks:
// read from a cursor (where the first chunk starts), the next line end falls just before, on
// and just after a chunk's edge. Every prompt is found in both directions, at its line's offset.
TEST_F(PromptHistoryTest, PromptsAcrossChunkEdges) {
  constexpr std::size_t kChunk = kPromptHistoryChunk;
  // A user record whose line, "\n" included, is exactly `length` bytes long.
  auto line_of = [](std::size_t index, std::size_t length) {
    const std::string id = std::to_string(index);
    const std::size_t frame = line(id, "user", "").size();
    return line(id, "user", std::string(length - frame, static_cast<char>('a' + index % 26)));
  };
  SessionText text;
  std::vector<std::string> prompts;
  for (std::size_t length : {kChunk - 1, kChunk, kChunk + 1, std::size_t{100}, 5 * kChunk + 3,
                             std::size_t{100}, 2 * kChunk - 300, kChunk}) {
    const std::string record = line_of(prompts.size(), length);
    text.add(record);
    prompts.push_back(json::parse(record)["message"]["content"]);
  }
  write_session("edges", text, std::chrono::hours(1));

  std::optional<PromptHistoryCursor> cursor;
  for (std::size_t i = prompts.size(); i-- > 0;) {
    auto found = older(cursor);
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(found->value, prompts[i]) << i;
    EXPECT_EQ(found->cursor.offset, text.offsets[i]) << i;
    cursor = found->cursor;
  }
  EXPECT_FALSE(older(cursor));
  for (std::size_t i = 1; i < prompts.size(); ++i) {
    auto found = newer(cursor);
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(found->value, prompts[i]) << i;
    EXPECT_EQ(found->cursor.offset, text.offsets[i]) << i;
    cursor = found->cursor;
  }
  EXPECT_FALSE(newer(cursor));
}

TEST_F(PromptHistoryTest, TombstonedSessionsAreNotWalked) {
  write_session("older", SessionText().add(line("1", "user", "kept")), std::chrono::hours(2));
  write_session("doomed", SessionText().add(line("2", "user", "secret")), std::chrono::hours(1));
  EXPECT_EQ(older(std::nullopt)->value, "secret");  // and the list is now cached
  deletion::SessionDeleteIntentInput intent;
  intent.session_ids = {"doomed"};
  ASSERT_TRUE(store().delete_intent(intent));
  EXPECT_EQ(older(std::nullopt)->value, "kept");
  EXPECT_EQ(older(PromptHistoryCursor{"doomed", 0})->value, "kept");
}

TEST_F(PromptHistoryTest, ALineThatIsNotARecordFailsTheStep) {
  write_session("torn", SessionText().add(line("1", "user", "ok")).add(R"({"ts":"t","mess)"),
                std::chrono::hours(1));
  auto step = store().prompt_history_step({Direction::Older, {}, {}, {}, {}});
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().kind, SessionError::Kind::Deserialize);
  EXPECT_EQ(step.error().message().rfind("Deserialize error: EOF while parsing", 0), 0u)
      << step.error().message();
}

TEST(PromptHistoryReaders, DirectionAndCursor) {
  struct Case {
    const char* text;
    std::optional<Direction> direction;
  };
  for (const Case& c : std::vector<Case>{{R"("older")", Direction::Older},
                                         {R"("newer")", Direction::Newer},
                                         {R"({"older":null})", Direction::Older},
                                         {R"({"newer":null})", Direction::Newer},
                                         {R"("sideways")", std::nullopt},
                                         {R"("Older")", std::nullopt},
                                         {R"({"older":1})", std::nullopt},
                                         {R"({"older":{}})", std::nullopt},
                                         {R"({"up":null})", std::nullopt},
                                         {R"({"older":null,"newer":null})", std::nullopt},
                                         {R"({})", std::nullopt},
                                         {R"(["older"])", std::nullopt},
                                         {"null", std::nullopt},
                                         {"1", std::nullopt}}) {
    // Read from text (with positions) and from a value built in memory, as request params
    // arrive: both give the same answer.
    auto read = vorandel_platform::read_json_text(c.text, read_prompt_history_direction);
    ASSERT_EQ(bool(read), bool(c.direction)) << c.text;
    if (read) EXPECT_EQ(*read, *c.direction) << c.text;
    const nlohmann::json value = nlohmann::json::parse(c.text);
    auto from_value = read_prompt_history_direction(value);
    ASSERT_EQ(bool(from_value), bool(c.direction)) << c.text;
    if (from_value) {
      EXPECT_EQ(*from_value, *c.direction) << c.text;
    }
  }
  auto unknown = vorandel_platform::read_json_text(R"("sideways")", read_prompt_history_direction);
  EXPECT_EQ(unknown.error().message(),
            "unknown variant `sideways`, expected `older` or `newer` at line 1 column 10");
  auto unknown_key =
      vorandel_platform::read_json_text(R"({"up":null})", read_prompt_history_direction);
  EXPECT_EQ(unknown_key.error().message(),
            "unknown variant `up`, expected `older` or `newer` at line 1 column 5");
  EXPECT_EQ(
      read_prompt_history_direction(nlohmann::json::parse(R"({"up":null})")).error().message(),
      "unknown variant `up`, expected `older` or `newer`");

  auto cursor = vorandel_platform::read_json_text(R"({"offset":7,"session_id":"s","x":0})",
                                                  types::read_prompt_history_cursor);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->session_id, "s");
  EXPECT_EQ(cursor->offset, 7u);
  EXPECT_TRUE(vorandel_platform::read_json_text(R"(["s",7])", types::read_prompt_history_cursor));
  EXPECT_FALSE(vorandel_platform::read_json_text(R"({"session_id":"s","offset":-1})",
                                                 types::read_prompt_history_cursor));
  EXPECT_FALSE(vorandel_platform::read_json_text(R"({"session_id":"s"})",
                                                 types::read_prompt_history_cursor));
}

TEST(ReverseLineReaderTest, LinesTowardsTheStart) {
  TempDir tmp;
  const fs::path file = tmp.path() / "f";
  write_bytes(file,
              "a\nbb\r\n\xff"
              "c\n");
  auto open_at = [&](std::optional<std::uint64_t> start) {
    auto reader = ReverseLineReader::open(
        vorandel_platform::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), start);
    EXPECT_TRUE(reader);
    return std::move(*reader);
  };
  ReverseLineReader reader = open_at(std::nullopt);
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  while (true) {
    auto next = reader.next_line();
    ASSERT_TRUE(next);
    if (!*next) break;
    lines.push_back(**next);
  }
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"", 9},
                                                                       {"\uFFFD"
                                                                        "c",
                                                                        6},
                                                                       {"bb", 2},
                                                                       {"a", 0}};
  EXPECT_EQ(lines, expected);

  ReverseLineReader from_cursor = open_at(2);  // the start of "bb"
  EXPECT_EQ(**from_cursor.next_line(), (std::pair<std::string, std::uint64_t>{"", 2}));
  EXPECT_EQ(**from_cursor.next_line(), (std::pair<std::string, std::uint64_t>{"a", 0}));
  ReverseLineReader beyond = open_at(1000);  // clamped to the length
  EXPECT_EQ((**beyond.next_line()).second, 9u);
}

// Files whose line ends fall on and around the edges of the chunks they are read in, and whose
// lines span many chunks: the lines come back as the file's text splits them, last first.
TEST(ReverseLineReaderTest, LinesAcrossChunkEdges) {
  constexpr std::size_t kChunk = kPromptHistoryChunk;
  auto run = [](std::size_t length, char c) { return std::string(length, c); };
  // The chunks are counted from the end of the file: the last one starts kChunk bytes before it.
  const std::vector<std::string> files = {
      "",
      "\n",
      "\n\n" + run(3, 'a'),
      run(kChunk, 'a'),                   // one whole chunk, no line feed at all
      run(6 * kChunk + 5, 'a'),           // many chunks, no line feed at all
      "b\n" + run(kChunk - 1, 'a'),       // a line feed opens the last chunk
      "b\n" + run(kChunk, 'a'),           // ... and closes the one before it
      "x\ny\r\n" + run(kChunk - 1, 'b'),  // "\r" and its "\n" in different chunks
      "x\n" + run(3 * kChunk, 'a') + "\ny\n" + run(4 * kChunk + 7, 'b') + "\nz",
  };
  TempDir tmp;
  const fs::path file = tmp.path() / "f";
  for (const std::string& text : files) {
    SCOPED_TRACE(testing::Message() << "a file of " << text.size() << " bytes");
    // What the file's text says: every line feed ends a line that starts after the line feed
    // before it (the first at 0), and the bytes after the last line feed are a line when there
    // are any.
    std::vector<std::pair<std::string, std::uint64_t>> expected;
    std::size_t end = text.size();
    for (std::size_t feed = text.rfind('\n'); feed != std::string::npos;
         feed = feed == 0 ? std::string::npos : text.rfind('\n', feed - 1)) {
      std::string piece = text.substr(feed + 1, end - feed - 1);
      if (!piece.empty() && piece.back() == '\r') piece.pop_back();
      expected.emplace_back(std::move(piece), feed + 1);
      end = feed;
    }
    if (end > 0) expected.emplace_back(text.substr(0, end), 0);

    write_bytes(file, text);
    auto reader = ReverseLineReader::open(
        vorandel_platform::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), std::nullopt);
    ASSERT_TRUE(reader);
    std::vector<std::pair<std::string, std::uint64_t>> lines;
    while (true) {
      auto next = reader->next_line();
      ASSERT_TRUE(next);
      if (!*next) break;
      lines.push_back(std::move(**next));
    }
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
}  // namespace vorandel_session::store
