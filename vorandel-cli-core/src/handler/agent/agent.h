#pragma once

// The agent task: one "agent." request run on its own thread, writing its events,
// error lines and replies to the output line channel while it runs.
//
// "agent.chat" ends with a "done" event ("error" when its loop failed);
// "agent.start" writes the same events and then one reply carrying the run's
// messages. A request refused before its loop starts gets one error line.

#include <cstdint>
#include <optional>
#include <string>

#include "vorandel_cli_core/handler/agent/tool_rpc.h"
#include "vorandel_cli_core/handler/profile.h"
#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/cancel.h"

namespace vorandel_cli_core::handler::agent {

// What the stdio server gives every agent task. The server registers the token
// under `key` (when not empty) and removes it when the task returns.
struct AgentTask {
  protocol::LineSender lines;
  std::string key;  // the request id, or "" when it has none
  vorandel_platform::CancellationToken token;
  ToolRpcBroker broker;
  profile::RuntimeProfile profile = profile::RuntimeProfile::Local;
};

// Refuses methods the profile does not allow (-1, an ordinary reply), then `handle`.
void handle_with_profile(const protocol::Request& request, const AgentTask& task);

// "agent.start", "agent.chat", "agent.compact"; other names get the error line
// -1 "unknown agent method: {}".
void handle(const protocol::Request& request, const AgentTask& task);

// One chat run; `final_reply` is set for "agent.start".
void handle_chat(const protocol::Request& request, const AgentTask& task, bool final_reply);

// The error line of an agent request, keys ascending: {"error":{"code","message"},"id"}.
std::string error_line(const std::optional<std::string>& id, std::int32_t code,
                       std::string_view message);

// Sends `error_line`; dropped silently when the channel has closed.
void send_error_response(const protocol::LineSender& lines, const std::optional<std::string>& id,
                         std::int32_t code, std::string_view message);

}  // namespace vorandel_cli_core::handler::agent
