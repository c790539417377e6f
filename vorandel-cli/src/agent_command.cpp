// `vorandel agent …`: "agent.chat" and "agent.compact" run without a host; their
// lines are printed once the method has ended.

#include <variant>

#include "commands.h"
#include "dispatch.h"
#include "params.h"

namespace vorandel {
// Each action's request, in the action's own namespace: std::visit below finds the
// overload for the action's type there.
namespace agent_action {

// Members the command does not send (tools, cwd, ...) take the handler's
// defaults: the built-in tools, the current directory, a new session id.
MethodCall call_for(const Chat& action) {
  MethodCall call{"agent.chat", {{"message", action.message}}};
  add_text(call.params, "provider_type", action.provider_type);
  add_text(call.params, "api_key", action.api_key);
  add_text(call.params, "model", action.model);
  add_text(call.params, "base_url", action.base_url);
  add_text(call.params, "provider_id", action.provider_id);
  add_text(call.params, "system_prompt", action.system_prompt);
  add_text(call.params, "config_path", action.config_path);
  add_text(call.params, "session_id", action.session_id);
  add_text(call.params, "sessions_dir", action.sessions_dir);
  return call;
}

// Without "context_window" the handler compacts for its default window.
MethodCall call_for(const Compact& action) {
  MethodCall call{"agent.compact", {{"session_id", action.session_id}}};
  add_text(call.params, "provider_type", action.provider_type);
  add_text(call.params, "api_key", action.api_key);
  add_text(call.params, "model", action.model);
  add_text(call.params, "base_url", action.base_url);
  add_text(call.params, "provider_id", action.provider_id);
  add_text(call.params, "sessions_dir", action.sessions_dir);
  add_text(call.params, "config_path", action.config_path);
  add_number(call.params, "context_window", action.context_window);
  return call;
}

}  // namespace agent_action

void run_agent(const AgentAction& action) {
  std::visit(
      [](const auto& chosen) {
        MethodCall call = call_for(chosen);
        dispatch_streaming(call.method, std::move(call.params));
      },
      action);
}

}  // namespace vorandel
