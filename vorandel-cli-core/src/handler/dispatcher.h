#pragma once

// The request dispatcher: one request in, one reply out. It asks the runtime
// profile first, then routes by exact method name or by method prefix to the
// method's family (each family's route table is in the family's own file).
// The streaming "agent." methods do not come here (see handler/agent/agent.h).

#include <span>
#include <string_view>

#include "handler/context.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler {

// True for "agent." and every longer name that begins with it (case-sensitive).
bool is_streaming_method(std::string_view method);
// True for the thirteen methods that get a cancellation token of their own.
bool is_cancellable_method(std::string_view method);

// Never fails: every failure is a reply carrying the request's id.
protocol::Response dispatch(const RequestContext& context);

// The route tables `dispatch` asks, in its order: its own (ping, version), then one
// per method family.
std::span<const MethodRoutes* const> method_families();

}  // namespace vorandel_cli_core::handler
