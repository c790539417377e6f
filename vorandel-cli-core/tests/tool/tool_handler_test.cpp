// The tool registry per profile, and "tool.execute" where no stdio server can take the
// test: in the cloud profile and from the command line.

#include <gtest/gtest.h>

#include <algorithm>

#include "handler/dispatcher.h"
#include "handler/permission/broker.h"
#include "handler/tool/execute.h"
#include "handler/tool/registry.h"
#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::handler::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using profile::RuntimeProfile;
using protocol::Request;
using protocol::Response;
using vorandel_platform::testing::read_bytes;

// Sorted, so that the comparison below does not hang on the order in which the registry lists its
// tools; a name listed twice stays twice and fails it. Each schema must hold a string "name",
// since indexing a const json adds no missing key.
std::vector<std::string> sorted_names(const std::vector<json>& schemas) {
  std::vector<std::string> names;
  for (const auto& schema : schemas) names.push_back(schema["name"]);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ToolRegistry, TheCloudProfileKeepsItsOwnToolsAndHasNoSearch) {
  vorandel_platform::testing::TempDir cwd("vorandel-registry");
  vorandel_tools::registry::BuiltinToolState state;
  state.cwd = cwd.path();
  auto cloud = build_registry(state, RuntimeProfile::Cloud);
  // The expected names stand in sorted order, and the whole list is compared: a tool added to or
  // dropped from the cloud profile fails here until the list is changed with it.
  EXPECT_EQ(sorted_names(cloud.to_schemas()),
            (std::vector<std::string>{"edit", "glob", "grep", "ls", "read", "run_process",
                                      "web_fetch", "web_search", "write"}));
  EXPECT_TRUE(cloud.to_deferred_schemas().empty());

  // Built from the same state as the cloud registry, so what differs between the two comes from
  // the profile alone.
  auto local = build_registry(state, RuntimeProfile::Local);
  ASSERT_NE(local.get("tool_search"), nullptr);
  EXPECT_NE(local.get("render_ui"), nullptr);
  EXPECT_NE(local.get("preview_media"), nullptr);
  // ASSERT, since the next line reads through the pointer; a null one would crash the run instead
  // of failing the test.
  ASSERT_NE(local.get("ocr"), nullptr);
  EXPECT_TRUE(local.get("ocr")->deferred());
  // Lookup by name heeds case: "tool_search" is found above and "Tool_search" is not.
  EXPECT_EQ(local.get("Tool_search"), nullptr);
}

TEST(ToolExecute, OnlyDirectProcessCallsAreApprovedInTheCloud) {
  struct Case {
    RuntimeProfile profile;
    const char* tool;
    json arguments;
    bool approved;
  };
  // A missing mode and one that is no string (3) are approved like "direct"; the string "Direct"
  // is not, as the match heeds case. The last two rows keep the empty arguments of the first and
  // change the tool or the profile, and each change alone takes the approval away.
  const std::vector<Case> cases = {
      {RuntimeProfile::Cloud, "run_process", json::object(), true},
      {RuntimeProfile::Cloud, "run_process", {{"mode", "direct"}}, true},
      {RuntimeProfile::Cloud, "run_process", {{"mode", 3}}, true},
      {RuntimeProfile::Cloud, "run_process", {{"mode", "terminal"}}, false},
      {RuntimeProfile::Cloud, "run_process", {{"mode", "Direct"}}, false},
      {RuntimeProfile::Cloud, "write", json::object(), false},
      {RuntimeProfile::Local, "run_process", json::object(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + std::string(" ") + c.arguments.dump());
    EXPECT_EQ(should_auto_allow_cloud_tool(c.profile, c.tool, c.arguments), c.approved);
  }
}

// The inner braces make "content" an array of one object. Tests compare the whole result with
// this, so an extra key or a second content block fails them too.
json error_result(const std::string& text) {
  return {{"content", {{{"text", text}, {"type", "text"}}}}, {"is_error", true}};
}

TEST(ToolExecute, TheCloudProfileAndItsGuardRefuseWithAnErrorResult) {
  vorandel_platform::testing::TempDir workspace("vorandel-cloud-ws");
  // The receiver is bound to a name, though nothing reads it, so that it lives as long as the
  // test.
  auto [lines, unread] = vorandel_platform::make_channel<std::string>();
  ServerState server(RuntimeProfile::Cloud, std::move(lines), SecurityContext{});
  auto execute = [&](json params) {
    Request request{"r", "tool.execute", std::move(params)};
    return dispatch({request, vorandel_platform::CancellationToken(), server});
  };
  const std::string ws = workspace.path().string();

  // The tool itself is what the profile refuses, although the folder is the workspace and no
  // "params" are given.
  Response refused = execute({{"name", "render_ui"}, {"cwd", ws}, {"workspace", ws}});
  EXPECT_EQ(refused.result, error_result("tool is not allowed in cloud profile: render_ui"));
  // Here the tool is allowed and its path is not: an absolute path outside the temporary
  // workspace.
  Response outside =
      execute({{"name", "read"}, {"params", {{"file_path", "/etc/hostname"}}}, {"workspace", ws}});
  // A refusal by the guard arrives as a result with "is_error", not as a protocol error. The
  // message after << is evaluated just when the assertion fails, so reading `error` there does no
  // harm on success.
  ASSERT_TRUE(outside.result) << outside.error->message;
  EXPECT_EQ((*outside.result)["is_error"], true);
  EXPECT_TRUE((*outside.result)["content"][0]["text"].get<std::string>().starts_with(
      "path is outside cloud workspace: "));
}

// The cloud guard has confined a direct process call, so the policy's question is not put.
TEST(ToolExecute, TheCloudRunsDirectProcessCallsWithoutAsking) {
  vorandel_platform::testing::TempDir workspace("vorandel-cloud-ws");
  auto [lines, unread] = vorandel_platform::make_channel<std::string>();
  ServerState server(RuntimeProfile::Cloud, std::move(lines), SecurityContext{});
  // Names a "cwd" but no "workspace", unlike the read in the test above.
  auto execute = [&](json arguments) {
    Request request{"r", "tool.execute",
                    json{{"name", "run_process"},
                         {"params", std::move(arguments)},
                         {"cwd", workspace.path().string()}}};
    return dispatch({request, vorandel_platform::CancellationToken(), server});
  };

  // In braces, {"hello"} becomes a JSON array of one string, the form "args" needs.
  Response ran = execute({{"mode", "direct"}, {"program", "echo"}, {"args", {"hello"}}});
  ASSERT_TRUE(ran.result) << ran.error->message;
  EXPECT_EQ((*ran.result)["is_error"], false) << ran.result->dump();
  EXPECT_NE((*ran.result)["content"][0]["text"].get<std::string>().find("hello"),
            std::string::npos);
  // The same harmless echo, so the refusal is owed to the mode and not to the command.
  Response terminal = execute({{"mode", "terminal"}, {"command", "echo hello"}});
  EXPECT_EQ(terminal.result,
            error_result("run_process terminal mode is not allowed in cloud profile"));
}

// The host's answer never comes: the call is refused once the budget is spent, and a late
// answer finds no prompt.
TEST(ToolExecute, AnUnansweredPromptIsARefusal) {
  using namespace std::chrono_literals;
  vorandel_platform::testing::TempDir folder("vorandel-unanswered");
  auto [lines, events] = vorandel_platform::make_channel<std::string>();
  SecurityContext security;
  // The test keeps its own pointer to the broker, so that it can answer the prompt by hand at the
  // end. The budget of 50 ms keeps the wait short.
  security.permissions = std::make_shared<permission::PermissionBroker>(50ms);
  ServerState server(RuntimeProfile::Local, std::move(lines), security);
  const fs::path file = folder.path() / "note.txt";
  // No "workspace" is given, which is what makes the policy ask about this write.
  Request request{"r", "tool.execute",
                  json{{"name", "write"},
                       {"params", {{"file_path", file.string()}, {"content", "hello"}}},
                       {"cwd", folder.path().string()}}};

  Response refused = dispatch({request, vorandel_platform::CancellationToken(), server});
  EXPECT_EQ(refused.result,
            error_result("Permission denied: No workspace specified — write operations "
                         "require confirmation"));
  EXPECT_FALSE(fs::exists(file));
  // try_recv does not wait: the prompt must already have been sent by the time dispatch returned.
  auto event = events.try_recv();
  ASSERT_TRUE(event);
  const json prompt = json::parse(*event);
  EXPECT_EQ(prompt["event"], "permission_request");
  // Even an Allow is turned away, because the prompt's id is no longer pending after the refusal.
  EXPECT_FALSE(security.permissions->resolve(prompt["id"].get<std::string>(),
                                             {permission::PolicyDecision::Allow, std::nullopt}));
}

TEST(ToolExecute, TheCommandLineRunsTheToolWithoutAPolicy) {
  vorandel_platform::testing::TempDir folder("vorandel-cli-execute");
  // A write without a workspace is asked about on a server.
  const fs::path file = folder.path() / "note.txt";
  // handle takes the request alone, with no ServerState and so no channel to put a prompt on. The
  // kind of write that was refused above goes through here.
  Response written = handle(Request{
      "r", "tool.execute",
      json{{"name", "write"}, {"params", {{"file_path", file.string()}, {"content", "hello"}}}}});
  ASSERT_TRUE(written.result) << written.error->message;
  EXPECT_EQ((*written.result)["is_error"], false);
  EXPECT_EQ(read_bytes(file), "hello");
}

}  // namespace
}  // namespace vorandel_cli_core::handler::tool
