#pragma once

// The one contract of every method handler: a request context in (the request,
// its cancellation token and the state the server shares), and, for every method
// but the streaming "agent." ones, one reply out.
//
//   protocol::Response ping(const RequestContext& context) {
//     return protocol::Response::ok(context.request.id, "pong");
//   }

#include <optional>

#include "handler/agent/tool_rpc.h"
#include "handler/cancellation_map.h"
#include "handler/security.h"
#include "vorandel_cli_core/handler/profile.h"
#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/cancel.h"

namespace vorandel_cli_core::handler {

// What the handlers of one server share for as long as it serves; the command
// line makes one for its single request.
struct ServerState {
  ServerState(profile::RuntimeProfile runtime_profile, protocol::LineSender output,
              std::optional<SecurityContext> security_context)
      : profile(runtime_profile),
        lines(output),
        tool_rpc(std::move(output)),
        security(security_context) {}

  profile::RuntimeProfile profile;
  // Whole lines for the one writer of the output; what a streaming method writes.
  protocol::LineSender lines;
  // The calls of host-executed tools, answered by "tool.update" and "tool.respond".
  agent::ToolRpcBroker tool_rpc;
  std::optional<SecurityContext> security;
  // The running requests that "agent.cancel" and "request.cancel" can reach.
  CancellationMap active_agents;
  CancellationMap active_requests;
};

struct RequestContext {
  const protocol::Request& request;
  // Cancelled when the host cancels the request (only the cancellable methods
  // can be) or the server shuts down under it; otherwise never.
  const vorandel_platform::CancellationToken& cancel;
  ServerState& server;
};

// Returns the method's one reply.
using MethodHandler = protocol::Response (*)(const RequestContext& context);
// A streaming method: writes its events, error lines and replies to
// `server.lines` while it runs.
using StreamingHandler = void (*)(const RequestContext& context);

}  // namespace vorandel_cli_core::handler
