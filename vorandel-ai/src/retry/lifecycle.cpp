#include <cstdio>

#include <fmt/format.h>

#include "vorandel_ai/retry.h"

namespace vorandel_ai::retry {
namespace {

constexpr std::string_view kSuccessOutcome = "success";

// 128-bit values pass through fmt as two halves: its int128 support depends on
// the build, this does not.
std::string decimal(unsigned __int128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return std::string(digits.rbegin(), digits.rend());
}

// Longer waits are capped so that the deadline stays inside the clock's range.
constexpr std::uint64_t kLongestSleepMs = 100ull * 365 * 24 * 3600 * 1000;

}  // namespace

std::optional<std::string> format_retry_lifecycle(const RetryLifecycleEvent& event) {
  if (event.outcome == kSuccessOutcome) return std::nullopt;
  return fmt::format(
      "[vorandel-ai:llm-retry] mode={} attempt={} max_attempts={} backoff_ms={} reason={} "
      "semantic_started={} last_progress_ms={} outcome={}",
      event.mode, event.attempt, event.max_attempts, event.backoff_ms, event.reason,
      event.semantic_started, decimal(event.last_progress_ms), event.outcome);
}

void emit_retry_lifecycle(const RetryLifecycleEvent& event) {
  std::optional<std::string> line = format_retry_lifecycle(event);
  if (!line) return;
  line->push_back('\n');
  // One write of the whole line, so that concurrent writers do not interleave in it.
  std::fwrite(line->data(), 1, line->size(), stderr);
  std::fflush(stderr);
}

void sleep_with_cancel(std::uint64_t ms, const vorandel_platform::CancellationToken& token) {
  if (ms == 0) return;
  (void)vorandel_platform::sleep_with_cancel(
      std::chrono::milliseconds(std::min(ms, kLongestSleepMs)), token);
}

}  // namespace vorandel_ai::retry
