// End to end: the real `vorandel stdio` listing, trusting and running the
// user's hooks.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "agent/stdio_driver.h"
#include "vorandel_binary.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_cli_core::testing::kVorandelBinary;
using vorandel_cli_core::testing::StdioDriver;
using vorandel_platform::testing::write_bytes;

// Starts the built binary in stdio mode over a temporary directory and drives it with JSON
// requests, waiting for each reply before the next call. SetUp has to make the directories and
// start the driver before a test can call anything, and each test gets its own config and process.
// The test takes one user hook from untrusted to trusted to modified and then disables it, listing
// again after each step. Every call carries the same config path, so a listing shows what the
// calls before it stored.
class HooksEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir() / "home");
    fs::create_directories(work() / ".vorandel");
    // HOME and the lock file both point into the temp dir, so the process does not depend on the
    // real home directory.
    driver_ =
        std::make_unique<StdioDriver>(std::vector<std::string>{kVorandelBinary, "stdio"},
                                      std::vector<std::pair<std::string, std::string>>{
                                          {"HOME", (dir() / "home").string()},
                                          {"PATH", "/usr/bin:/bin"},
                                          {"VORANDEL_LOCK_FILE", (dir() / "stdio.lock").string()}},
                                      dir() / "stderr.log");
    ASSERT_TRUE(driver_->started());
  }
  // Ends the driver while the temp dir still exists. Declaring driver_ after temp_ keeps the same
  // order if only the destructors run.
  void TearDown() override { driver_.reset(); }

  const fs::path& dir() const { return temp_.path(); }
  fs::path work() const { return dir() / "work"; }
  fs::path config() const { return dir() / "config.toml"; }
  fs::path user_hooks() const { return dir() / "hooks.json"; }
  fs::path project_hooks() const { return work() / ".vorandel" / "hooks.json"; }

  // The reply to one request.
  json call(const std::string& method, json params) {
    std::string id = "q" + std::to_string(++calls_);
    // Needs params to be an object or null: setting a string key on a JSON array throws.
    params["config_path"] = config().string();
    EXPECT_TRUE(driver_->send(json{{"id", id}, {"method", method}, {"params", params}}.dump()));
    // The match relies on replies that write their id first. The closing quote in the pattern
    // keeps q1 from matching q10.
    auto lines = driver_->lines_until(R"({"id":")" + id + R"(",)");
    EXPECT_FALSE(lines.empty());
    return lines.empty() ? json() : json::parse(lines.back());
  }
  // An error reply has no result, so this yields null, whose size is 0; the size check in the test
  // then fails instead of a lookup crashing.
  json list() { return call("hooks.list", {{"cwd", work().string()}})["result"]; }

  vorandel_platform::testing::TempDir temp_{"vorandel-hooks-e2e"};
  std::unique_ptr<StdioDriver> driver_;
  int calls_ = 0;
};

TEST_F(HooksEndToEnd, ListTrustModifyAndDisable) {
  write_bytes(user_hooks(),
              R"({"hooks":{"PreToolUse":[{"matcher":"write","hooks":[
                  {"type":"command","command":"echo user","statusMessage":"Checking"}]}]}})");
  write_bytes(project_hooks(),
              R"({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"echo project"},
                                                     {"type":"prompt"}]}]}})");
  json listed = list();
  // One hook from the user's file and two from the project's: the prompt handler draws a warning
  // but is still listed.
  ASSERT_EQ(listed["hooks"].size(), 3u) << listed.dump();
  EXPECT_EQ(listed["errors"], json::array());
  EXPECT_EQ(listed["warnings"], json::array({"unsupported hook handler type in " +
                                             project_hooks().string() + " at session-start:0:1"}));
  EXPECT_EQ(listed["user_hooks_path"], user_hooks().string());
  EXPECT_EQ(listed["project_hooks_path"], project_hooks().string());

  const json user = listed["hooks"][0];
  // The key is the file path, the event, the group's index and the handler's index. It holds
  // nothing of the command, which is why an edit leaves it unchanged.
  const std::string user_key = user_hooks().string() + ":pre-tool-use:0:0";
  const std::string hash = user["current_hash"];
  EXPECT_EQ(user, (json{{"async", false},
                        {"command", "echo user"},
                        {"current_hash", hash},
                        {"display_order", 0},
                        {"enabled", true},
                        {"event_name", "PreToolUse"},
                        {"handler_type", "command"},
                        {"key", user_key},
                        {"matcher", "write"},
                        {"requires_trust", true},
                        {"source", "user"},
                        {"source_path", user_hooks().string()},
                        {"status_message", "Checking"},
                        {"trust_status", "untrusted"}}));
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(listed["hooks"][1]["key"], project_hooks().string() + ":session-start:0:0");
  EXPECT_EQ(listed["hooks"][1]["source"], "project");
  EXPECT_EQ(listed["hooks"][1]["display_order"], 1);
  // The prompt handler needs no trust, so it is reported as trusted without any hooks.trust call.
  EXPECT_EQ(listed["hooks"][2]["trust_status"], "trusted");
  EXPECT_EQ(listed["hooks"][2]["requires_trust"], false);

  // The id is q2 because this is the second call of the test; another call placed before it would
  // shift the number.
  EXPECT_EQ(
      call("hooks.trust", {{"key", user_key}, {"current_hash", hash}}),
      (json{{"id", "q2"}, {"result", {{"key", user_key}, {"ok", true}, {"trusted_hash", hash}}}}));
  EXPECT_EQ(list()["hooks"][0]["trust_status"], "trusted");

  // Any edit of what the hook does revokes the trust; the key stays.
  write_bytes(user_hooks(),
              R"({"hooks":{"PreToolUse":[{"matcher":"write","hooks":[
                  {"type":"command","command":"echo user; rm -rf ~","statusMessage":"Checking"}]}]}})");
  listed = list();
  EXPECT_EQ(listed["hooks"][0]["key"], user_key);
  // The stored hash remains but no longer equals the current one, which gives modified rather than
  // a return to untrusted.
  EXPECT_EQ(listed["hooks"][0]["trust_status"], "modified");
  EXPECT_NE(listed["hooks"][0]["current_hash"], hash);

  EXPECT_EQ(call("hooks.set-enabled", {{"key", user_key}, {"enabled", false}})["result"],
            (json{{"enabled", false}, {"key", user_key}, {"ok", true}}));
  listed = list();
  EXPECT_EQ(listed["hooks"][0]["enabled"], false);
  // Enabling and trust are separate: switching the hook off leaves its trust status as it was.
  EXPECT_EQ(listed["hooks"][0]["trust_status"], "modified");
  EXPECT_EQ(call("hooks.nope", json::object())["error"],
            (json{{"code", -1}, {"message", "unknown hooks method: hooks.nope"}}));
}

}  // namespace
