// End to end: a chat that runs Python through python_execute, in the managed
// runtime of the session's scratch directory, with a uv stand-in on PATH.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "agent/chat_e2e_fixture.h"
#include "python_host_support.h"
#include "vorandel_platform/testing/fake_uv.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_tools/python/setup.h"

namespace vorandel_cli_core::testing {
namespace {

class PythonExecuteEndToEnd : public ChatEndToEnd {
 protected:
  // The same program again, with the uv stand-in first on its PATH.
  void restart_with_uv() {
    vorandel_platform::testing::write_fake_uv(dir_ / "uv-bin");
    // The old driver goes first: its destructor closes the server's input and waits for it to end.
    // Assignment alone would start the second server while the first still runs under the same
    // directory.
    driver_.reset();
    driver_ =
        std::make_unique<StdioDriver>(std::vector<std::string>{kVorandelBinary, "stdio"},
                                      std::vector<std::pair<std::string, std::string>>{
                                          {"HOME", (dir_ / "home").string()},
                                          {"PATH", (dir_ / "uv-bin").string() + ":/usr/bin:/bin"},
                                          {"VORANDEL_LOCK_FILE", (dir_ / "stdio.lock").string()}},
                                      dir_ / "stderr.log");
    ASSERT_TRUE(driver_->started());
  }
};

TEST_F(PythonExecuteEndToEnd, InstallsAPackageAndRunsCodeInTheSessionsRuntime) {
  const fs::path scratch = dir_ / "home/.vorandel/scratch/s1";
  fs::create_directories(scratch);
  // Written before the restart, so that the new server finds it from its start.
  write_fresh_index_health(dir_ / "home");
  restart_with_uv();

  // Both replies are queued before the chat is sent, because the server asks the model twice: once
  // for the tool call, then again with the tool's result.
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call(
                      "call_1", "python_execute",
                      {{"code", "import sys, fakepkg; print(fakepkg.VALUE * 2, sys.prefix)"},
                       {"packages", {"fakepkg"}}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"84."})));
  send(chat("c1", {{"message", "compute"}, {"cwd", scratch.string()}}));
  auto ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
  ASSERT_EQ(ends.size(), 1u);
  // The printed number is fakepkg.VALUE doubled, so 84 proves the package was imported. The path
  // is sys.prefix, which shows that the code ran in the environment inside the session's scratch
  // directory.
  EXPECT_EQ(tool_end_text(ends[0]), "84 " + (scratch / ".venv").string() + "\n");
  EXPECT_EQ(ends[0]["data"]["result"]["is_error"], false);
}

TEST_F(PythonExecuteEndToEnd, RunsInAScratchTreeTheHostKeepsOutsideTheHome) {
  // The session's scratch directory is the one below "scratch": data/scratch/s1.
  fs::create_directories(dir_ / "data/scratch/s1/work/out");
  fs::create_directories(dir_ / "data/scratch/s2");
  const std::string theirs = "[project]\nname = \"theirs\"\n";
  // A project file that the managed runtime did not write; its exact bytes are compared at the
  // end.
  std::ofstream(dir_ / "data/scratch/s2/pyproject.toml") << theirs;
  write_fresh_index_health(dir_ / "home");
  restart_with_uv();
  // Expected paths are resolved through symbolic links, since the temporary directory may lie
  // behind one and the paths reported by the tool would then differ in spelling. canonical needs
  // an existing path, so the directories are made first.
  const fs::path host = fs::canonical(dir_ / "data/scratch/s1");
  const fs::path other = fs::canonical(dir_ / "data/scratch/s2");
  const json where = {{"code", "import sys; print(sys.prefix)"}};

  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "python_execute", where)));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"done."})));
  // The chat starts two levels below s1, yet the environment is expected in s1 itself: the
  // directory just below "scratch" counts, not the working directory.
  send(chat("c1", {{"message", "where"}, {"cwd", (host / "work/out").string()}}));
  auto ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(tool_end_text(ends[0]), (host / ".venv").string() + "\n");
  EXPECT_EQ(ends[0]["data"]["result"]["is_error"], false);

  // Another project's files in such a tree are never touched: Python is refused there.
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_2", "python_execute", where)));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"refused."})));
  send(chat("c2", {{"message", "where"}, {"session_id", "s2"}, {"cwd", other.string()}}));
  ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["data"]["result"]["is_error"], true);
  // Built from the tool's own message constant with the offending path filled in, so a change of
  // wording needs no edit here. It is searched for, not compared, which leaves room for text
  // around it.
  const std::string refusal =
      fmt::format(fmt::runtime(vorandel_tools::python_runtime::kForeignFile),
                  (other / "pyproject.toml").string());
  EXPECT_NE(tool_end_text(ends[0]).find(refusal), std::string::npos) << tool_end_text(ends[0]);
  // The refusal must come before the first write: the foreign file keeps its bytes, and no
  // environment, lock file or state directory appears beside it.
  EXPECT_EQ(vorandel_platform::testing::read_bytes(other / "pyproject.toml"), theirs);
  EXPECT_FALSE(fs::exists(other / ".venv"));
  EXPECT_FALSE(fs::exists(other / "uv.lock"));
  EXPECT_FALSE(fs::exists(other / ".vorandel"));
}

TEST_F(PythonExecuteEndToEnd, AnEnvironmentOfTheUsersOwnIsNeverTakenOver) {
  // A scratch tree that holds the user's own environment, of another Python version.
  const fs::path host = dir_ / "data/scratch/s3";
  fs::create_directories(host / ".venv/bin");
  // Plain text instead of a program: the bytes serve as a witness that the interpreter was not
  // replaced. There is no pyproject.toml here, so the refusal has to come from the environment
  // alone.
  std::ofstream(host / ".venv/bin/python") << "theirs\n";
  std::ofstream(host / ".venv/pyvenv.cfg") << "version = 0.0\n";
  write_fresh_index_health(dir_ / "home");
  restart_with_uv();

  // Refused each time: a first refusal leaves nothing that a second call could take for its own.
  for (const char* chat_id : {"c1", "c2"}) {
    server_.enqueue("/v1/chat/completions",
                    event_stream(openai_tool_call("call_1", "python_execute",
                                                  {{"code", "print(1)"}})));
    server_.enqueue("/v1/chat/completions", event_stream(openai_text({"refused."})));
    // Both chats name session s3 and the same directory, so the second meets whatever the first
    // left behind. The chat id only tells the two runs apart.
    send(chat(chat_id, {{"message", "run"}, {"session_id", "s3"}, {"cwd", host.string()}}));
    auto ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["data"]["result"]["is_error"], true) << chat_id;
  }
  EXPECT_EQ(vorandel_platform::testing::read_bytes(host / ".venv/bin/python"), "theirs\n");
  // .venv is not in this list because the test made it itself; the files here could only come from
  // a runtime being set up.
  for (const char* written : {"pyproject.toml", ".python-version", "uv.lock", ".vorandel"}) {
    EXPECT_FALSE(fs::exists(host / written)) << written;
  }
}

}  // namespace
}  // namespace vorandel_cli_core::testing
