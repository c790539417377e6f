#pragma once

// The server with its request handler given: the dispatcher in the program, a
// stand-in in tests that need slow or cancellable requests.

#include <functional>

#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_cli_core/runtime/stdio.h"

namespace vorandel_cli_core::runtime::stdio {

using RequestHandler = std::function<protocol::Response(
    const protocol::Request& request, handler::profile::RuntimeProfile profile,
    handler::OptionalToken token, handler::OptionalSecurity security)>;

void serve_stdio(const StdioOptions& options, StdioStreams streams,
                 const RequestHandler& handle_request);

}  // namespace vorandel_cli_core::runtime::stdio
