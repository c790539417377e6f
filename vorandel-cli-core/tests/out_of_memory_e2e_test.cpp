// Requests that run out of memory: each still gets its answer, and the server goes on.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler/stdio_host.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/testing/allocation_limit.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every allocation of more than this fails; the files below need one twice as large.
constexpr std::size_t kAllocationLimit = 16 * 1024 * 1024;

// A chat with a provider that is never reached: these chats fail before their run begins.
json chat_params(const std::string& message, const std::string& session_id,
                 const std::string& sessions_dir, const std::string& cwd) {
  return {{"message", message},
          {"session_id", session_id},
          {"sessions_dir", sessions_dir},
          {"api_key", "sk-test"},
          {"provider_type", "openai-compatible"},
          {"model", "m1"},
          {"base_url", "http://127.0.0.1:9/v1"},
          {"cwd", cwd}};
}

class OutOfMemory : public StdioHost {
 protected:
  OutOfMemory() { extra_env_ = vorandel_platform::testing::allocation_limit_env(kAllocationLimit); }
  void SetUp() override {
    VORANDEL_SKIP_WITHOUT_PRELOAD();
    StdioHost::SetUp();
  }

  // A file of zero bytes, twice the limit: reading it whole takes more than may be had.
  fs::path huge_file(const fs::path& path) const {
    fs::create_directories(path.parent_path());
    vorandel_platform::testing::write_bytes(path, "");
    fs::resize_file(path, 2 * kAllocationLimit);
    return path;
  }
};

TEST_F(OutOfMemory, EveryKindOfRequestIsAnsweredAndTheServerGoesOn) {
  const fs::path sessions = dir() / "sessions";
  huge_file(sessions / "big.jsonl");
  const std::string config = huge_file(dir() / "config.toml").string();
  const std::string replied_failed = R"({"id":"t","error":{"code":-3,"message":"request failed"}})";
  const struct {
    std::string method;
    json params;
    std::string reply;
  } cases[] = {
      // Answered by the request's own task.
      {"config.load", {{"config_path", config}}, replied_failed},
      // Its store work runs on a thread of its own, which the host can cancel.
      {"session.delete-message",
       {{"session_id", "big"}, {"index", 0}, {"sessions_dir", sessions.string()}},
       replied_failed},
      // A chat whose history does not fit, before its loop starts: an error line.
      {"agent.chat", chat_params("hi", "big", sessions.string(), dir().string()),
       R"({"error":{"code":-3,"message":"request failed"},"id":"t"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(reply(c.method, c.params), c.reply);
    EXPECT_EQ(reply("ping"), R"({"id":"t","result":"pong"})");
  }
  EXPECT_EQ(result("config.path", {{"config_path", config}}), config);

  // One ERROR line each, naming the method and the reason but not the params.
  const std::string log = stderr_text();
  for (const auto& c : cases) {
    EXPECT_NE(log.find("ERROR request failed method=" + c.method + " id=t reason=out of memory"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(log.find("sk-test"), std::string::npos);
  std::size_t errors = 0;
  for (std::size_t at = log.find("ERROR"); at != std::string::npos;
       at = log.find("ERROR", at + 1)) {
    ++errors;
  }
  EXPECT_EQ(errors, std::size(cases)) << log;
}

// A line longer than any block the server may have cannot be held: it is answered as an
// unreadable line is, and the server reads on from the line after it, sent in the same write.
TEST_F(OutOfMemory, ALineTooLargeToHoldIsAnsweredAndSkipped) {
  const std::string huge =
      R"({"id":"big","method":"ping","params":")" + std::string(kAllocationLimit, 'x') + R"("})";
  ASSERT_TRUE(driver_->send(huge + "\n" + R"({"id":"t","method":"ping"})"));
  EXPECT_EQ(driver_->next_line(),
            R"({"id":null,"error":{"code":-2,"message":"request line too large to hold"}})");
  EXPECT_EQ(driver_->next_line(), R"({"id":"t","result":"pong"})");
  EXPECT_EQ(reply("ping"), R"({"id":"t","result":"pong"})");
}

// The command line reaches the same handlers: an error on stderr and status 1.
TEST_F(OutOfMemory, ACommandThatRunsOutOfMemoryFailsWithAnError) {
  vorandel_platform::ProcessSpec spec;
  spec.argv = {kVorandelBinary, "config", "load", "--config-path",
               huge_file(dir() / "config.toml").string()};
  spec.env_mode = vorandel_platform::EnvMode::Replace;
  spec.env = {{"HOME", home().string()}, {"PATH", "/usr/bin:/bin"}};
  spec.env.insert(spec.env.end(), extra_env_.begin(), extra_env_.end());
  spec.stdin_data = "";
  spec.deadline = vorandel_platform::ProcessSpec::Clock::now() + std::chrono::seconds(120);
  auto run = vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->end, vorandel_platform::ProcessEnd::Exited);
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->stdout_data, "");
  EXPECT_EQ(run->stderr_data, "error: request failed\n");
}

// Large blocks may add up to this much: the message below fits in it a few times over, but
// not as often as a request held it when it copied the message at each step.
constexpr std::size_t kBudget = 33 * 1024 * 1024;
constexpr std::size_t kMessageBytes = 6 * 1024 * 1024;

class MemoryBudget : public StdioHost {
 protected:
  MemoryBudget() { extra_env_ = vorandel_platform::testing::allocation_budget_env(kBudget); }
  void SetUp() override {
    VORANDEL_SKIP_WITHOUT_PRELOAD();
    StdioHost::SetUp();
  }
};

// Memory runs out while a request holds a huge message: that request alone fails, and
// nothing it held is freed twice or as something it never was.
TEST_F(MemoryBudget, AHugeMessageFailsItsRequestAlone) {
  const std::string sessions = (dir() / "sessions").string();
  const std::string text(kMessageBytes, 'm');
  const struct {
    std::string method;
    json params;
    std::string reply;
  } cases[] = {
      {"session.append",
       {{"session_id", "s1"},
        {"sessions_dir", sessions},
        {"message", {{"role", "user"}, {"content", text}}}},
       R"({"id":"t","error":{"code":-3,"message":"request failed"}})"},
      // Refused before its run begins: an error line.
      {"agent.chat", chat_params(text, "s2", sessions, dir().string()),
       R"({"error":{"code":-3,"message":"request failed"},"id":"t"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(reply(c.method, c.params), c.reply);
    EXPECT_EQ(reply("ping"), R"({"id":"t","result":"pong"})");
  }
  // The session the failed append was for takes an ordinary message, and holds only that.
  const json hello = {{"role", "user"}, {"content", "hello"}};
  EXPECT_TRUE(result("session.append",
                     {{"session_id", "s1"}, {"sessions_dir", sessions}, {"message", hello}})
                  .contains("record_id"));
  EXPECT_EQ(result("session.load", {{"session_id", "s1"}, {"sessions_dir", sessions}})["messages"],
            json::array({hello}));
}

}  // namespace
}  // namespace vorandel_cli_core::testing
