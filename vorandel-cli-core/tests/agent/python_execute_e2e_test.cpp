// End to end: a chat that runs Python through python_execute, in the managed
// runtime of the session's scratch directory, with a uv stand-in on PATH.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "agent/chat_e2e_fixture.h"
#include "vorandel_platform/testing/fake_uv.h"
#include "vorandel_tools/python/index_health.h"

namespace vorandel_cli_core::testing {
namespace {

namespace python_runtime = vorandel_tools::python_runtime;

class PythonExecuteEndToEnd : public ChatEndToEnd {
 protected:
  // The same program again, with the uv stand-in first on its PATH.
  void restart_with_uv() {
    vorandel_platform::testing::write_fake_uv(dir_ / "uv-bin");
    driver_.reset();
    driver_ = std::make_unique<StdioDriver>(
        std::vector<std::string>{kBinary, "stdio"},
        std::vector<std::pair<std::string, std::string>>{
            {"HOME", (dir_ / "home").string()},
            {"PATH", (dir_ / "uv-bin").string() + ":/usr/bin:/bin"},
            {"VORANDEL_LOCK_FILE", (dir_ / "stdio.lock").string()}},
        dir_ / "stderr.log");
    ASSERT_TRUE(driver_->started());
  }

  // Package-index health the server finds measured "just now" for the network
  // it sees (no proxies): an install never probes the real indexes.
  void write_fresh_index_health() const {
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"}) {
      if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
      ::unsetenv(name);
    }
    auto state = python_runtime::fresh_global_index_health_state(
        python_runtime::default_public_index_candidates(),
        python_runtime::network_fingerprint_hash());
    for (const auto& [name, value] : saved) ::setenv(name, value.c_str(), 1);
    state.probed_at = python_runtime::now_unix_secs();
    ASSERT_TRUE(
        python_runtime::write_json_file(dir_ / "home/.vorandel/pypi-index-health.json", state));
  }
};

TEST_F(PythonExecuteEndToEnd, InstallsAPackageAndRunsCodeInTheSessionsRuntime) {
  const fs::path scratch = dir_ / "home/.vorandel/scratch/s1";
  fs::create_directories(scratch);
  write_fresh_index_health();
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
