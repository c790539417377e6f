#pragma once

// Replies that every handler family gives in the same words.

#include <string_view>

#include "handler/context.h"

namespace vorandel_cli_core::handler {

// -2 for a method that needs params and was given none.
inline constexpr std::string_view kMissingParams = "missing params";
inline constexpr std::string_view kNotAvailable = "{} is not available in this build";
// For a method that needs the permission and checkpoint state of a stdio server.
inline constexpr std::string_view kNoSecurityContext = "security context not available";

// -1 for a method that the runtime profile does not allow.
protocol::Response refused_by_profile(const RequestContext& context);

// -3 for a method whose service has not been built into this program yet.
protocol::Response not_available(const RequestContext& context);

// -1 with `text` ("unknown ... method: {}") naming the whole method.
protocol::Response unknown_method(const RequestContext& context, std::string_view text);

}  // namespace vorandel_cli_core::handler
