// What the command line refuses before any request is made: usage errors
// (status 2) and JSON input files that cannot be read or parsed (status 1).

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/command_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace vorandel_cli_core::testing;

// Runs the real binary with bad input and compares its exit status and both streams. The first
// test walks a list of malformed argument lists; the second pairs five commands that take --file
// with five unusable files. Both end by checking the disk, because a command that got through
// could leave its store or config file behind.
class CommandArguments : public CommandLineTest {};

TEST_F(CommandArguments, UsageErrorsExitTwoWithNothingOnStdout) {
  const std::string kBadUtf8 = "\xff";
  // 4294967296 is 2^32, one above the largest 32-bit count, and would turn into 0 if just the low
  // 32 bits were kept; 18446744073709551615, which is 2^64 - 1, would turn into 4294967295.
  const std::vector<std::vector<std::string>> cases = {
      // A context window is a 32-bit count; a larger one is refused, not cut down.
      {"agent", "compact", "--session-id", "s1", "--context-window", "4294967296"},
      {"agent", "compact", "--session-id", "s1", "--context-window", "18446744073709551615"},
      {"agent", "compact", "--session-id", "s1", "--context-window", "-1"},
      {"session", "save-compaction", "s1", "--summary", "text"},
      {"session", "append", "s1"},
      {"session", "edit-message", "s1", "--file", "m.json"},
      {"session", "load", "s1", "--limit"},
      {"config", "save"},
      {"config", "set-default", "--provider", "a", "--provider", "b"},
      {"config", "set-default", "extra"},
      {"skills", "get"},
      {"skills", "discover", "--config-path", "c.toml"},
      {"session", "exists", kBadUtf8},
      {"agent", "chat", "--message", "caf" + kBadUtf8},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    CommandOutput output = run(args);
    EXPECT_EQ(output.exit_code, 2);
    EXPECT_EQ(output.out, "");
    EXPECT_NE(output.err, "");
  }
  EXPECT_EQ(run({"session", "exists", "s" + kBadUtf8}).err,
            "error: invalid UTF-8 was detected in one or more arguments\n"
            "Run with --help for more information.\n");
  // The session cases name no sessions directory, so one that got through would work under
  // .vorandel in the test's home.
  EXPECT_FALSE(fs::exists(home_ / ".vorandel"));
}

TEST_F(CommandArguments, UnreadableJsonFilesExitOneBeforeAnyRequest) {
  // The object fills columns 1 to 30 and a space column 31, so the stray x is at column 32, as the
  // expected message says.
  write_file("trailing.json", R"({"role":"user","content":"hi"} x)");
  write_file("empty.json", "");
  // In UTF-8 the byte 0xE9 opens a three-byte sequence, but a quote follows it, so the text is
  // refused before JSON parsing.
  write_file("latin1.json", "\"caf\xe9\"");
  fs::create_directories(work_ / "folder.json");
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> files = {
      {"missing.json", "cannot read file missing.json: No such file or directory (os error 2)"},
      {"folder.json", "cannot read file folder.json: Is a directory (os error 21)"},
      {"latin1.json", "cannot read file latin1.json: stream did not contain valid UTF-8"},
      {"trailing.json", "invalid JSON in trailing.json: trailing characters at line 1 column 32"},
      {"empty.json", "invalid JSON in empty.json: EOF while parsing a value at line 1 column 0"},
  };
  // Neither path is created here, which lets the final checks detect a command that wrote
  // something.
  const std::string sessions = (work_ / "sessions").string();
  const std::string config = (work_ / "config.toml").string();
  // Every command that reads a --file.
  const std::vector<std::vector<std::string>> commands = {
      {"config", "save", "--config-path", config},
      {"config", "add-provider", "--config-path", config},
      {"session", "append", "s1", "--sessions-dir", sessions},
      {"session", "append-all", "s1", "--sessions-dir", sessions},
      {"session", "edit-message", "s1", "--index", "0", "--sessions-dir", sessions},
  };
  for (const auto& command : commands) {
    for (const auto& c : files) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--file", c.file});
      SCOPED_TRACE(command[1] + " " + c.file);
      EXPECT_EQ(run(args), failed(c.message));
    }
  }
  EXPECT_FALSE(fs::exists(sessions));
  EXPECT_FALSE(fs::exists(config));
}

}  // namespace
