// End to end: the "python-runtime." methods over stdio, with the uv stand-in
// on the server's PATH.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "handler/stdio_host.h"
#include "python_host_support.h"
#include "vorandel_platform/testing/fake_uv.h"
#include "vorandel_tools/python/prewarm.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sends python-runtime requests to a stdio server and compares both the replies and the files left
// on disk. The fixture lays out a fake uv, a scratch directory and a workspace before it hands
// over to the base SetUp. Preparation may still be running when prepare replies, so tests poll
// status until the snapshot settles before they look at its command. The fake uv's log then shows
// how many environments were really made.
class PythonRuntimeMethods : public StdioHost {
 protected:
  void SetUp() override {
    vorandel_platform::testing::write_fake_uv(dir() / "uv-bin");
    fs::create_directories(dir() / "work");
    fs::create_directories(dir() / "ws");
    fs::create_directories(home() / ".vorandel/scratch/s1");
    write_fresh_index_health(home());
    extra_env_ = {{"PATH", (dir() / "uv-bin").string() + ":/usr/bin:/bin"}};
    StdioHost::SetUp();
  }

  // canonical() throws if the directory does not exist, so this works only after SetUp has created
  // it. It also resolves symbolic links, and the replies are compared with the resolved path.
  std::string scratch() const { return fs::canonical(home() / ".vorandel/scratch/s1").string(); }

  // A log that does not exist yet gives 0, because the first getline fails.
  int venv_runs() const {
    std::ifstream log(dir() / "uv-bin/uv.log");
    int runs = 0;
    for (std::string line; std::getline(log, line);) runs += line.starts_with("venv ");
    return runs;
  }

  // The snapshot once it is no longer preparing (none after a minute).
  json settled_snapshot(const json& params) {
    for (int i = 0; i < 600; ++i) {
      // A null snapshot is waited out just like "preparing".
      json snapshot = result("python-runtime.status", params)["snapshot"];
      if (snapshot.is_object() && snapshot["status"] != "preparing") return snapshot;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
  }
};

TEST_F(PythonRuntimeMethods, PrepareStartsOnePreparationAndStatusFollowsIt) {
  const json params = {{"cwd", scratch()}};
  // Asking for the status starts nothing: before the first prepare there is no snapshot.
  EXPECT_EQ(result("python-runtime.status", params), (json{{"snapshot", nullptr}}));

  const json started = result("python-runtime.prepare", params)["snapshot"];
  ASSERT_TRUE(started.is_object());
  EXPECT_EQ(started["runtime_host_dir"], scratch());
  // The fake uv may finish before the reply is built, so "ready" is accepted too.
  EXPECT_TRUE(started["status"] == "preparing" || started["status"] == "ready") << started;
  const json again = result("python-runtime.prepare", params)["snapshot"];
  // An equal generation means the second prepare joined the first one; the single venv run below
  // confirms it.
  EXPECT_EQ(again["generation"], started["generation"]);

  const json ready = settled_snapshot(params);
  ASSERT_TRUE(ready.is_object());
  EXPECT_EQ(ready["status"], "ready") << ready;
  EXPECT_EQ(ready["command"], scratch() + "/.venv/bin/python");
  EXPECT_EQ(ready["last_error"], nullptr);
  EXPECT_EQ(ready.size(), 7u);
  EXPECT_EQ(venv_runs(), 1);

  EXPECT_EQ(result("python-runtime.abandon", params), (json{{"ok", true}}));
  EXPECT_EQ(result("python-runtime.status", params)["snapshot"]["status"], "abandoned");
}

TEST_F(PythonRuntimeMethods, ScopesAreMatchedExactly) {
  const std::string ws = fs::canonical(dir() / "ws").string();
  struct Case {
    const char* scope;
    std::string host;
  };
  // "Session-Scratch" is no scope: automatic, which with a workspace means the workspace.
  for (const auto& c : {Case{"session-scratch", scratch()}, Case{"Session-Scratch", ws}}) {
    // Both requests carry the same cwd and workspace, so the spelling of the scope alone decides
    // the host.
    json snapshot =
        result("python-runtime.prepare",
               {{"cwd", scratch()}, {"workspace", ws}, {"runtime_scope", c.scope}})["snapshot"];
    EXPECT_EQ(snapshot["runtime_host_dir"], c.host) << c.scope;
  }
}

TEST_F(PythonRuntimeMethods, FaultsAndOtherNames) {
  EXPECT_EQ(result("python-runtime.abandon"), (json{{"ok", true}}));
  EXPECT_EQ(result("python-runtime.status", {{"cwd", (dir() / "work").string()}}),
            (json{{"snapshot", nullptr}}));
  // This cwd is in no scratch tree and no workspace is given, so prepare has nowhere to put an
  // environment. Status for the same cwd is merely null.
  EXPECT_EQ(reply("python-runtime.prepare", {{"cwd", (dir() / "work").string()}}),
            error_line(-2, std::string(vorandel_tools::python_runtime::kNoIsolatedPython)));
  EXPECT_EQ(reply("python-runtime.reset"),
            error_line(-1, "unknown python-runtime method: python-runtime.reset"));
}

TEST_F(PythonRuntimeMethods, AScratchTreeOutsideTheHomeHostsTheRuntimeAndAbandonKeepsIt) {
  fs::create_directories(dir() / "data/scratch/s1/work/out");
  const fs::path host = fs::canonical(dir() / "data/scratch/s1");
  vorandel_platform::testing::write_bytes(host / "notes.txt", "mine");
  const json params = {{"cwd", (host / "work/out").string()}};

  // The cwd is work/out, yet the host is s1, two levels up: the directory directly under
  // "scratch".
  EXPECT_EQ(result("python-runtime.prepare", params)["snapshot"]["runtime_host_dir"],
            host.string());
  const json ready = settled_snapshot(params);
  ASSERT_TRUE(ready.is_object());
  EXPECT_EQ(ready["status"], "ready") << ready;
  EXPECT_EQ(ready["command"], (host / ".venv/bin/python").string());

  EXPECT_EQ(result("python-runtime.abandon", params), (json{{"ok", true}}));
  EXPECT_EQ(result("python-runtime.status", params)["snapshot"]["status"], "abandoned");
  // Abandoning changes the reported status but deletes neither the environment nor the user's
  // files.
  EXPECT_TRUE(fs::exists(host / ".venv/bin/python"));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(host / "notes.txt"), "mine");
}

}  // namespace
}  // namespace vorandel_cli_core::testing
