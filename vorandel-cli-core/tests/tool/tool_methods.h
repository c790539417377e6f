#pragma once

// The "tool." methods' end-to-end fixture: a `vorandel stdio` with a workspace,
// and the calls that put a tool call to it and answer its prompts. With
// ZshToolMethods the runner's shell is zsh, the shell macOS gives its users.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "handler/stdio_host.h"
#include "vorandel_platform/os.h"

namespace vorandel_cli_core::testing {

class ToolMethods : public StdioHost {
 protected:
  using json = nlohmann::json;
  void SetUp() override {
    // The package managers of the everyday lines, which must install nothing
    // here: scripts that do nothing, found first along PATH.
    const std::filesystem::path package_managers = dir() / "package-managers";
    std::filesystem::create_directories(package_managers);
    for (const char* name : {"brew", "apt-get"}) {
      vorandel_platform::testing::write_bytes(package_managers / name, "#!/bin/sh\nexit 0\n");
      std::filesystem::permissions(package_managers / name, std::filesystem::perms::owner_all);
    }
    extra_env_.emplace_back("PATH", package_managers.string() + ":/usr/bin:/bin");
    StdioHost::SetUp();
    std::filesystem::create_directories(dir() / "ws");
    workspace_ = std::filesystem::canonical(dir() / "ws");
    vorandel_platform::testing::write_bytes(workspace_ / "notes.txt", "alpha\nbeta\n");
  }

  std::string ws() const { return workspace_.string(); }

  // A "tool.execute" of `name` in the workspace; its whole reply line.
  std::string execute(const std::string& name, const json& arguments, json extra = json::object()) {
    json params = {{"name", name}, {"params", arguments}, {"cwd", ws()}, {"workspace", ws()}};
    params.update(extra);
    return reply("tool.execute", params);
  }

  // The reply line of a call that ran, or was refused, with this result.
  static std::string tool_reply(const std::string& text, bool is_error) {
    return json{
        {"id", "t"},
        {"result", {{"content", {{{"text", text}, {"type", "text"}}}}, {"is_error", is_error}}}}
        .dump();
  }

  static std::vector<std::string> names(const json& schemas) {
    std::vector<std::string> out;
    for (const auto& schema : schemas) out.push_back(schema["name"]);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Starts a "tool.execute" with id `id` that the policy asks about; its prompt event.
  json prompted(const std::string& id, const std::string& name, const json& arguments,
                const json& extra) {
    json params = {{"name", name}, {"params", arguments}, {"cwd", ws()}};
    params.update(extra);
    EXPECT_TRUE(
        driver_->send(json{{"id", id}, {"method", "tool.execute"}, {"params", params}}.dump()));
    const std::string line = driver_->next_line().value_or("(no event)");
    json event = json::parse(line, nullptr, false);
    EXPECT_EQ(event.value("event", ""), "permission_request") << line;
    return event;
  }

  // Runs a process call the policy must not ask about; it must not fail.
  void expect_runs_unasked(const json& arguments, const json& extra) {
    json params = {{"name", "run_process"}, {"params", arguments}, {"cwd", ws()}};
    params.update(extra);
    const json ran = json::parse(reply("tool.execute", params), nullptr, false);
    EXPECT_EQ(ran["result"]["is_error"], false) << ran.dump();
  }

  // Starts a process call the policy must ask about as dangerous, for `reason`, and
  // denies it.
  void expect_asked_as_dangerous(const json& arguments, const json& extra,
                                 const std::string& reason) {
    const json prompt = prompted("d", "run_process", arguments, extra);
    if (prompt.value("event", "") != "permission_request") return;  // ran: reported there
    EXPECT_EQ(prompt["data"]["dangerous"], true);
    EXPECT_EQ(prompt["data"]["reason"], reason);
    answer(prompt, "d", {{"decision", "deny"}});
  }

  // Answers the prompt and returns the reply line of the call that waited for it.
  std::string answer(const json& prompt, const std::string& call_id, json answer) {
    answer["request_id"] = prompt["id"];
    EXPECT_TRUE(driver_->send(
        json{{"id", "r"}, {"method", "permission.respond"}, {"params", answer}}.dump()));
    // The two replies come in either order.
    std::string call_reply = "(no reply)";
    for (int i = 0; i < 2; ++i) {
      const std::string line = driver_->next_line().value_or("(no reply)");
      if (line.starts_with(R"({"id":")" + call_id + R"(")")) {
        call_reply = line;
      } else {
        EXPECT_EQ(line, R"({"id":"r","result":{"resolved":true}})");
      }
    }
    return call_reply;
  }

  // A terminal call of `line`.
  static json terminal(const std::string& line) {
    return json{{"mode", "terminal"}, {"command", line}};
  }

  // The params that put a call in the workspace and a session.
  json in_session(const std::string& session) const {
    return json{{"workspace", ws()}, {"session_id", session}};
  }

  // Each line of `asked` is asked about as dangerous for its reason, and each
  // of `run` runs unasked (whether it succeeds is its own), in a session in
  // YOLO mode ("yolo") and in one granted every terminal call ("granted").
  void expect_judged(const std::vector<std::pair<std::string, std::string>>& asked,
                     const std::vector<std::string>& run) {
    result("permission.set_yolo_mode", {{"session_id", "yolo"}, {"enabled", true}});
    json prompt = prompted("g", "run_process", terminal("true"), in_session("granted"));
    answer(prompt, "g", {{"decision", "allow"}, {"scope", "session"}});
    for (const std::string session : {"yolo", "granted"}) {
      for (const auto& [line, reason] : asked) {
        SCOPED_TRACE(session + " " + line);
        expect_asked_as_dangerous(terminal(line), in_session(session), reason);
      }
      for (const std::string& line : run) {
        SCOPED_TRACE(session + " " + line);
        expect_runs_unasked(terminal(line), in_session(session));
      }
    }
  }

  std::filesystem::path workspace_;
};

// The same with zsh as the runner's shell, the shell macOS gives its users:
// everyday lines run unasked in YOLO mode and under a grant, and each of zsh's
// own constructs that may run a command or write a file is read exactly or
// asked about.
class ZshToolMethods : public ToolMethods {
 protected:
  ZshToolMethods() { extra_env_ = {{"SHELL", "/usr/bin/zsh"}}; }
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/zsh")) GTEST_SKIP() << "zsh is not installed";
    ToolMethods::SetUp();
  }
};

}  // namespace vorandel_cli_core::testing
