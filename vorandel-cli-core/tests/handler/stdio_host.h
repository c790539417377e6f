#pragma once

// A test fixture that plays the host: it starts `vorandel stdio` with a private HOME and
// lock file and exchanges one request line for one reply line at a time.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/stdio_driver.h"
#include "vorandel_binary.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::testing {

class StdioHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home());
    // The runner's shell for terminal lines is bash, whatever else is installed.
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", home().string()},
        {"PATH", "/usr/bin:/bin"},
        {"SHELL", "/bin/bash"},
        {"VORANDEL_LOCK_FILE", (dir() / "stdio.lock").string()}};
    for (const auto& extra : extra_env_) {
      std::erase_if(env, [&](const auto& entry) { return entry.first == extra.first; });
      env.push_back(extra);
    }
    std::vector<std::string> argv = launcher_;
    argv.insert(argv.end(), {kVorandelBinary, "stdio"});
    driver_ = std::make_unique<StdioDriver>(argv, env, dir() / "stderr.log");
    ASSERT_TRUE(driver_->started());
  }

  const std::filesystem::path& dir() const { return temp_.path(); }
  std::filesystem::path home() const { return dir() / "home"; }

  // Sends one request line and returns the reply line.
  std::string exchange(const std::string& request) {
    EXPECT_TRUE(driver_->send(request));
    return driver_->next_line().value_or("(no reply)");
  }

  // The reply line to {"id":"t","method":method,"params":params} (no params for null).
  std::string reply(const std::string& method, const nlohmann::json& params = nullptr) {
    nlohmann::json request = {{"id", "t"}, {"method", method}};
    if (!params.is_null()) request["params"] = params;
    return exchange(request.dump());
  }

  // The result of a request that must succeed.
  nlohmann::json result(const std::string& method, const nlohmann::json& params = nullptr) {
    const std::string line = reply(method, params);
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(parsed.is_object() && parsed.contains("result")) << method << ": " << line;
    return parsed.is_object() ? parsed.value("result", nlohmann::json()) : nlohmann::json();
  }

  // The whole error reply line of a request.
  static std::string error_line(int code, const std::string& message) {
    return R"({"id":"t","error":{"code":)" + std::to_string(code) + R"(,"message":)" +
           nlohmann::json(message).dump() + "}}";
  }

  // What the server has logged so far.
  std::string stderr_text() const {
    return vorandel_platform::testing::read_bytes(dir() / "stderr.log");
  }

  // Environment beyond HOME, PATH, SHELL and the lock file, or in place of one of
  // them; set before SetUp runs.
  std::vector<std::pair<std::string, std::string>> extra_env_;
  // A program, with its arguments, that starts the server; set before SetUp runs.
  std::vector<std::string> launcher_;
  vorandel_platform::testing::TempDir temp_{"vorandel-host"};
  std::unique_ptr<StdioDriver> driver_;
};

}  // namespace vorandel_cli_core::testing
