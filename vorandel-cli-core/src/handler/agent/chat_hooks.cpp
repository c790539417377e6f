/*
 * Runs the user's hooks at four moments of a chat and turns what they decide into something the
 * chat or the agent loop can act on. The functions here start from base_payload, add the members
 * of their event and go through run, which supplies the shared entries, directory, notifier and
 * cancel token. The two chat-level functions return a reason to stop, or nothing. The two builders
 * return callbacks that the loop calls around a tool call.
 */
#include "handler/agent/chat_hooks.h"

#include "vorandel_platform/json.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using Json = nlohmann::json;
using hooks::HookEventName;
using hooks::run_hooks_for_event;
using vorandel_agent::types::PreToolUseResult;
using vorandel_agent::types::ToolBlockSource;
using vorandel_tools::types::ToolCall;
using vorandel_tools::types::ToolResult;

// The members every payload has.
Json base_payload(const ChatHooks& hooks, HookEventName event) {
  return {{"cwd", hooks.cwd},
          {"hook_event_name", hooks::event_name_text(event)},
          {"model", hooks.model},
          {"session_id", hooks.session_id}};
}

// The subject is what the event is about: the source for SessionStart, the tool name for the tool
// events, nothing for a prompt.
hooks::HookExecutionOutcome run(const ChatHooks& hooks, HookEventName event,
                                const std::optional<std::string>& subject, const Json& payload) {
  return run_hooks_for_event(*hooks.entries, event, subject, hooks.cwd, payload, hooks.notify,
                             hooks.cancel);
}

}  // namespace

hooks::HookEventCallback hook_notification_callback(protocol::LineSender lines,
                                                    std::optional<std::string> request_id) {
  // The id becomes JSON once, when the callback is made, and is copied into the lines it sends.
  return [lines = std::move(lines), id = request_id ? Json(*request_id) : Json(nullptr)](
             const hooks::HookRuntimeEvent& event) {
    const bool started = event.kind == hooks::HookRuntimeEvent::Kind::Started;
    // The double braces make "data" an object with the single member "run".
    Json line = {{"data", {{"run", hooks::to_json(event.run)}}},
                 {"event", started ? hooks::kHookStartedEvent : hooks::kHookCompletedEvent},
                 {"id", id}};
    lines.send(vorandel_platform::write_json(line));
  };
}

std::optional<std::string> run_session_start_hooks(const ChatHooks& hooks,
                                                   std::string_view source) {
  Json payload = base_payload(hooks, HookEventName::SessionStart);
  payload["source"] = source;
  auto outcome = run(hooks, HookEventName::SessionStart, std::string(source), payload);
  if (!outcome.blocked) return std::nullopt;
  // A hook may block without giving a reason; the chat then stops with the default text.
  return outcome.reason.value_or(std::string(kSessionStartBlocked));
}

std::optional<std::string> run_user_prompt_submit_hooks(const ChatHooks& hooks,
                                                        const std::string& prompt) {
  Json payload = base_payload(hooks, HookEventName::UserPromptSubmit);
  payload["prompt"] = prompt;
  auto outcome = run(hooks, HookEventName::UserPromptSubmit, std::nullopt, payload);
  if (!outcome.blocked) return std::nullopt;
  return outcome.reason.value_or(std::string(kUserPromptBlocked));
}

vorandel_agent::types::PreToolHook build_runtime_pre_tool_hook(ChatHooks hooks) {
  // The hook keeps its own ChatHooks, so it does not depend on the caller's copy.
  return [hooks = std::move(hooks)](ToolCall call) {
    Json payload = base_payload(hooks, HookEventName::PreToolUse);
    payload["tool_input"] = call.input;
    payload["tool_name"] = call.name;
    auto outcome = run(hooks, HookEventName::PreToolUse, call.name, payload);
    PreToolUseResult result;
    // Passed on whether or not the call is blocked.
    result.updated_input = std::move(outcome.updated_input);
    if (outcome.blocked) {
      // No default text is put in here, unlike for the two events above: a missing reason stays
      // missing.
      result.reason = std::move(outcome.reason);
      result.source = ToolBlockSource::PolicyDeny;
      result.blocked = true;
    }
    return result;
  };
}

vorandel_agent::types::PostToolHook build_runtime_post_tool_hook(ChatHooks hooks) {
  return [hooks = std::move(hooks)](ToolCall call, ToolResult result) {
    Json payload = base_payload(hooks, HookEventName::PostToolUse);
    // The input can be moved because the call is this function's own copy; the name is still
    // needed as the subject below.
    payload["tool_input"] = std::move(call.input);
    payload["tool_name"] = call.name;
    payload["tool_response"] = vorandel_tools::types::to_json(result);
    // The outcome is dropped, so a hook that blocks at this point changes nothing: the call has
    // already run, and its result is returned as it came.
    run(hooks, HookEventName::PostToolUse, call.name, payload);
    return result;
  };
}

}  // namespace vorandel_cli_core::handler::agent
