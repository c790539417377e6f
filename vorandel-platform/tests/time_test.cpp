/*
 * Checks the formatting and counting of clock instants, which are given as nanoseconds since the
 * Unix epoch and turned into the clock's own unit by at(). One text form fixes three decimals and
 * ends in Z, the other shows the fraction it needs and a numeric offset.
 */
#include "vorandel_platform/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ratio>
#include <string>

#include "vorandel_platform/regex.h"

namespace vorandel_platform {
namespace {

using std::chrono::nanoseconds;

// The clock's reading at or before `nanos`: libc++'s system clock counts microseconds.
SystemTime at(std::int64_t nanos) {
  // floor rounds towards the past where a cast would round towards zero: on a microsecond clock -1
  // ns becomes -1 µs, not 0.
  return SystemTime(std::chrono::floor<SystemTime::duration>(nanoseconds(nanos)));
}
constexpr bool kNanosecondClock = std::ratio_equal_v<SystemTime::period, std::nano>;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kBase = 1'714'566'896LL * kSecond;  // 2024-05-01T12:34:56Z

TEST(Time, Rfc3339FormsOfOneInstant) {
  struct Case {
    std::int64_t nanos;
    std::string millis, offset;
  };
  // Milliseconds are cut, not rounded: .999999999 prints .999. The offset form drops a zero
  // fraction and otherwise shows 3, 6 or 9 digits here, so 1,000 ns prints .000001.
  const Case cases[] = {
      {kBase, "2024-05-01T12:34:56.000Z", "2024-05-01T12:34:56+00:00"},
      {kBase + 120'000'000, "2024-05-01T12:34:56.120Z", "2024-05-01T12:34:56.120+00:00"},
      {kBase + 1'000, "2024-05-01T12:34:56.000Z", "2024-05-01T12:34:56.000001+00:00"},
      {kBase + 999'999'999, "2024-05-01T12:34:56.999Z",
       kNanosecondClock ? "2024-05-01T12:34:56.999999999+00:00"
                        : "2024-05-01T12:34:56.999999+00:00"},
      {0, "1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00+00:00"},
      {-1'000'000, "1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999+00:00"},
      {951'782'400LL * kSecond, "2000-02-29T00:00:00.000Z", "2000-02-29T00:00:00+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rfc3339_millis(at(c.nanos)), c.millis) << c.nanos;
    EXPECT_EQ(rfc3339_offset(at(c.nanos)), c.offset) << c.nanos;
  }
}

TEST(Time, UnixMillis) {
  EXPECT_EQ(unix_millis(at(kBase + 999'999'999)), 1'714'566'896'999);
  // Just before the epoch the result is -1 and not 0, since the count rounds down there too.
  EXPECT_EQ(unix_millis(at(-1)), -1);
  EXPECT_GT(unix_millis_now(), 1'700'000'000'000);
}

TEST(Time, NowHasTheMillisShape) {
  auto shape = Regex::compile(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$)");
  ASSERT_TRUE(shape);
  EXPECT_TRUE(shape->is_match(now_rfc3339_millis()));
}

}  // namespace
}  // namespace vorandel_platform
