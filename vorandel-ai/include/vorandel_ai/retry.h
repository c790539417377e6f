#pragma once

// The retry policy of one model call. The provider layer never retries; the agent
// loop takes every decision from these functions. Errors are judged by their text
// (`message()`), so a status or retry hint that map_http_error wrote into the detail
// steers the retry, and by the connection fault the HTTP client reported, whose
// wording is its own.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_ai/error.h"
#include "vorandel_ai/types.h"
#include "vorandel_platform/cancel.h"

namespace vorandel_ai::retry {

struct RetryPolicy {
  std::uint64_t base_delay_ms = 500;
  std::uint64_t max_delay_ms = 8000;
  std::uint32_t max_retries = 3;  // retries after the first attempt
  std::uint64_t no_progress_timeout_ms = 90000;

  bool operator==(const RetryPolicy&) const = default;
};

inline constexpr std::string_view kReasonRetryableError = "retryable-error";
inline constexpr std::string_view kReasonNoProgressTimeout = "no-progress-timeout";

// What one retry log line reports; filled by the caller.
struct RetryLifecycleEvent {
  std::string mode;  // the provider type's name
  std::uint32_t attempt = 0;
  std::uint32_t max_attempts = 0;
  std::uint64_t backoff_ms = 0;  // 0 when giving up
  std::string reason;
  bool semantic_started = false;
  unsigned __int128 last_progress_ms = 0;
  std::string outcome;  // "retrying", "failed"; "success" writes nothing
};

RetryPolicy resolve_retry_policy(const std::optional<std::string>& system,
                                 const std::vector<types::Message>& messages,
                                 const std::vector<types::ToolSchema>& tools);

// 90 s, 180 s or 300 s by the size of the request's conversation JSON.
std::uint64_t resolve_no_progress_timeout_ms(const std::optional<std::string>& system,
                                             const std::vector<types::Message>& messages,
                                             const std::vector<types::ToolSchema>& tools);

// The no-progress time-out for a request whose conversation JSON has this many bytes.
std::uint64_t no_progress_timeout_for_size(std::uint64_t request_bytes);

// The wait before the next attempt: a "retry-after-ms=" hint of at most 60 s in the
// text, else exponential back-off with jitter from the wall clock's sub-millisecond part.
std::uint64_t compute_retry_delay_ms(std::uint32_t attempt, const error::LlmError& error,
                                     const RetryPolicy& policy);
// The same with the clock reading given.
std::uint64_t compute_retry_delay_ms(std::uint32_t attempt, const error::LlmError& error,
                                     const RetryPolicy& policy,
                                     std::chrono::system_clock::time_point now);

// False for a cancelled request; true for a refused or dropped connection, a status worth
// another attempt, or a text that names a passing fault.
bool is_retryable_llm_error(const error::LlmError& error);

// kReasonNoProgressTimeout or kReasonRetryableError.
std::string_view get_retry_reason(const error::LlmError& error);

// StreamError "LLM stream made no semantic progress within {ms}ms".
error::LlmError no_progress_error(std::uint64_t ms);

// The retry line without its line feed, or nothing for outcome "success".
std::optional<std::string> format_retry_lifecycle(const RetryLifecycleEvent& event);

// Writes the retry line straight to standard error, outside the log and its filter.
void emit_retry_lifecycle(const RetryLifecycleEvent& event);

// Waits `ms` milliseconds or until `token` is cancelled; 0 returns at once without
// looking at the token. Ask the token which one happened.
void sleep_with_cancel(std::uint64_t ms, const vorandel_platform::CancellationToken& token);

}  // namespace vorandel_ai::retry
