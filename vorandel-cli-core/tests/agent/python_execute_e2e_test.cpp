// End to end: a chat that runs Python through python_execute, in the managed
// runtime of the session's scratch directory, with a uv stand-in on PATH.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "agent/chat_e2e_fixture.h"
#include "python_host_support.h"
#include "vorandel_platform/testing/fake_uv.h"

namespace vorandel_cli_core::testing {
namespace {

class PythonExecuteEndToEnd : public ChatEndToEnd {
 protected:
  // The same program again, with the uv stand-in first on its PATH.
  void restart_with_uv() {
    vorandel_platform::testing::write_fake_uv(dir_ / "uv-bin");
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
  write_fresh_index_health(dir_ / "home");
  restart_with_uv();

  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call(
                      "call_1", "python_execute",
                      {{"code", "import sys, fakepkg; print(fakepkg.VALUE * 2, sys.prefix)"},
                       {"packages", {"fakepkg"}}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"84."})));
  send(chat("c1", {{"message", "compute"}, {"cwd", scratch.string()}}));
  auto ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(tool_end_text(ends[0]), "84 " + (scratch / ".venv").string() + "\n");
  EXPECT_EQ(ends[0]["data"]["result"]["is_error"], false);
}

}  // namespace
}  // namespace vorandel_cli_core::testing
