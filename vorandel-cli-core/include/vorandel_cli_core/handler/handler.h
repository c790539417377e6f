#pragma once

// The command line's way in: one request through the same handlers that serve a
// host, under the local profile, without a cancellation token (it is never
// cancelled) and without the state that only a stdio server keeps.

#include <string>
#include <vector>

#include "vorandel_cli_core/protocol.h"

namespace vorandel_cli_core::handler {

// Never fails: every failure is a reply, and a fault that escapes a handler
// (memory ran out, say) is -3 "request failed".
protocol::Response handle(const protocol::Request& request);

// A streaming "agent." method, run to its end: every line it wrote (events,
// error lines, its reply), in the order they were queued. Returns once nothing
// the method started can write any more. Never fails: every failure is a line.
std::vector<std::string> handle_streaming(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler
