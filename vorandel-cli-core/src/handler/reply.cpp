/*
 * Builds error replies that carry the request's id, so the host can match them, and the full
 * method name in their text.
 */
#include "handler/reply.h"

#include <fmt/format.h>

namespace vorandel_cli_core::handler {
namespace {

constexpr std::string_view kNotAllowedInCloud = "method is not allowed in cloud profile: {}";

}  // namespace

protocol::Response refused_by_profile(const RequestContext& context) {
  return protocol::Response::err(context.request.id, protocol::kUnknownMethod,
                                 fmt::format(kNotAllowedInCloud, context.request.method));
}

protocol::Response not_available(const RequestContext& context) {
  return protocol::Response::err(context.request.id, protocol::kFailed,
                                 fmt::format(kNotAvailable, context.request.method));
}

// The text is known only at run time, so fmt::runtime is needed and a malformed format string
// throws here instead of failing to compile.
protocol::Response unknown_method(const RequestContext& context, std::string_view text) {
  return protocol::Response::err(context.request.id, protocol::kUnknownMethod,
                                 fmt::format(fmt::runtime(text), context.request.method));
}

}  // namespace vorandel_cli_core::handler
