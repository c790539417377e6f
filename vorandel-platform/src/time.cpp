/*
 * Turns time points into UTC text or a millisecond count since the epoch. Both text forms share
 * one split into whole seconds and leftover nanoseconds, and differ in how they print the fraction
 * and the zone.
 */
#include "vorandel_platform/time.h"

#include <fmt/format.h>

namespace vorandel_platform {
namespace {

using std::chrono::nanoseconds;

struct UtcParts {
  std::string date_time;     // "2024-05-01T12:34:56"
  std::int64_t nanos = 0;    // 0 ..= 999'999'999
};

UtcParts split_utc(SystemTime time) {
  const auto since_epoch = std::chrono::duration_cast<nanoseconds>(time.time_since_epoch());
  // Floor, not truncation, keeps the remainders non-negative before 1970: -1 ms gives second -1
  // and nanos 999'000'000, printed as 1969-12-31T23:59:59.999Z.
  const auto day = std::chrono::floor<std::chrono::days>(since_epoch);
  const auto second = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const std::chrono::year_month_day ymd{std::chrono::sys_days{day}};
  const std::chrono::hh_mm_ss hms{second - day};
  UtcParts parts;
  parts.date_time = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  parts.nanos = (since_epoch - second).count();
  return parts;
}

}  // namespace

std::string rfc3339_millis(SystemTime time) {
  const UtcParts parts = split_utc(time);
  // Integer division drops the finer digits, so 999'999'999 gives 999 and never a four-digit 1000.
  return fmt::format("{}.{:03}Z", parts.date_time, parts.nanos / 1'000'000);
}

std::string now_rfc3339_millis() { return rfc3339_millis(std::chrono::system_clock::now()); }

std::string rfc3339_offset(SystemTime time) {
  const UtcParts parts = split_utc(time);
  std::string fraction;
  // Takes the shortest of 0, 3, 6 or 9 digits that loses nothing: 1'500'000 ns becomes ".001500".
  if (parts.nanos == 0) {
    fraction = "";
  } else if (parts.nanos % 1'000'000 == 0) {
    fraction = fmt::format(".{:03}", parts.nanos / 1'000'000);
  } else if (parts.nanos % 1'000 == 0) {
    fraction = fmt::format(".{:06}", parts.nanos / 1'000);
  } else {
    fraction = fmt::format(".{:09}", parts.nanos);
  }
  return parts.date_time + fraction + "+00:00";
}

std::int64_t unix_millis(SystemTime time) {
  // Floors as split_utc does, so half a millisecond before the epoch is -1, not 0.
  return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::int64_t unix_millis_now() { return unix_millis(std::chrono::system_clock::now()); }

}  // namespace vorandel_platform
