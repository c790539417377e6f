/*
 * Checks how a failed HTTP response turns into an LlmError and how that error prints.
 * map_http_error takes the status, headers and body, picks the error kind and builds one message,
 * which also carries any retry hint in milliseconds. The hint rules are tested on their own
 * through extract_retry_after_ms, mostly against a fixed clock so that results for dates are
 * exact. Two tables drive parameterised suites, and one test uses the real clock, so it checks a
 * range.
 */
#include <chrono>
#include <limits>

#include <gtest/gtest.h>

#include "error/http_date.h"
#include "vorandel_ai/error.h"
#include "vorandel_ai/http_error.h"

namespace vorandel_ai::error {
namespace {

using namespace std::chrono;
using vorandel_platform::HttpHeader;
using vorandel_platform::HttpResponseHead;

TEST(LlmErrorText, DisplayAndDebugOfEveryVariant) {
  struct Case {
    LlmError::Kind kind;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {LlmError::Kind::RequestFailed, "HTTP request failed: m", "RequestFailed(\"m\")"},
      {LlmError::Kind::ParseError, "Failed to parse response: m", "ParseError(\"m\")"},
      {LlmError::Kind::StreamError, "Stream error: m", "StreamError(\"m\")"},
      {LlmError::Kind::Unauthorized, "Unauthorized: m", "Unauthorized(\"m\")"},
      {LlmError::Kind::RateLimited, "Rate limited: m", "RateLimited(\"m\")"},
      {LlmError::Kind::ContextOverflow, "Context window overflow: m", "ContextOverflow(\"m\")"},
  };
  for (const Case& c : cases) {
    // The parentheses around the braced value are needed: without them the macro would split its
    // arguments at the comma.
    EXPECT_EQ((LlmError{c.kind, "m"}).message(), c.display);
    EXPECT_EQ((LlmError{c.kind, "m"}).debug(), c.debug);
  }
}

TEST(LlmErrorText, DebugEscapesTheMessage) {
  EXPECT_EQ((LlmError{LlmError::Kind::RateLimited, "HTTP 429: slow down"}.debug()),
            "RateLimited(\"HTTP 429: slow down\")");
  EXPECT_EQ((LlmError{LlmError::Kind::StreamError, "a\"b\\c\nd\te\x01 \xC3\xA9"}.debug()),
            "StreamError(\"a\\\"b\\\\c\\nd\\te\\u{1} \xC3\xA9\")");
}

// 1994-11-06 08:49:07.250 UTC, a Sunday.
const system_clock::time_point kNow =
    sys_days{year{1994} / November / 6} + 8h + 49min + 7s + 250ms;

// The name becomes part of the gtest name, so it must be unique and hold only letters, digits and
// underscores. An expected nullopt means no hint at all, which is not the same as a hint of 0.
struct RetryAfterCase {
  std::string name;
  std::vector<HttpHeader> headers;
  std::optional<std::uint64_t> expected;
};

class RetryAfter : public testing::TestWithParam<RetryAfterCase> {};

// Passing kNow makes date rows exact: 08:49:37 less 08:49:07.250 is 29750 ms, and 16 November adds
// ten days, 864000000 ms. A date in the current second already lies 250 ms back, so it gives no
// hint.
TEST_P(RetryAfter, ReadsTheHint) {
  EXPECT_EQ(extract_retry_after_ms(GetParam().headers, kNow), GetParam().expected);
}

// Serves both as the largest value that parses and as the cap for seconds. 18446744073709551 s
// times 1000 still fits, one second more is capped here, and a seconds text that itself exceeds 64
// bits gives no hint.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// retry-after-ms wins whatever the header order, but only its first value counts and it must be
// plain digits with an optional plus. If it does not parse, retry-after is tried, which allows
// surrounding blanks and three date forms. A date with a wrong weekday, an impossible day or a
// zone other than GMT gives no hint.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetryAfter,
    testing::Values(
        RetryAfterCase{"none", {{"content-type", "text/plain"}}, std::nullopt},
        RetryAfterCase{"ms_wins", {{"Retry-After", "10"}, {"retry-after-ms", "1500"}}, 1500},
        RetryAfterCase{"ms_plus_sign", {{"retry-after-ms", "+15"}}, 15},
        RetryAfterCase{"ms_no_upper_bound", {{"retry-after-ms", "18446744073709551615"}}, kMax},
        RetryAfterCase{"ms_first_value_only",
                       {{"retry-after-ms", "x"}, {"retry-after-ms", "5"}}, std::nullopt},
        RetryAfterCase{"ms_leading_space_falls_back",
                       {{"retry-after-ms", " 1500"}, {"retry-after", "2"}}, 2000},
        RetryAfterCase{"ms_fraction_falls_back",
                       {{"retry-after-ms", "1.5"}, {"retry-after", "2"}}, 2000},
        RetryAfterCase{"ms_overflow_falls_back",
                       {{"retry-after-ms", "18446744073709551616"}, {"retry-after", "1"}}, 1000},
        RetryAfterCase{"ms_non_ascii_falls_back",
                       {{"retry-after-ms", "1\xC3\xA9"}, {"retry-after", "3"}}, 3000},
        RetryAfterCase{"seconds", {{"retry-after", "2"}}, 2000},
        RetryAfterCase{"seconds_trimmed", {{"retry-after", " \t7 "}}, 7000},
        RetryAfterCase{"seconds_plus", {{"retry-after", "+3"}}, 3000},
        RetryAfterCase{"seconds_negative", {{"retry-after", "-1"}}, std::nullopt},
        RetryAfterCase{"seconds_empty", {{"retry-after", "  "}}, std::nullopt},
        RetryAfterCase{"seconds_saturate", {{"retry-after", "18446744073709552"}}, kMax},
        RetryAfterCase{"seconds_just_fit",
                       {{"retry-after", "18446744073709551"}}, 18446744073709551000u},
        RetryAfterCase{"seconds_beyond_u64", {{"retry-after", "18446744073709551616"}},
                       std::nullopt},
        RetryAfterCase{"byte_128_or_more", {{"retry-after", "5\x80"}}, std::nullopt},
        RetryAfterCase{"control_byte", {{"retry-after", "5\x01"}}, std::nullopt},
        RetryAfterCase{"imf_fixdate", {{"retry-after", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 29750},
        RetryAfterCase{"rfc850_date", {{"retry-after", "Sunday, 06-Nov-94 08:49:37 GMT"}}, 29750},
        RetryAfterCase{"asctime_date", {{"retry-after", "Sun Nov  6 08:49:37 1994"}}, 29750},
        RetryAfterCase{"asctime_two_digit_day",
                       {{"retry-after", "Wed Nov 16 08:49:37 1994"}}, 864000000 + 29750},
        RetryAfterCase{"date_in_the_past",
                       {{"retry-after", "Sun, 06 Nov 1994 08:49:06 GMT"}}, std::nullopt},
        RetryAfterCase{"date_this_very_second_is_past",
                       {{"retry-after", "Sun, 06 Nov 1994 08:49:07 GMT"}}, std::nullopt},
        RetryAfterCase{"date_wrong_weekday",
                       {{"retry-after", "Mon, 06 Nov 1994 08:49:37 GMT"}}, std::nullopt},
        RetryAfterCase{"date_not_gmt",
                       {{"retry-after", "Sun, 06 Nov 1994 08:49:37 UTC"}}, std::nullopt},
        RetryAfterCase{"date_bad_day",
                       {{"retry-after", "Wed, 31 Nov 1994 08:49:37 GMT"}}, std::nullopt},
        RetryAfterCase{"garbage", {{"retry-after", "soon"}}, std::nullopt}),
    [](const testing::TestParamInfo<RetryAfterCase>& info) { return info.param.name; });

TEST(HttpDate, TwoDigitYearIsNeverMoreThanFiftyYearsAhead) {
  const auto now = floor<seconds>(system_clock::time_point(sys_days{year{2030} / 1 / 1}));
  // 2080 would be 50 years ahead: kept. 2081 would be more: taken as 1981.
  EXPECT_EQ(parse_http_date("Monday, 01-Jan-80 00:00:00 GMT", now),
            sys_seconds(sys_days{year{2080} / 1 / 1}));
  // The weekday has to suit the century chosen: 1 January 1981 was a Thursday, while 1 January
  // 2080 is a Monday.
  EXPECT_EQ(parse_http_date("Thursday, 01-Jan-81 00:00:00 GMT", now),
            sys_seconds(sys_days{year{1981} / 1 / 1}));
}

TEST(RetryAfter, DateThirtySecondsAheadOfTheRealClock) {
  // The header holds whole seconds, so flooring loses up to one; adding 31 leaves between 30 and
  // 31 seconds at this point.
  const auto then = floor<seconds>(system_clock::now()) + 31s;
  const year_month_day date{floor<days>(then)};
  const hh_mm_ss time{then - floor<days>(then)};
  // c_encoding() counts from Sunday as 0, so the table must start there. Months count from 1,
  // hence the - 1 at the lookup. Fixed tables keep the names English under any locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  // The casts make the arguments match %ld, since the integer type behind chrono durations differs
  // between platforms.
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02ld:%02ld:%02ld GMT",
                kDays[weekday{floor<days>(then)}.c_encoding()], unsigned(date.day()),
                kMonths[unsigned(date.month()) - 1], int(date.year()),
                long(time.hours().count()), long(time.minutes().count()),
                long(time.seconds().count()));
  // No time is passed, so this covers the default for the current time.
  const auto hint = extract_retry_after_ms({{"retry-after", text}});
  ASSERT_TRUE(hint.has_value()) << text;
  // The lower bound leaves about ten seconds for a slow run between building the date and reading
  // it.
  EXPECT_GT(*hint, 20000u);
  EXPECT_LE(*hint, 31000u);
}

struct MappingCase {
  std::string name;
  long status;
  std::vector<HttpHeader> headers;
  std::string body;
  LlmError expected;
};

class MapHttpError : public testing::TestWithParam<MappingCase> {};

TEST_P(MapHttpError, BuildsTheMessageAndChoosesTheVariant) {
  const MappingCase& c = GetParam();
  HttpResponseHead head;
  head.status = c.status;
  head.headers = c.headers;
  // Compares whole errors, so a row fixes both the kind and the full message text.
  EXPECT_EQ(map_http_error(head, c.body), c.expected);
}

// 401 and 403 map to Unauthorized and 429 to RateLimited; the other statuses here give
// RequestFailed. A hint sits between status and colon, in milliseconds, so "2" shows as 2000. A
// byte order mark decides the decoding and is removed; otherwise the charset applies, with UTF-8
// for an unknown one and U+FFFD for a malformed byte. The UTF-16 bodies need the explicit length 6
// because a plain literal would end at its first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapHttpError,
    testing::Values(
        MappingCase{"busy_with_seconds_hint", 503, {{"Retry-After", "2"}}, "try later",
                    {LlmError::Kind::RequestFailed, "HTTP 503 retry-after-ms=2000: try later"}},
        MappingCase{"unauthorized", 401, {}, "invalid key",
                    {LlmError::Kind::Unauthorized, "HTTP 401: invalid key"}},
        MappingCase{"forbidden", 403, {}, "no", {LlmError::Kind::Unauthorized, "HTTP 403: no"}},
        MappingCase{"rate_limited_ms_hint", 429,
                    {{"retry-after-ms", "1500"}, {"retry-after", "10"}}, "{\"error\":1}",
                    {LlmError::Kind::RateLimited, "HTTP 429 retry-after-ms=1500: {\"error\":1}"}},
        MappingCase{"empty_body", 500, {}, "", {LlmError::Kind::RequestFailed, "HTTP 500: "}},
        MappingCase{"bad_request", 400, {}, "x", {LlmError::Kind::RequestFailed, "HTTP 400: x"}},
        MappingCase{"utf16le_with_bom", 500, {{"content-type", "application/json"}},
                    std::string("\xFF\xFEh\0i\0", 6), {LlmError::Kind::RequestFailed, "HTTP 500: hi"}},
        MappingCase{"utf16be_with_bom", 500, {}, std::string("\xFE\xFF\0o\0k", 6),
                    {LlmError::Kind::RequestFailed, "HTTP 500: ok"}},
        MappingCase{"utf8_bom_removed", 500, {}, "\xEF\xBB\xBFok",
                    {LlmError::Kind::RequestFailed, "HTTP 500: ok"}},
        MappingCase{"latin1_charset", 502, {{"Content-Type", "text/plain; charset=ISO-8859-1"}},
                    "caf\xE9", {LlmError::Kind::RequestFailed, "HTTP 502: caf\xC3\xA9"}},
        MappingCase{"unknown_charset_is_utf8", 502, {{"content-type", "text/plain; charset=nope"}},
                    "caf\xC3\xA9", {LlmError::Kind::RequestFailed, "HTTP 502: caf\xC3\xA9"}},
        MappingCase{"malformed_utf8_replaced", 500, {}, "a\xFF" "b",
                    {LlmError::Kind::RequestFailed, "HTTP 500: a\xEF\xBF\xBD" "b"}}),
    [](const testing::TestParamInfo<MappingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vorandel_ai::error
