/*
 * Decides whether a failed model call deserves another attempt and which reason to report for it.
 * is_retryable_llm_error runs its tests in a fixed order and the first match decides:
 * cancellation, connection fault, HTTP status, permanent phrases, transient phrases. An error that
 * matches nothing is not retried. The phrases are searched in lower-cased text, so entries in the
 * tables must be lower case.
 */
#include <array>

#include <fmt/format.h>

#include "vorandel_ai/retry.h"
#include "vorandel_platform/text.h"

namespace vorandel_ai::retry {
namespace {

// Searched in the message as it stands, not in the lower-cased copy, so upper case matters here.
constexpr std::string_view kStatusMarker = "HTTP ";
// Must stay part of the text that no_progress_error writes; that is how such an error is found
// retryable and given its own reason.
constexpr std::string_view kNoProgressPhrase = "no semantic progress";

constexpr std::array<std::string_view, 2> kCancelledPhrases = {
    "request aborted", "the operation was aborted"};

constexpr std::array<std::string_view, 9> kPermanentPhrases = {
    "invalid api key", "unauthorized",  "forbidden",       "authentication",   "permission denied",
    "invalid request", "bad request",   "model not found", "request_too_large"};

constexpr std::array<std::string_view, 17> kTransientPhrases = {
    "fetch failed",
    "connection error",
    "connection reset",
    "connection refused",
    "connection was closed",
    "err_stream_premature_close",
    "network connection lost",
    "net::err_",
    "server disconnected",
    "socket connection was closed",
    "socket hang up",
    "unexpected eof",
    "incomplete chunked read",
    kNoProgressPhrase,
    "timeout",
    "timed out",
    "connection closed before message completed"};

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& phrases) {
  for (std::string_view phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

// The status after the first "HTTP " followed by three digits (or "+" and two).
std::optional<int> http_status_in(std::string_view text) {
  // A marker without a status behind it does not end the search: "HTTP error, HTTP 503" yields
  // 503.
  for (std::size_t at = text.find(kStatusMarker); at != std::string_view::npos;
       at = text.find(kStatusMarker, at + 1)) {
    const std::size_t start = at + kStatusMarker.size();
    if (start + 3 > text.size()) continue;
    const char a = text[start], b = text[start + 1], c = text[start + 2];
    if (!vorandel_platform::is_ascii_digit(b) || !vorandel_platform::is_ascii_digit(c)) continue;
    if (vorandel_platform::is_ascii_digit(a)) return (a - '0') * 100 + (b - '0') * 10 + (c - '0');
    if (a == '+') return (b - '0') * 10 + (c - '0');
  }
  return std::nullopt;
}

}  // namespace

bool is_retryable_llm_error(const error::LlmError& error) {
  const std::string text = error.message();
  const std::string lower = vorandel_platform::to_lower(text);
  // Comes first so that a cancelled request is not sent again even when a connection fault was
  // recorded with it.
  if (contains_any(lower, kCancelledPhrases)) return false;
  // A refused or dropped connection is judged by what the HTTP client saw, not by how
  // it words it; the request may well get through a second time.
  if (error.connection != error::ConnectionFault::None) return true;
  if (const std::optional<int> status = http_status_in(text)) {
    // A status overrides the wording: "HTTP 400: bad timeout" is not retried although "timeout" is
    // a transient phrase, while 503 and 429 are.
    return *status >= 500 || *status == 408 || *status == 409 || *status == 429;
  }
  // Tested before the transient phrases, so "authentication timed out" is final.
  if (contains_any(lower, kPermanentPhrases)) return false;
  return contains_any(lower, kTransientPhrases);
}

std::string_view get_retry_reason(const error::LlmError& error) {
  const std::string lower = vorandel_platform::to_lower(error.message());
  return lower.find(kNoProgressPhrase) != std::string::npos ? kReasonNoProgressTimeout
                                                            : kReasonRetryableError;
}

error::LlmError no_progress_error(std::uint64_t ms) {
  return {error::LlmError::Kind::StreamError,
          fmt::format("LLM stream made no semantic progress within {}ms", ms)};
}

}  // namespace vorandel_ai::retry
