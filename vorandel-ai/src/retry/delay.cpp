/*
 * Computes the wait before the next attempt. A "retry-after-ms=" hint in the error message wins if
 * it is at most 60000 ms; otherwise the wait is an exponential backoff, capped by the policy, plus
 * up to about a quarter of it as jitter. The arithmetic saturates instead of wrapping, so a high
 * attempt number cannot turn into a tiny delay.
 */
#include <limits>
#include <optional>

#include "vorandel_ai/retry.h"
#include "vorandel_platform/text.h"

namespace vorandel_ai::retry {
namespace {

constexpr std::string_view kHintMarker = "retry-after-ms=";
constexpr std::uint64_t kLongestHintFollowedMs = 60000;
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// The digits right after the first "retry-after-ms=", if they form a u64.
std::optional<std::uint64_t> retry_hint_ms(std::string_view text) {
  const std::size_t marker = text.find(kHintMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::size_t pos = marker + kHintMarker.size();
  if (pos >= text.size() || !vorandel_platform::is_ascii_digit(text[pos])) return std::nullopt;
  std::uint64_t value = 0;
  for (; pos < text.size() && vorandel_platform::is_ascii_digit(text[pos]); ++pos) {
    const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
    // Tested before multiplying, because unsigned overflow would wrap unnoticed: value * 10 +
    // digit fits exactly when value is at most (max - digit) / 10.
    if (value > (kMaxU64 - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxU64 / a) return kMaxU64;
  return a * b;
}

std::uint64_t backoff_ms(std::uint32_t attempt, const RetryPolicy& policy) {
  const std::uint32_t exponent = attempt == 0 ? 0 : attempt - 1;
  // Shifting a 64-bit value by 64 or more is undefined, hence the separate case. Attempts 0 and 1
  // both wait the base delay; attempt 4 with a base of 500 gives 500 * 8 = 4000, if the cap allows
  // it.
  const std::uint64_t power = exponent >= 64 ? kMaxU64 : std::uint64_t{1} << exponent;
  return std::min(saturating_mul(policy.base_delay_ms, power), policy.max_delay_ms);
}

// The clock's sub-millisecond part as a fraction in [0, 1): cheap jitter that
// spreads retries of concurrent clients apart.
double jitter_fraction(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  if (since_epoch.count() < 0) return 0.0;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return static_cast<double>(nanos % 1000000) / 1000000.0;
}

}  // namespace

std::uint64_t compute_retry_delay_ms(std::uint32_t attempt, const error::LlmError& error,
                                     const RetryPolicy& policy,
                                     std::chrono::system_clock::time_point now) {
  if (const auto hint = retry_hint_ms(error.message());
      hint && *hint <= kLongestHintFollowedMs) {
    // The hint is used as it stands, with neither jitter nor the policy's cap.
    return *hint;
  }
  const std::uint64_t delay = backoff_ms(attempt, policy);
  // Added after the cap, so the wait can exceed max_delay_ms. A delay of 4000 with a fraction of
  // 0.25 gives 1000 * 0.25 = 250, hence 4250.
  const auto jitter = static_cast<std::uint64_t>(static_cast<double>(delay / 4) *
                                                 jitter_fraction(now));
  return delay > kMaxU64 - jitter ? kMaxU64 : delay + jitter;
}

std::uint64_t compute_retry_delay_ms(std::uint32_t attempt, const error::LlmError& error,
                                     const RetryPolicy& policy) {
  return compute_retry_delay_ms(attempt, error, policy, std::chrono::system_clock::now());
}

}  // namespace vorandel_ai::retry
