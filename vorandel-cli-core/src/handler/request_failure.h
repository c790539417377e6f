#pragma once

// A request whose handler ends with an exception instead of its reply: an allocation
// that failed because memory ran out, or any other fault that escaped it. The request
// still gets an answer, the same for every such fault, and the server goes on; what went
// wrong is logged once.
//
//   try {
//     send_reply(lines, dispatch(context));
//   } catch (...) {
//     send_reply(lines, request_failed(context.request));
//   }

#include <optional>
#include <string>
#include <string_view>

#include "vorandel_cli_core/protocol.h"

namespace vorandel_cli_core::handler {

// -3 for every request that ends this way; the reason goes to the log only.
inline constexpr std::string_view kRequestFailed = "request failed";

// Logs the exception being handled, once, at ERROR: the method, the id and the reason,
// never the params. Call it only inside a catch block. When memory is too short even
// for the log line, the line is dropped.
void log_request_failure(std::string_view method, const std::optional<std::string>& id) noexcept;

// Inside a catch block: logs the failure and gives the request's -3 reply.
protocol::Response request_failed(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler
