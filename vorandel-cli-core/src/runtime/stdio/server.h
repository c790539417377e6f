#pragma once

// The server with its request handler given: the dispatcher in the program, a
// stand-in in tests that need slow or cancellable requests.

#include <functional>

#include "handler/context.h"
#include "handler/routes.h"
#include "vorandel_cli_core/runtime/stdio.h"

namespace vorandel_cli_core::runtime::stdio {

using RequestHandler = std::function<protocol::Response(const handler::RequestContext& context)>;

void serve_stdio(const StdioOptions& options, StdioStreams streams,
                 const RequestHandler& handle_request);

// The methods the read loop answers itself, in input order: "tool.update",
// "request.cancel", "agent.cancel" and "tool.respond".
const handler::MethodRoutes& inline_routes();

}  // namespace vorandel_cli_core::runtime::stdio
