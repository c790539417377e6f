#pragma once

// The one error type of the provider layer. It travels upward as its display
// text: the agent loop shows it and the retry policy classifies it by it.

#include <cstdint>
#include <string>
#include <string_view>

namespace vorandel_ai::error {

enum class LlmErrorKind : std::uint8_t {
  RequestFailed,
  ParseError,
  StreamError,
  Unauthorized,
  RateLimited,
  ContextOverflow,
};

struct LlmError {
  LlmErrorKind kind = LlmErrorKind::RequestFailed;
  std::string message;

  bool operator==(const LlmError&) const = default;
};

// "HTTP request failed: {message}", "Stream error: {message}", ...
std::string display(const LlmError& error);

// The variant name and the message as a quoted, escaped string:
// RateLimited("HTTP 429: slow down").
std::string debug(const LlmError& error);

}  // namespace vorandel_ai::error
