#pragma once

// The command line's way in: one request through the same handlers that serve a
// host, under the local profile, without a cancellation token (it is never
// cancelled) and without the state that only a stdio server keeps.

#include "vorandel_cli_core/protocol.h"

namespace vorandel_cli_core::handler {

// Never fails: every failure is a reply.
protocol::Response handle(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler
