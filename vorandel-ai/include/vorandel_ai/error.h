#pragma once

// The one error type of the provider layer. It travels upward as a value: the
// retry policy reads it, the agent loop classifies it, and its text is made
// only where it is shown.

#include <cstdint>
#include <string>

#include "vorandel_platform/http_client.h"

namespace vorandel_ai::error {

using vorandel_platform::ConnectionFault;

struct LlmError {
  enum class Kind : std::uint8_t {
    RequestFailed,
    ParseError,
    StreamError,
    Unauthorized,
    RateLimited,
    ContextOverflow,
  };

  Kind kind = Kind::RequestFailed;
  std::string detail;
  // What became of the connection when the HTTP client failed to send the request or to
  // read the whole body, as the client classified it; None for every other error. The
  // text stays the client's own.
  ConnectionFault connection = ConnectionFault::None;

  // "HTTP request failed: {detail}", "Stream error: {detail}", ...
  std::string message() const;

  // The variant name and the detail as a quoted, escaped string:
  // RateLimited("HTTP 429: slow down").
  std::string debug() const;

  bool operator==(const LlmError&) const = default;
};

}  // namespace vorandel_ai::error
