#pragma once

// The one error type of the provider layer. It travels upward as a value: the
// retry policy reads it, the agent loop classifies it, and its text is made
// only where it is shown.

#include <cstdint>
#include <string>

namespace vorandel_ai::error {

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

  // "HTTP request failed: {detail}", "Stream error: {detail}", ...
  std::string message() const;

  // The variant name and the detail as a quoted, escaped string:
  // RateLimited("HTTP 429: slow down").
  std::string debug() const;

  bool operator==(const LlmError&) const = default;
};

}  // namespace vorandel_ai::error
