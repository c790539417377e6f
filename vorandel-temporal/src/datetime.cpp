/*
 * Turns a local time into date, clock and weekday text, and decides whether two local times fall
 * in the same calendar unit. Both jobs floor the time to its day first and then read calendar
 * fields from that day. No time zone is consulted, so callers must pass times already expressed in
 * the zone they mean.
 */
#include "vorandel_temporal/datetime.h"

#include <fmt/format.h>

#include <array>

namespace vorandel_temporal {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::local_days;
using std::chrono::year_month_day;

// Written out so the names never depend on the process locale.
constexpr std::array<const char*, 7> kWeekdayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};

local_days day_of(LocalDateTime time) { return floor<days>(time); }

struct IsoWeek {
  int year;
  unsigned week;
  bool operator==(const IsoWeek&) const = default;
};

// ISO 8601: weeks start on Monday and belong to the year of their Thursday.
IsoWeek iso_week(local_days day) {
  const unsigned iso_weekday = std::chrono::weekday(day).iso_encoding();  // Monday 1 ... Sunday 7
  // Moves to the Thursday of the same Monday-based week: Monday adds 3 days, Sunday adds 4 - 7 =
  // -3.
  const local_days thursday = day + days(4 - static_cast<int>(iso_weekday));
  const std::chrono::year year = year_month_day(thursday).year();
  const local_days first = local_days(year / std::chrono::January / 1);
  // January 1 to 7 are 0 to 6 days after the first, so a Thursday among them gives week 1.
  return {static_cast<int>(year), static_cast<unsigned>((thursday - first).count() / 7 + 1)};
}

}  // namespace

std::string format_date(LocalDateTime time) {
  const year_month_day date(day_of(time));
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::string format_time(LocalDateTime time) {
  const std::chrono::hh_mm_ss clock(time - day_of(time));
  return fmt::format("{:02}:{:02}", clock.hours().count(), clock.minutes().count());
}

std::string format_weekday(LocalDateTime time) {
  // c_encoding counts from Sunday as 0, which is the order of the table.
  return kWeekdayNames[std::chrono::weekday(day_of(time)).c_encoding()];
}

bool same_temporal_bucket(LocalDateTime a, LocalDateTime b, Grain grain) {
  using std::chrono::hours;
  using std::chrono::minutes;
  const year_month_day da(day_of(a));
  const year_month_day db(day_of(b));
  switch (grain) {
    case Grain::None:
    case Grain::Second:
      return a == b;
    case Grain::Minute:
      return floor<minutes>(a) == floor<minutes>(b);
    case Grain::Hour:
      return floor<hours>(a) == floor<hours>(b);
    case Grain::Day:
      return da == db;
    case Grain::Week:
      // The week's own year is compared, so 2024-12-31 and 2025-01-01 match: their Thursday is
      // 2025-01-02.
      return iso_week(day_of(a)) == iso_week(day_of(b));
    case Grain::Month:
      return da.year() == db.year() && da.month() == db.month();
    case Grain::Quarter:
      // Months 1 to 3 give 0, 4 to 6 give 1, and so on.
      return da.year() == db.year() && (static_cast<unsigned>(da.month()) - 1) / 3 ==
                                           (static_cast<unsigned>(db.month()) - 1) / 3;
    case Grain::Year:
      return da.year() == db.year();
  }
  return false;
}

}  // namespace vorandel_temporal
