/*
 * Covers the tools an agent run is given: those the host describes in JSON, and the built-in ones.
 * A host entry is read into a spec and then built into a tool that shares a ToolRpcBroker;
 * executing it writes a "tool.execute" line and waits until the broker is given the answer for
 * that request id. The tests play the host, reading lines from one end of a channel and answering
 * through the broker. A profile limits which tools are listed, and a guard wrapped around a tool
 * can refuse a call before it reaches the host.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "handler/agent/bridge_rpc_tool.h"
#include "handler/agent/profile_guarded_tool.h"
#include "vorandel_tools/builtin_tools.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using nlohmann::json;
using profile::RuntimeProfile;
using vorandel_platform::CancellationToken;
using vorandel_tools::registry::build_builtin_tools;
using vorandel_tools::registry::builtin_tool_factories;
using vorandel_tools::registry::BuiltinToolFactory;
using vorandel_tools::registry::BuiltinToolState;
using vorandel_tools::types::ToolHandle;
using vorandel_tools::types::ToolResult;

// An upper limit for waits that normally end at once; it is reached only when something is stuck.
constexpr auto kPatience = std::chrono::seconds(60);

struct Host {
  // Both ends of the channel come from a single call, so the members are optionals filled in here:
  // the test keeps the receiver and the broker gets the sender.
  Host() {
    auto [tx, rx] = vorandel_platform::make_channel<std::string>();
    lines.emplace(std::move(rx));
    broker.emplace(std::move(tx));
  }
  json next_line() {
    // The token is new and nobody cancels it, so only a line, a closed channel or the deadline
    // ends this wait.
    auto line = lines->recv_until(std::chrono::steady_clock::now() + kPatience, CancellationToken());
    EXPECT_TRUE(line);
    return line ? json::parse(*line) : json();
  }
  std::optional<vorandel_platform::Receiver<std::string>> lines;
  std::optional<ToolRpcBroker> broker;
};

// Only the name is required, and it must be a string. Other fields fall back to defaults or lose
// the entries that do not fit, and the tool is still accepted.
TEST(HostToolSpec, ReadsEntriesLeniently) {
  EXPECT_FALSE(read_bridge_tool_spec(json{{"description", "x"}}));
  EXPECT_FALSE(read_bridge_tool_spec(json{{"name", 5}}));
  EXPECT_FALSE(read_bridge_tool_spec(json("name")));

  // Neither guideline is a string, so both are dropped, and a list with nothing left counts as no
  // guidelines at all.
  auto bare = read_bridge_tool_spec(json{{"name", "t"}, {"prompt_guidelines", {1, 2}}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->description, "");
  EXPECT_EQ(bare->parameters, json::parse(R"({"type":"object","properties":{}})"));
  EXPECT_FALSE(bare->prompt_guidelines);

  auto full = read_bridge_tool_spec(json::parse(
      R"({"name":"t","description":"d","parameters":{"p":1},"deferred":true,
          "tags":["a",3,"b"],"prompt_snippet":"s","prompt_guidelines":["g"]})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->parameters, json::parse(R"({"p":1})"));
  EXPECT_TRUE(full->deferred);
  EXPECT_EQ(full->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full->prompt_snippet, "s");
  EXPECT_EQ(full->prompt_guidelines, std::vector<std::string>{"g"});

  // An input_schema goes before parameters as soon as its key is present, even with the value
  // null, so {"p":1} is not used here.
  auto null_schema = read_bridge_tool_spec(json{{"name", "t"}, {"input_schema", nullptr},
                                                {"parameters", {{"p", 1}}}});
  ASSERT_TRUE(null_schema);
  EXPECT_TRUE(null_schema->parameters.is_null());
  EXPECT_FALSE(read_bridge_tool_spec(json{{"name", "t"}, {"prompt_guidelines", json::array()}})
                   ->prompt_guidelines);
}

// Of the four entries, "mine" is dropped because the cloud profile does not allow it and {"x":1}
// because it has no name. The rest keep their order. The local profile accepts "mine".
TEST(HostTools, CloudProfileDropsToolsItDoesNotAllow) {
  Host host;
  auto tools = build_host_tools(json::parse(R"([{"name":"read"},{"name":"mine"},{"x":1},
                                                {"name":"ls"}])"),
                                "r", *host.broker, RuntimeProfile::Cloud);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0]->name(), "read");
  EXPECT_EQ(tools[1]->name(), "ls");
  EXPECT_EQ(build_host_tools(json::parse(R"([{"name":"mine"}])"), "r", *host.broker,
                             RuntimeProfile::Local)
                .size(),
            1u);
}

TEST(HostTools, CallRoundTripsThroughTheBrokerWithProgress) {
  Host host;
  auto tool = build_host_tools(json::parse(R"([{"name":"mine"}])"), std::nullopt, *host.broker,
                               RuntimeProfile::Local)[0];
  std::vector<ToolResult> progress;
  vorandel_tools::types::ToolUpdate on_update = [&](ToolResult partial) {
    progress.push_back(std::move(partial));
  };
  // The call blocks until the host answers, so it runs on its own thread while this one plays the
  // host.
  auto call = std::async(std::launch::async, [&] {
    return tool->execute(json{{"q", 1}}, CancellationToken(), &on_update);
  });
  json execute = host.next_line();
  EXPECT_EQ(execute["event"], "tool.execute");
  // The tool was built without a chat id, which is written as null. The call itself is known by
  // the request_id in the data.
  EXPECT_TRUE(execute["id"].is_null());
  EXPECT_EQ(execute["data"]["name"], "mine");
  EXPECT_EQ(execute["data"]["params"], json({{"q", 1}}));
  std::string rpc_id = execute["data"]["request_id"];
  EXPECT_TRUE(rpc_id.starts_with("toolrpc-"));

  // The update has to come before the response, because the response ends the call and its id is
  // unknown from then on, as the last check shows.
  EXPECT_TRUE(host.broker->update(rpc_id, ToolResult::text("half")));
  EXPECT_TRUE(host.broker->respond(rpc_id, ToolResult::text("done")));
  ASSERT_EQ(call.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(call.get(), ToolResult::text("done"));
  // The list is read only after call.get() has returned, when no more updates can be added to it.
  EXPECT_EQ(progress, std::vector<ToolResult>{ToolResult::text("half")});
  EXPECT_FALSE(host.broker->respond(rpc_id, ToolResult::text("again")));
}

TEST(HostTools, CancellationWritesToolCancelAndForgetsTheCall) {
  Host host;
  auto tool = build_host_tools(json::parse(R"([{"name":"mine"}])"), "chat-1", *host.broker,
                               RuntimeProfile::Local)[0];
  CancellationToken token;
  // The token is captured by reference, so the cancel below reaches the call while it is waiting.
  auto call = std::async(std::launch::async,
                         [&] { return tool->execute(json::object(), token, nullptr); });
  json execute = host.next_line();
  std::string rpc_id = execute["data"]["request_id"];
  token.cancel();
  ASSERT_EQ(call.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(call.get(), ToolResult::error("Tool execution cancelled"));
  // The host is told which call to drop by the same request_id, under the chat id the tool was
  // built with.
  EXPECT_EQ(host.next_line(),
            json({{"data", {{"request_id", rpc_id}}}, {"event", "tool.cancel"}, {"id", "chat-1"}}));
  // An answer that arrives after the cancel finds no waiting call and is turned down.
  EXPECT_FALSE(host.broker->respond(rpc_id, ToolResult::text("late")));
}

TEST(ProfileGuardedTool, ListsLikeItsToolAndRejectsWhatTheGuardRefuses) {
  Host host;
  // The inner tool is built for the local profile and only the guard is for the cloud, so the
  // refusal below comes from the guard.
  auto inner = build_host_tools(
      json::parse(R"([{"name":"read","description":"d","tags":["x"],"prompt_snippet":"s"}])"), "r",
      *host.broker, RuntimeProfile::Local)[0];
  auto workspace = std::filesystem::temp_directory_path();
  profile::ToolExecutionGuard cloud{workspace, workspace, RuntimeProfile::Cloud};
  auto guarded = wrap_with_guard({inner}, cloud)[0];
  EXPECT_EQ(guarded->name(), "read");
  EXPECT_EQ(guarded->description(), "d");
  EXPECT_EQ(guarded->parameters(), inner->parameters());
  EXPECT_EQ(guarded->tags(), inner->tags());
  EXPECT_EQ(guarded->prompt_snippet(), inner->prompt_snippet());
  EXPECT_EQ(guarded->prompt_guidelines(), inner->prompt_guidelines());

  // The path lies outside the workspace. The refusal comes back as an ordinary error result, on
  // this same thread, with no host answering.
  ToolResult rejected = guarded->execute(json{{"path", "/etc/passwd"}}, {}, nullptr);
  EXPECT_TRUE(rejected.is_error);
  ASSERT_EQ(rejected.content.size(), 1u);
  // The host never hears of a call the guard refused.
  EXPECT_EQ(host.lines->try_recv().error().kind, vorandel_platform::RecvError::Kind::Empty);
}

TEST(BuiltinTools, KeepTheOrderAndStandInForToolsThatCannotBeBuilt) {
  auto names = [](const std::vector<ToolHandle>& tools) {
    std::vector<std::string> out;
    for (const auto& tool : tools) out.emplace_back(tool->name());
    return out;
  };
  BuiltinToolState cwd{.cwd = std::filesystem::temp_directory_path()};
  EXPECT_EQ(names(build_builtin_tools(builtin_tool_factories(), cwd)),
            (std::vector<std::string>{"read", "write", "edit", "glob", "grep", "ls", "run_process",
                                      "python_execute", "web_search", "web_fetch"}));
  // The cloud list is the same one in the same order, without python_execute.
  EXPECT_EQ(names(filter_by_profile(build_builtin_tools(builtin_tool_factories(), cwd),
                                    RuntimeProfile::Cloud)),
            (std::vector<std::string>{"read", "write", "edit", "glob", "grep", "ls", "run_process",
                                      "web_search", "web_fetch"}));

  // A factory that fails does not shorten the list. Its place is taken by a tool of the same name
  // that answers a call with the factory's error text, so the failure shows when the tool is used.
  std::vector<BuiltinToolFactory> broken = {
      {"web_fetch", [](const BuiltinToolState&) -> vorandel_platform::Result<ToolHandle> {
         return vorandel_platform::Failure{std::string("failed to build HTTP client: no TLS")};
       }}};
  auto tools = build_builtin_tools(broken, cwd);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0]->name(), "web_fetch");
  EXPECT_EQ(tools[0]->execute(json::object(), {}, nullptr),
            ToolResult::error("failed to build HTTP client: no TLS"));
}

}  // namespace
}  // namespace vorandel_cli_core::handler::agent
