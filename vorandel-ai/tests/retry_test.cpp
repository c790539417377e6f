/*
 * Pins the retry rules: how long to wait, which errors are worth another attempt and under what
 * reason, how long a stream may go without progress, what is logged, and how a sleep ends early.
 * Jitter comes from the clock, so the delay tests pass in a reading made by clock_with_fraction to
 * get exact numbers. Delay and classification run as tables of named cases over errors built by
 * failed and stream. Classification depends largely on message text, so the wording in the tables
 * is part of what is tested.
 */
#include <chrono>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "vorandel_ai/retry.h"

namespace vorandel_ai::retry {
namespace {

using error::LlmError;
using namespace std::chrono_literals;

// A clock reading whose sub-millisecond part is the given fraction of a millisecond.
std::chrono::system_clock::time_point clock_with_fraction(double fraction) {
  // The base is a whole number of seconds, so the fraction alone decides the sub-millisecond part:
  // 0.5 adds 500000 ns. The fractions used are whole microseconds, so they survive the cast on a
  // clock that counts microseconds.
  const auto nanos = std::chrono::nanoseconds(1'700'000'000'000'000'000LL +
                                              static_cast<long long>(fraction * 1'000'000));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(nanos));
}

LlmError failed(std::string message) { return {LlmError::Kind::RequestFailed, std::move(message)}; }

// One row of the delay table. The name becomes the test's suffix, so it must be unique and hold
// just letters, digits and underscores.
struct DelayCase {
  std::string name;
  LlmError error;
  std::uint32_t attempt;
  double fraction;
  std::uint64_t expected;
};

class RetryDelay : public testing::TestWithParam<DelayCase> {};

TEST_P(RetryDelay, FollowsHintOrBacksOffWithJitter) {
  const DelayCase& c = GetParam();
  // Uses the default policy, whose first delay is 500 ms and whose cap is 8000 ms.
  EXPECT_EQ(compute_retry_delay_ms(c.attempt, c.error, RetryPolicy{}, clock_with_fraction(c.fraction)),
            c.expected);
}

const LlmError kBusy = failed("HTTP 503 retry-after-ms=1200: busy");
// One millisecond above the longest hint that is followed; 60000 is still obeyed.
const LlmError kBusyTooLong = failed("HTTP 503 retry-after-ms=60001: busy");
const LlmError kPlain = failed("HTTP 500: oops");

// A usable hint is returned as it stands, without jitter and whatever the attempt, even when it is
// 0. If the first marker's number is missing, overflows or is too long, normal backoff applies and
// later markers are not tried. Backoff doubles from attempt 1 (500, 1000, 2000, 4000) up to 8000,
// and attempt 0 counts as 1. Jitter adds up to a quarter times the clock fraction, rounded down:
// 500 + 125 * 0.5 gives 562. It is added after the cap, so 8000 can become 9000.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetryDelay,
    testing::Values(
        DelayCase{"hint_attempt_1", kBusy, 1, 0.9, 1200},
        DelayCase{"hint_attempt_7", kBusy, 7, 0.5, 1200},
        DelayCase{"hint_at_limit", failed("HTTP 429 retry-after-ms=60000: x"), 1, 0.5, 60000},
        DelayCase{"hint_zero", failed("retry-after-ms=0"), 3, 0.5, 0},
        DelayCase{"hint_too_long_backs_off", kBusyTooLong, 1, 0.0, 500},
        DelayCase{"hint_too_long_with_jitter", kBusyTooLong, 1, 0.999, 624},
        DelayCase{"hint_overflowing_u64", failed("retry-after-ms=99999999999999999999"), 2, 0.0,
                  1000},
        DelayCase{"hint_without_digits", failed("retry-after-ms=abc"), 1, 0.0, 500},
        DelayCase{"only_first_marker_counts",
                  failed("retry-after-ms=x retry-after-ms=5"), 1, 0.0, 500},
        DelayCase{"attempt_0", kPlain, 0, 0.0, 500},
        DelayCase{"attempt_1", kPlain, 1, 0.0, 500},
        DelayCase{"attempt_2", kPlain, 2, 0.0, 1000},
        DelayCase{"attempt_3", kPlain, 3, 0.0, 2000},
        DelayCase{"attempt_4", kPlain, 4, 0.0, 4000},
        DelayCase{"attempt_5_capped", kPlain, 5, 0.0, 8000},
        DelayCase{"huge_attempt_capped", kPlain, 4000000000u, 0.0, 8000},
        DelayCase{"jitter_half", kPlain, 1, 0.5, 562},
        DelayCase{"jitter_capped_delay", kPlain, 9, 0.5, 9000}),
    [](const testing::TestParamInfo<DelayCase>& info) { return info.param.name; });

TEST(RetryDelay, JitterStaysBelowAQuarterWithTheRealClock) {
  for (int i = 0; i < 100; ++i) {
    // Leaves out the clock argument, so the real time is used. The fraction stays below 1, hence
    // 625 itself is never reached.
    const std::uint64_t delay = compute_retry_delay_ms(1, kPlain, RetryPolicy{});
    EXPECT_GE(delay, 500u);
    EXPECT_LT(delay, 625u);
  }
}

TEST(RetryDelay, SaturatesInsteadOfOverflowing) {
  RetryPolicy policy;
  // Attempt 70 would double this 69 times, far beyond 64 bits, and the cap is the largest value,
  // so it cannot hide a wrap. The jitter added on top must saturate as well.
  policy.base_delay_ms = std::numeric_limits<std::uint64_t>::max() / 2;
  policy.max_delay_ms = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(compute_retry_delay_ms(70, kPlain, policy, clock_with_fraction(0.9)),
            std::numeric_limits<std::uint64_t>::max());
}

TEST(RetryDelay, ClockBeforeTheEpochGivesNoJitter) {
  // A time before the epoch leaves a negative remainder, here half a millisecond, which must not
  // shorten the delay or wrap when made unsigned.
  const auto before_epoch = std::chrono::system_clock::time_point(-1500us);
  EXPECT_EQ(compute_retry_delay_ms(1, kPlain, RetryPolicy{}, before_epoch), 500u);
}

struct RetryableCase {
  std::string name;
  LlmError error;
  bool retryable;
};

class Retryable : public testing::TestWithParam<RetryableCase> {};

TEST_P(Retryable, ClassifiesByDisplayText) {
  EXPECT_EQ(is_retryable_llm_error(GetParam().error), GetParam().retryable);
}

LlmError stream(std::string message) { return {LlmError::Kind::StreamError, std::move(message)}; }

// The order of the checks matters. An abort wins over everything, even a 503 in the same text.
// Next a three-digit status after "HTTP " decides: 400 is final although the text says timeout,
// while 408, 409, 429 and 503 are retried. A marker without such a number, as in "HTTP x" or "HTTP
// 50", is passed over, and a later marker or a phrase may still decide. Permanent phrases beat
// transient ones, and unknown text is not retried. The Kelvin sign row needs Unicode lower-casing,
// not just ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, Retryable,
    testing::Values(
        RetryableCase{"status_503_with_hint", kBusy, true},
        RetryableCase{"status_400_beats_phrases", failed("HTTP 400: bad request timeout"), false},
        RetryableCase{"status_401", {LlmError::Kind::Unauthorized, "HTTP 401: nope"}, false},
        RetryableCase{"status_429", {LlmError::Kind::RateLimited, "HTTP 429: slow"}, true},
        RetryableCase{"status_408", failed("HTTP 408: late"), true},
        RetryableCase{"status_409", failed("HTTP 409: conflict"), true},
        RetryableCase{"status_404", failed("HTTP 404: model not here"), false},
        RetryableCase{"status_plus_form", failed("HTTP +29: odd"), false},
        RetryableCase{"status_999", failed("HTTP 999"), true},
        RetryableCase{"aborted", stream("Request aborted"), false},
        RetryableCase{"aborted_beats_phrases", stream("Request aborted: connection reset"), false},
        RetryableCase{"operation_aborted", failed("The operation was aborted (HTTP 503)"), false},
        RetryableCase{"marker_followed_by_letters",
                      failed("connection reset by peer"), true},
        RetryableCase{"later_marker_has_status", failed("HTTP x then HTTP 502: bad gateway"), true},
        RetryableCase{"marker_at_end_too_short", failed("upstream said HTTP 50"), false},
        RetryableCase{"too_short_then_phrase", stream("socket hang up HTTP 50"), true},
        RetryableCase{"lower_case_marker_is_no_status", stream("http 400 timed out"), true},
        RetryableCase{"no_progress", retry::no_progress_error(90000), true},
        RetryableCase{"permanent_phrase", stream("Invalid API key; timeout"), false},
        RetryableCase{"request_too_large", stream("request_too_large"), false},
        RetryableCase{"kelvin_sign_lower_cases_to_k", stream("invalid api \u212Aey"), false},
        RetryableCase{"chromium_net_error", stream("net::ERR_CONNECTION_CLOSED"), true},
        RetryableCase{"unexpected_eof", failed("unexpected EOF while reading"), true},
        RetryableCase{"unknown_text", stream("something odd"), false},
        RetryableCase{"parse_error", {LlmError::Kind::ParseError, "bad json"}, false}),
    [](const testing::TestParamInfo<RetryableCase>& info) { return info.param.name; });

// The HTTP client words its connection faults its own way; the fault it reported decides.
TEST(Retryable, ConnectionFaultsAreRetriedWhateverTheirWording) {
  using vorandel_platform::ConnectionFault;
  struct Case {
    LlmError error;
    bool retryable;
  };
  // The fault makes an error retryable even when its words match no known phrase, but a deliberate
  // abort still wins over it.
  const Case cases[] = {
      {{LlmError::Kind::RequestFailed, "Couldn't connect to server",
        ConnectionFault::ConnectFailed},
       true},
      {{LlmError::Kind::RequestFailed, "Empty reply from server", ConnectionFault::Dropped}, true},
      {{LlmError::Kind::StreamError, "transfer closed with outstanding read data remaining",
        ConnectionFault::Dropped},
       true},
      {failed("Empty reply from server"), false},  // the same words without the fault
      {{LlmError::Kind::StreamError, "Request aborted", ConnectionFault::Dropped}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_retryable_llm_error(c.error), c.retryable) << c.error.message();
    // The reason is checked just for errors that would be retried.
    if (c.retryable) {
      EXPECT_EQ(get_retry_reason(c.error), "retryable-error");
    }
  }
}

TEST(RetryReason, NoProgressIsItsOwnReason) {
  // The timeout passed in appears in the text, and the reason is recognised from that phrase in
  // any letter case, so rewording the message would break the reason.
  const LlmError error = no_progress_error(90000);
  EXPECT_EQ(error.message(),
            "Stream error: LLM stream made no semantic progress within 90000ms");
  EXPECT_EQ(get_retry_reason(error), "no-progress-timeout");
  EXPECT_EQ(get_retry_reason(stream("No Semantic Progress")), "no-progress-timeout");
  EXPECT_EQ(get_retry_reason(kBusy), "retryable-error");
}

// Each limit is tested on both sides: 200003 bytes still get 90 seconds, 200004 get 180. The
// request size tests use the same four sizes, so a changed limit must be changed in both places.
// The largest size shows that the comparison does not overflow.
TEST(NoProgressTimeout, ThresholdsAtTheirExactBytes) {
  EXPECT_EQ(no_progress_timeout_for_size(0), 90000u);
  EXPECT_EQ(no_progress_timeout_for_size(200003), 90000u);
  EXPECT_EQ(no_progress_timeout_for_size(200004), 180000u);
  EXPECT_EQ(no_progress_timeout_for_size(400003), 180000u);
  EXPECT_EQ(no_progress_timeout_for_size(400004), 300000u);
  EXPECT_EQ(no_progress_timeout_for_size(std::numeric_limits<std::uint64_t>::max()), 300000u);
}

RetryLifecycleEvent sample_event(std::string outcome) {
  // Positional values, in the order in which the log line prints them.
  return {"google", 1, 4, 512, "retryable-error", false, 1873, std::move(outcome)};
}

TEST(RetryLifecycle, WritesTheLineByteForByteToStandardError) {
  testing::internal::CaptureStderr();
  emit_retry_lifecycle(sample_event("retrying"));
  // The emitted line ends with a line feed, which format_retry_lifecycle does not add.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[vorandel-ai:llm-retry] mode=google attempt=1 max_attempts=4 backoff_ms=512 "
            "reason=retryable-error semantic_started=false last_progress_ms=1873 "
            "outcome=retrying\n");
}

TEST(RetryLifecycle, SuccessWritesNothing) {
  testing::internal::CaptureStderr();
  // The outcome text alone silences the line; the other fields are the same as in the retrying
  // case.
  emit_retry_lifecycle(sample_event("success"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RetryLifecycle, WritesWideNumbersAndTrueInFull) {
  RetryLifecycleEvent event = sample_event("failed");
  event.mode = "openai-compatible";
  event.attempt = 4;
  event.backoff_ms = 0;
  event.reason = "no-progress-timeout";
  event.semantic_started = true;
  // The cast comes before the multiplication, which would otherwise wrap at 64 bits. The result
  // has 21 digits, and the formatter must print it whole although standard streams have no output
  // for this type.
  event.last_progress_ms = static_cast<unsigned __int128>(std::numeric_limits<std::uint64_t>::max()) * 10;
  EXPECT_EQ(format_retry_lifecycle(event),
            "[vorandel-ai:llm-retry] mode=openai-compatible attempt=4 max_attempts=4 "
            "backoff_ms=0 reason=no-progress-timeout semantic_started=true "
            "last_progress_ms=184467440737095516150 outcome=failed");
}

TEST(SleepWithCancel, ZeroReturnsAtOnceEvenWhenCancelled) {
  vorandel_platform::CancellationToken token;
  token.cancel();
  // With zero there is nothing to wait for, and an already cancelled token must be neither reset
  // nor treated as a failure.
  sleep_with_cancel(0, token);
  EXPECT_TRUE(token.is_cancelled());
}

TEST(SleepWithCancel, CancellationEndsTheWaitEarly) {
  vorandel_platform::CancellationToken token;
  // The thread holds a copy of the token, so this also needs copies to share one cancelled state.
  std::thread canceller([token] {
    std::this_thread::sleep_for(100ms);
    token.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  // The longest possible wait: adding it plainly to the current time would overflow, and a
  // deadline in the past would end the sleep before the cancellation.
  sleep_with_cancel(std::numeric_limits<std::uint64_t>::max(), token);
  // Joined before the checks, since destroying a joinable thread ends the program.
  canceller.join();
  EXPECT_TRUE(token.is_cancelled());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);  // it finished, long before forever
}

TEST(SleepWithCancel, ShortWaitEndsWithoutCancellation) {
  vorandel_platform::CancellationToken token;
  sleep_with_cancel(5, token);
  // Running out of time must not mark the token as cancelled.
  EXPECT_FALSE(token.is_cancelled());
}

}  // namespace
}  // namespace vorandel_ai::retry
