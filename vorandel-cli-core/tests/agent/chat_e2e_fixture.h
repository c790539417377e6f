/*
 * Runs a chat test as an exchange between three parties: the test scripts model replies on
 * `server_`, sends JSON requests through `driver_`, and compares the lines that come back. `chat`
 * points the child process at the fake server and at paths under `dir_`, which is made anew for
 * each test. The builders turn text or a tool call into stream chunks, and `event_stream` wraps
 * those as a scripted response. Script the replies before sending the request, because the child
 * may call the model at once.
 */
#pragma once

// What the chat end-to-end tests share: the real `vorandel stdio` started with a private
// home, a fake model server on 127.0.0.1, and the chat request and stream builders.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/stdio_driver.h"
#include "vorandel_binary.h"
#include "vorandel_platform/testing/fake_http_server.h"

namespace vorandel_cli_core::testing {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;

// How the summariser's two prompts begin: a first summary, and an update of one.
inline constexpr const char* kFreshSummaryPromptStart = "请将下面的历史会话压缩成结构化摘要";
inline constexpr const char* kUpdateSummaryPromptStart = "下面有一段已有摘要和一段新增会话";

inline ScriptedResponse event_stream(std::vector<std::string> chunks) {
  ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  response.chunks = std::move(chunks);
  return response;
}

// OpenAI-compatible chat completion chunks.
inline std::string openai_chunk(const json& delta, const json& finish = nullptr) {
  // The nested braces make `choices` an array holding one object. The default `finish` becomes
  // JSON null, meaning the reply goes on, and the blank line at the end closes the event.
  json chunk = {{"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}};
  return "data: " + chunk.dump() + "\n\n";
}

// Yields one chunk per piece, then the finish, the usage and `[DONE]`, so two pieces give five
// chunks. The usage is 7 and 2 whatever the text, and tests that compare whole lines count on it.
inline std::vector<std::string> openai_text(const std::vector<std::string>& pieces) {
  std::vector<std::string> chunks;
  for (const auto& piece : pieces) chunks.push_back(openai_chunk({{"content", piece}}));
  chunks.push_back(openai_chunk(json::object(), "stop"));
  chunks.push_back("data: " +
                   json({{"choices", json::array()},
                         {"usage", {{"prompt_tokens", 7}, {"completion_tokens", 2}}}})
                       .dump() +
                   "\n\n");
  chunks.push_back("data: [DONE]\n\n");
  return chunks;
}

// The arguments are dumped to a string because this API carries them as JSON text, not as an
// object.
inline std::vector<std::string> openai_tool_call(const std::string& id, const std::string& name,
                                                 const json& arguments) {
  return {openai_chunk({{"tool_calls",
                         {{{"index", 0},
                           {"id", id},
                           {"type", "function"},
                           {"function", {{"name", name}, {"arguments", arguments.dump()}}}}}}}),
          openai_chunk(json::object(), "tool_calls"), "data: [DONE]\n\n"};
}

// The tool events of a chat's lines, by kind.
inline std::vector<json> tool_events(const std::vector<std::string>& lines,
                                     const std::string& kind) {
  std::vector<json> events;
  for (const auto& line : lines) {
    json event = json::parse(line);
    // A reply line has no `event` key. Indexing then inserts null, which never equals `kind`, so
    // the line is passed over.
    if (event["event"] == kind) events.push_back(event);
  }
  return events;
}

inline std::string tool_end_text(const json& event) {
  return event["data"]["result"]["content"][0]["text"];
}

class ChatEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, and the suite and test names keep tests
    // within one process apart.
    dir_ = fs::temp_directory_path() /
           ("vorandel-chat-e2e-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "work");
    std::ofstream(dir_ / "work" / "notes.txt") << "alpha\nbeta\n";
    start_server();
    ASSERT_TRUE(driver_->started());
  }

  // (Re)starts the server; `launcher` is a program with its arguments that runs it.
  void start_server(const std::vector<std::string>& launcher = {}) {
    // Drop the old driver first: a plain assignment would build the new one while the old still
    // existed, with both on the same lock file and stderr log.
    driver_.reset();
    std::vector<std::string> argv = launcher;
    // The launcher's words come first: `{"env", "A=1"}` runs `env A=1 <binary> stdio`.
    argv.insert(argv.end(), {kVorandelBinary, "stdio"});
    driver_ =
        std::make_unique<StdioDriver>(argv,
                                      std::vector<std::pair<std::string, std::string>>{
                                          {"HOME", (dir_ / "home").string()},
                                          {"PATH", "/usr/bin:/bin"},
                                          {"SHELL", "/bin/bash"},
                                          {"VORANDEL_LOCK_FILE", (dir_ / "stdio.lock").string()}},
                                      dir_ / "stderr.log");
  }
  void TearDown() override {
    driver_.reset();
    fs::remove_all(dir_);
  }

  // A chat request against the fake server in inline mode, with private paths.
  json chat(const std::string& id, json params, const std::string& method = "agent.chat") {
    json base = {{"api_key", "sk-test"},
                 {"provider_type", "openai-compatible"},
                 {"model", "m1"},
                 {"base_url", server_.url("/v1")},
                 {"session_id", "s1"},
                 {"sessions_dir", (dir_ / "sessions").string()},
                 {"images_dir", (dir_ / "images").string()},
                 {"config_path", (dir_ / "config.toml").string()},
                 {"system_prompt", "Be brief."},
                 {"cwd", (dir_ / "work").string()}};
    // Replaces whole top-level keys. A null in `params` is sent as null and does not remove the
    // default; to leave a key out, erase it from the result.
    base.update(params);
    return {{"id", id}, {"method", method}, {"params", base}};
  }

  // A failed assertion here returns from `send` only, so the calling test carries on.
  void send(const json& request) { ASSERT_TRUE(driver_->send(request.dump())); }

  // What the server wrote to stderr so far (its log and retry lines).
  std::string stderr_text() const {
    std::ifstream file(dir_ / "stderr.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::vector<json> requests_to(const std::string& path) const {
    std::vector<json> bodies;
    for (const auto& request : server_.requests()) {
      if (request.path == path) bodies.push_back(json::parse(request.body));
    }
    return bodies;
  }

  fs::path dir_;
  FakeHttpServer server_;
  std::unique_ptr<StdioDriver> driver_;
};

}  // namespace vorandel_cli_core::testing
