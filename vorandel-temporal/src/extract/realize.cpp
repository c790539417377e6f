/*
 * Turns what the grammars read into wall-clock points. A date first becomes an anchor, the moment
 * it starts with its grain, and a clock or a part of the day is then applied to that anchor's day,
 * or to the reference day when there is no date. Ranges place their end first, because an
 * undecided start is chosen by comparing it with the end, and afterwards move an end that came out
 * too early. A step that cannot give a real time within the writable years returns nothing, and
 * that ends the whole reading.
 */
#include "extract/realize.h"

#include <algorithm>
#include <cstdlib>

namespace vorandel_temporal::extract {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::hours;
using std::chrono::local_days;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::year_month_day;

// Beyond this many units an offset leaves the years that can be written anyway; the
// bound keeps every result inside the years the calendar types can hold.
constexpr std::int64_t kLargestOffset = 1'000'000;
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// Where a date lands before any clock is applied. The grain counts only when there is neither a
// clock nor a part of the day.
struct Anchor {
  LocalDateTime wall;
  Grain grain;
};

bool in_writable_years(LocalDateTime time) {
  const int year = static_cast<int>(year_month_day(floor<days>(time)).year());
  return year >= kFirstYear && year <= kLastYear;
}

local_days day_of(LocalDateTime time) { return floor<days>(time); }

// Weekday subtraction in chrono wraps to 0 to 6 days, so a Sunday goes back 6 days and a Monday
// stays where it is.
local_days monday_of(local_days day) {
  return day - (std::chrono::weekday(day) - std::chrono::Monday);
}

// An empty day passes straight through, so results of valid_day and add_months can be handed in
// unchecked.
std::optional<Anchor> day_anchor(std::optional<local_days> day, Grain grain = Grain::Day) {
  if (!day) return std::nullopt;
  return Anchor{LocalDateTime(*day), grain};
}

// The year is checked before the chrono date is built, and ok() then refuses days the month lacks,
// such as 30 February or 31 April.
std::optional<local_days> valid_day(int year, int month, int day) {
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return local_days(date);
}

struct YearMonth {
  std::int64_t year;
  int month;  // 1 to 12
};

// Counts months from year 0, so a shift crosses year ends by plain addition: January 2024 less one
// month is 24288 - 1 = 24287, which gives year 2023 and month 12. Negative totals need the "- 11"
// because integer division rounds toward zero; without it the month would leave 1 to 12.
YearMonth shift_month(int year, int month, std::int64_t shift) {
  const std::int64_t months = static_cast<std::int64_t>(year) * 12 + (month - 1) + shift;
  const std::int64_t shifted_year = months >= 0 ? months / 12 : (months - 11) / 12;
  return {shifted_year, static_cast<int>(months - shifted_year * 12 + 1)};
}

// The same day of the month so many months on, or the month's last day when it is
// shorter (31 January + 1 month is 29 February in a leap year).
std::optional<local_days> add_months(local_days day, std::int64_t months) {
  const year_month_day date(day);
  const YearMonth target = shift_month(
      static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())), months);
  // Checked while the year is still 64 bits wide, before it is narrowed for the calendar types.
  if (target.year < kFirstYear || target.year > kLastYear) return std::nullopt;
  const auto year_month = std::chrono::year(static_cast<int>(target.year)) /
                          std::chrono::month(static_cast<unsigned>(target.month));
  const auto last_day = (year_month / std::chrono::last).day();
  return local_days(year_month / std::min(date.day(), last_day));
}

// Visitor with one overload for each kind of date. Whole-day results count from today_, the
// reference with its time of day cut off; only offsets in seconds, minutes and hours start from
// the full reference_.
class Placer {
 public:
  explicit Placer(LocalDateTime reference) : reference_(reference), today_(day_of(reference)) {}

  std::optional<Anchor> operator()(const DayOffset& offset) const {
    return day_anchor(today_ + days(offset.days));
  }

  std::optional<Anchor> operator()(const WeekdayRef& ref) const {
    const std::chrono::weekday wanted(static_cast<unsigned>(ref.weekday));
    switch (ref.anchor) {
      case WeekdayRef::Anchor::Upcoming:
        // Gives 0 to 6 days ahead, so on a Wednesday "Wednesday" is today and "Tuesday" is 6 days
        // away.
        return day_anchor(today_ + (wanted - std::chrono::weekday(today_)));
      case WeekdayRef::Anchor::Previous: {
        days back = std::chrono::weekday(today_) - wanted;
        // Today never counts as the previous such weekday; the step back is 1 to 7 days.
        if (back == days(0)) back = days(7);
        return day_anchor(today_ - back);
      }
      case WeekdayRef::Anchor::InWeek:
        // Weeks run from Monday to Sunday: with a shift of 1, Sunday is 13 days after this week's
        // Monday.
        return day_anchor(monday_of(today_) + days(7 * ref.week_shift) +
                          (wanted - std::chrono::Monday));
    }
    return std::nullopt;
  }

  std::optional<Anchor> operator()(const PeriodRef& period) const {
    if (period.length == PeriodRef::Length::Week) {
      return day_anchor(monday_of(today_) + days(7 * period.shift), Grain::Week);
    }
    const year_month_day date(today_);
    // Integer division drops to the first month of the quarter: for August, (8 - 1) / 3 * 3 + 1 =
    // 7.
    const int quarter_start =
        static_cast<int>((static_cast<unsigned>(date.month()) - 1) / 3 * 3 + 1);
    // A quarter is three months, so a shift of -3 from July 2024 goes back nine months to October
    // 2023.
    const YearMonth start =
        shift_month(static_cast<int>(date.year()), quarter_start, 3 * std::int64_t{period.shift});
    if (start.year < kFirstYear || start.year > kLastYear) return std::nullopt;
    return day_anchor(valid_day(static_cast<int>(start.year), start.month, 1), Grain::Quarter);
  }

  std::optional<Anchor> operator()(const CalendarRef& ref) const {
    const year_month_day date(today_);
    const int this_year = static_cast<int>(date.year());
    const int this_month = static_cast<int>(static_cast<unsigned>(date.month()));
    const int this_day = static_cast<int>(static_cast<unsigned>(date.day()));

    std::optional<std::int64_t> year;
    if (ref.year)
      year = ref.year->relative ? this_year + std::int64_t{ref.year->value} : ref.year->value;
    if (year && (*year < kFirstYear || *year > kLastYear)) return std::nullopt;

    int month = 0;
    if (ref.month && ref.month->relative) {
      // A relative month counts from the current month and brings its own year, replacing one set
      // above.
      const YearMonth shifted = shift_month(this_year, this_month, ref.month->value);
      year = shifted.year;
      month = shifted.month;
    } else if (ref.month) {
      month = ref.month->value;
      // A month without a year is the current or next one to come: in March, "March" is this year
      // and "February" the next.
      if (!year) year = month >= this_month ? this_year : this_year + 1;
      // In the current month the day decides as well: on 15 March, 10 March is next year's while
      // 15 March is today.
      if (ref.day && !ref.year && month == this_month && *ref.day < this_day) year = this_year + 1;
    }

    if (!ref.day) {
      // A month always brings a year with it, so this is reached only when day, month and year are
      // all missing.
      if (!year) return std::nullopt;
      if (!ref.month) return day_anchor(valid_day(static_cast<int>(*year), 1, 1), Grain::Year);
      return day_anchor(valid_day(static_cast<int>(*year), month, 1), Grain::Month);
    }
    if (!ref.month) {  // a day of this month, or of the next when it has passed
      // On the 20th, day 25 falls in this month and day 5 in the next. valid_day still refuses a
      // day that the chosen month does not have.
      if (*ref.day >= this_day) return day_anchor(valid_day(this_year, this_month, *ref.day));
      const YearMonth next = shift_month(this_year, this_month, 1);
      return day_anchor(valid_day(static_cast<int>(next.year), next.month, *ref.day));
    }
    if (!year) return std::nullopt;
    return day_anchor(valid_day(static_cast<int>(*year), month, *ref.day));
  }

  std::optional<Anchor> operator()(const OffsetRef& offset) const {
    // Tested before the multiplications by 7 and 12 below, which keeps those products small.
    if (std::llabs(offset.amount) > kLargestOffset) return std::nullopt;
    switch (offset.unit) {
      case Unit::Second:
        return Anchor{reference_ + seconds(offset.amount), Grain::Second};
      case Unit::Minute:
        return Anchor{reference_ + minutes(offset.amount), Grain::Minute};
      case Unit::Hour:
        // The minutes of the reference are kept: two hours from 10:20 is 12:20, although the grain
        // is an hour.
        return Anchor{reference_ + hours(offset.amount), Grain::Hour};
      case Unit::Day:
        return day_anchor(today_ + days(offset.amount));
      case Unit::Week:
        return day_anchor(today_ + days(7 * offset.amount));
      case Unit::Month:
        return day_anchor(add_months(today_, offset.amount));
      case Unit::Year:
        return day_anchor(add_months(today_, 12 * offset.amount));
    }
    return std::nullopt;
  }

 private:
  LocalDateTime reference_;
  local_days today_;
};

// A clock that may be either half of the day, on the reference day, is the first of
// the two readings not yet over (at 10:00, "3" is 15:00; at 02:00 it is 03:00); when
// both are over, the later one.
int likely_hour_today(const ClockRef& clock, int hour, LocalDateTime reference) {
  // Maps 12 to 0, so that adding 12 gives noon as the later reading of "12".
  const int morning = hour % 12;
  const local_days today = day_of(reference);
  const LocalDateTime morning_time =
      LocalDateTime(today) + hours(morning) + minutes(clock.minute) + seconds(clock.second);
  LocalDateTime now = reference;
  // The reference is cut to the clock's own grain so that the running hour or minute is not yet
  // over: at 10:20 a bare "10" stays 10:00 instead of becoming 22:00.
  if (clock.grain == Grain::Hour) now = floor<hours>(reference);
  if (clock.grain == Grain::Minute) now = floor<minutes>(reference);
  return morning_time >= now ? morning : morning + 12;
}

std::optional<TimePoint> checked(TimePoint point) {
  if (!in_writable_years(point.wall)) return std::nullopt;
  return point;
}

// The start of a range that may be either half of the day is the later reading not
// after the end: "3-5pm" starts at 15:00, "9:00-11:30" at 9:00 even once 9:00 is over.
std::optional<TimePoint> realize_start(const Expression& from, const TimePoint& end,
                                       LocalDateTime reference) {
  const bool either_half = from.clock && from.clock->twelve_hour &&
                           from.clock->half == ClockRef::Half::Unknown && !from.part;
  if (!either_half) return realize(from, reference);
  std::optional<TimePoint> start;
  // Am comes first, so a Pm reading that also fits replaces it. For "9:00-11:30" the Pm reading,
  // 21:00, lies after the end and 9:00 stays. Setting the half also keeps realize from choosing by
  // the reference time.
  for (ClockRef::Half half : {ClockRef::Half::Am, ClockRef::Half::Pm}) {
    Expression reading = from;
    reading.clock->half = half;
    auto point = realize(reading, reference);
    if (point && point->wall <= end.wall) start = point;
  }
  // When both readings lie after the end, the start is placed like a lone clock, and the caller
  // may then move the end.
  return start ? start : realize(from, reference);
}

}  // namespace

std::optional<TimePoint> realize(const Expression& expression, LocalDateTime reference) {
  const local_days today = day_of(reference);
  std::optional<Anchor> anchor;
  if (expression.date) {
    anchor = std::visit(Placer(reference), *expression.date);
    if (!anchor) return std::nullopt;
  }
  // With no date the day is today. A date that names_a_day turns down cannot carry a clock or a
  // part of the day, and such an expression yields nothing below.
  const bool on_a_day = !expression.date || names_a_day(*expression.date);

  if (!expression.clock) {
    if (!expression.part) {
      if (!anchor) return std::nullopt;
      return checked({anchor->wall, anchor->grain});
    }
    // A part of the day does not fix the hour: the day is what it names.
    if (!on_a_day) return std::nullopt;
    return checked({LocalDateTime(anchor ? day_of(anchor->wall) : today), Grain::Day});
  }

  if (!on_a_day) return std::nullopt;
  const ClockRef& clock = *expression.clock;
  const local_days day = anchor ? day_of(anchor->wall) : today;
  std::optional<int> hour = hour_in_day(clock, expression.part);
  if (!hour) return std::nullopt;
  // Only on the reference day can one half be over already, so on other days the hour from
  // hour_in_day stands.
  if (clock.twelve_hour && clock.half == ClockRef::Half::Unknown && !expression.part &&
      day == today) {
    hour = likely_hour_today(clock, *hour, reference);
  }
  const LocalDateTime wall =
      LocalDateTime(day) + hours(*hour) + minutes(clock.minute) + seconds(clock.second);
  return checked({wall, clock.grain});
}

std::optional<TimeValue> realize(const Parsed& parsed, LocalDateTime reference) {
  if (const auto* expression = std::get_if<Expression>(&parsed)) {
    auto point = realize(*expression, reference);
    if (!point) return std::nullopt;
    return TimeValue(*point);
  }
  RangeRef range = std::get<RangeRef>(parsed);
  // Worked out before complete_range gets the range, so that these flags describe the end as it
  // was written.
  const bool end_names_its_day = range.to && range.to->date;
  const auto* end_weekday = end_names_its_day ? std::get_if<WeekdayRef>(&*range.to->date) : nullptr;
  const bool end_is_next_weekday =
      end_weekday && end_weekday->anchor == WeekdayRef::Anchor::Upcoming;
  complete_range(range);
  TimeInterval interval;
  // The end goes first because realize_start compares the start's two readings with it.
  if (range.to) {
    interval.end = realize(*range.to, reference);
    if (!interval.end) return std::nullopt;
  }
  if (range.from) {
    interval.start = interval.end ? realize_start(*range.from, *interval.end, reference)
                                  : realize(*range.from, reference);
    if (!interval.start) return std::nullopt;
  }
  if (!interval.start && !interval.end) return std::nullopt;
  // An end that comes out before the start is the next such time after it: "10pm to
  // 2am" ends the next day, "Friday to Monday" the Monday after.
  if (interval.start && interval.end && interval.end->wall < interval.start->wall) {
    if (!end_names_its_day && range.to->clock) {
      interval.end = checked({interval.end->wall + days(1), interval.end->grain});
    } else if (end_is_next_weekday) {
      // Two upcoming weekdays lie at most 6 days apart, so one week is enough: on a Monday, Friday
      // is 4 days ahead and Monday is today, and the end moves to day 7.
      interval.end = checked({interval.end->wall + days(7), interval.end->grain});
    }
    // Moving the end can carry it past the last writable year.
    if (!interval.end) return std::nullopt;
  }
  return TimeValue(interval);
}

}  // namespace vorandel_temporal::extract
