/*
 * Runs one named tool for a request, after a chain of checks that each can end it. The params
 * become an ExecuteCall, which passes the profile's tool list and guard, then the registry lookup,
 * then the policy and, where the policy asks, the user. Only a call that gets through all of these
 * reaches the tool. The order matters: the cheap refusals come before a backup or a registry is
 * made, and the user is not asked about a tool that cannot be found.
 */
#include "handler/tool/execute.h"

#include <cstdint>

#include <fmt/format.h>

#include "handler/permission/broker.h"
#include "handler/profile_rules.h"
#include "handler/reply.h"
#include "handler/tool/registry.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/logging.h"
#include "vorandel_tools/policy/engine.h"

namespace vorandel_cli_core::handler::tool {
namespace {

using Json = nlohmann::json;
using protocol::Response;
using vorandel_tools::policy::PolicyDecision;

constexpr std::string_view kLogTarget = "vorandel_cli_core::handler::tool";
constexpr std::string_view kMissingName = "missing params.name";
constexpr std::string_view kUnknownTool = "unknown tool: {}";
constexpr std::string_view kPermissionDenied = "Permission denied: {}";

// One "tool.execute" call as the request gives it.
struct ExecuteCall {
  std::string name;
  Json arguments;
  std::string cwd;
  std::optional<std::string> workspace;
  std::optional<std::string> runtime_cwd;
  std::optional<std::string> session_id;
};

// The reply is a success whatever the tool reports, since a tool's own failure travels inside the
// result. Only the tool's name is logged, not its arguments.
Response run_tool(const RequestContext& context, const vorandel_tools::types::Tool& tool,
                  const ExecuteCall& call) {
  vorandel_platform::log_info(kLogTarget, "tool.execute start", {{"tool", call.name}});
  vorandel_tools::types::ToolResult result = tool.execute(call.arguments, context.cancel, nullptr);
  vorandel_platform::log_debug(kLogTarget, "tool.execute done", {{"tool", call.name}});
  return Response::ok(context.request.id, vorandel_tools::types::to_json(result));
}

// Shown by the host on a dangerous prompt; the wait itself does not use it.
constexpr std::uint32_t kDangerousCountdownSeconds = 10;

// Puts the call to the user through the host; true when the answer allows it. A plain
// ask allowed for the rest of the session becomes a session grant, so the same call
// runs without a prompt next time.
bool allowed_by_user(const RequestContext& context, const SecurityContext& security,
                     const ExecuteCall& call, bool dangerous, const std::string& reason) {
  // A dangerous ask carries the 10 second countdown and offers no session scope; a plain ask has
  // no countdown and may be allowed for the session.
  permission::PermissionAsk ask{
      .tool = call.name,
      .params = call.arguments,
      .reason = reason,
      .dangerous = dangerous,
      .countdown_seconds =
          dangerous ? std::optional(kDangerousCountdownSeconds) : std::nullopt,
      .allow_session_scope = !dangerous,
      .session_id = call.session_id};
  permission::PermissionAnswer answer =
      security.permissions->request_permission(context.server.lines, ask, context.cancel);
  if (answer.decision != PolicyDecision::Allow) return false;
  // Tests dangerous again rather than relying on the ask, so an answer with session scope to a
  // dangerous prompt still allows this one call only.
  if (!dangerous && answer.scope == permission::PermissionScope::Session) {
    vorandel_tools::policy::PolicyEngine& policy = *security.policy;
    // The engine derives both subject and pattern from the call, and the grant is filed under the
    // call's session id, the same id permitted passes when it evaluates a call.
    policy.grant_session(call.session_id, policy.session_grant_subject(call.name, call.arguments),
                         policy.session_grant_pattern(call.name, call.arguments, call.cwd),
                         PolicyDecision::Allow);
  }
  return true;
}

// Whether the policy, and the user where the policy asks, let the call run; `reason` is
// the text of a refusal.
bool permitted(const RequestContext& context, const SecurityContext& security,
               const ExecuteCall& call, std::string& reason) {
  // Stays empty when the call names no workspace; unlike the guard in cmd_execute, the policy is
  // not given the cwd in its place.
  std::optional<std::filesystem::path> workspace;
  if (call.workspace) workspace = *call.workspace;
  auto evaluation = security.policy->evaluate_for_session(call.name, call.arguments,
                                                          call.session_id, workspace, call.cwd);
  // Set before the switch because it serves twice: as the reason shown in the prompt and as the
  // text of the refusal.
  reason = evaluation.reason.value_or(std::string(kNeedsConfirmation));
  switch (evaluation.decision) {
    case PolicyDecision::Allow:
      return true;
    case PolicyDecision::Deny:
      return false;
    case PolicyDecision::Ask:
      // Applies to a plain Ask only. A Deny still refuses, and AskDangerous still goes to the user
      // in the cloud profile.
      if (should_auto_allow_cloud_tool(context.server.profile, call.name, call.arguments)) {
        vorandel_platform::log_info(kLogTarget, "cloud profile auto-approved tool.execute");
        return true;
      }
      return allowed_by_user(context, security, call, false, reason);
    case PolicyDecision::AskDangerous:
      return allowed_by_user(context, security, call, true, reason);
  }
  // Reached only if the decision is none of the values above; such a call is refused.
  return false;
}

}  // namespace

Response tool_result_response(const std::optional<std::string>& id, std::string text) {
  return Response::ok(id, vorandel_tools::types::to_json(
                              vorandel_tools::types::ToolResult::error(std::move(text))));
}

bool should_auto_allow_cloud_tool(profile::RuntimeProfile profile, std::string_view tool_name,
                                  const Json& arguments) {
  if (profile != profile::RuntimeProfile::Cloud || tool_name != "run_process") return false;
  auto mode = vorandel_platform::lenient_member<std::string>(arguments, "mode");
  // The match is exact: "Direct" or an empty string is not direct mode, so the user is asked.
  return !mode || *mode == "direct";
}

Response cmd_execute(const RequestContext& context) {
  const protocol::Request& request = context.request;
  if (!request.params) {
    return Response::err(request.id, protocol::kInvalidRequest, std::string(kMissingParams));
  }
  const Json& params = *request.params;
  auto name = vorandel_platform::lenient_member<std::string>(params, "name");
  if (!name) return Response::err(request.id, protocol::kInvalidRequest, std::string(kMissingName));
  // The tool's arguments sit in a "params" member inside the request's params. Without one the
  // tool gets an empty object, so a tool that takes no arguments can be called by name alone.
  const Json* arguments = vorandel_platform::find_member(params, "params");
  ExecuteCall call{*name,
                   arguments != nullptr ? *arguments : Json::object(),
                   resolve_cwd(params),
                   resolve_workspace(params),
                   resolve_runtime_cwd(params),
                   resolve_session_id(params)};

  const profile::RuntimeProfile runtime_profile = context.server.profile;
  if (!profile::allows_tool(runtime_profile, call.name)) {
    return tool_result_response(request.id, fmt::format(profile::kToolNotAllowed, call.name));
  }
  // With no workspace given, the guard takes the cwd as the workspace. The fallback is local to
  // the guard: the registry state and the policy still see no workspace.
  profile::ToolExecutionGuard guard{
      call.cwd, std::filesystem::path(call.workspace.value_or(call.cwd)), runtime_profile};
  if (auto checked = guard.validate(call.name, call.arguments); !checked) {
    return tool_result_response(request.id, checked.error());
  }

  const std::optional<SecurityContext>& security = context.server.security;
  vorandel_tools::registry::BuiltinToolState state;
  state.cwd = call.cwd;
  if (call.workspace) state.workspace = *call.workspace;
  if (call.runtime_cwd) state.runtime_cwd = *call.runtime_cwd;
  // Needs both a security context and a workspace, so on the command line the checkpoints keep
  // their default. It must be set before build_registry, which makes the tools from this state.
  if (security && call.workspace) state.checkpoints = security->ensure_backup(*call.workspace);
  auto registry = build_registry(state, runtime_profile);
  // A name the profile check let through can still be missing here, and that is an error reply
  // rather than an error tool result.
  vorandel_tools::types::ToolHandle tool = registry.get(call.name);
  if (!tool) {
    return Response::err(request.id, protocol::kInvalidRequest,
                         fmt::format(kUnknownTool, call.name));
  }

  // The command line has no policy: its user runs the tool directly.
  if (security) {
    // Filled by permitted. If the policy gives no reason, the refusal reads "Permission denied:
    // Tool execution requires confirmation".
    std::string reason;
    if (!permitted(context, *security, call, reason)) {
      return tool_result_response(request.id, fmt::format(kPermissionDenied, reason));
    }
  }
  return run_tool(context, *tool, call);
}

}  // namespace vorandel_cli_core::handler::tool
