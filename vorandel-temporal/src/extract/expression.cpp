/*
 * Decides whether a date reading names one day, works out the hour a clock means in its part of
 * the day, and fills gaps in a two-sided range from the other side. complete_range changes the
 * range in place and leans on the other two: names_a_day guards the copying of a date to a side
 * with only a time, and hour_in_day tests whether the start's part of the day suits the end. No
 * reference time enters here, so the records stay relative.
 */
#include "extract/expression.h"

namespace vorandel_temporal::extract {

bool names_a_day(const DateRef& date) {
  if (const auto* calendar = std::get_if<CalendarRef>(&date)) return calendar->day.has_value();
  if (const auto* offset = std::get_if<OffsetRef>(&date)) {
    return offset->unit == Unit::Day || offset->unit == Unit::Week || offset->unit == Unit::Month ||
           offset->unit == Unit::Year;
  }
  return !std::holds_alternative<PeriodRef>(date);
}

std::optional<int> hour_in_day(const ClockRef& clock, std::optional<DayPart> part) {
  int hour = clock.hour;
  if (clock.half != ClockRef::Half::Unknown) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // 12 % 12 is 0, so 12am gives 0 and 12pm gives 12, while 3pm gives 15.
    return hour % 12 + (clock.half == ClockRef::Half::Pm ? 12 : 0);
  }
  if (!part) return hour;
  switch (*part) {
    case DayPart::SmallHours:
      if (hour > 12) return std::nullopt;
      return hour % 12;
    case DayPart::Morning:
      if (hour > 12) return std::nullopt;
      return hour;
    case DayPart::Noon:
      if (hour < 11) return hour + 12;
      if (hour > 15) return std::nullopt;
      return hour;
    case DayPart::Afternoon:
      if (hour == 0 || hour > 23) return std::nullopt;
      return hour < 12 ? hour + 12 : hour;
    case DayPart::Evening:
      if (hour == 0 || hour == 12) return 24;
      return hour < 12 ? hour + 12 : hour;
  }
  return std::nullopt;
}

namespace {

// The end takes the start's part of the day when that keeps it at or after the start.
void complete_end_part(const Expression& from, Expression& to) {
  if (!to.clock || to.part || to.clock->half != ClockRef::Half::Unknown || !from.part ||
      !from.clock) {
    return;
  }
  const std::optional<int> start_hour = hour_in_day(*from.clock, from.part);
  const std::optional<int> end_hour = hour_in_day(*to.clock, from.part);
  // In 下午3点到5点 the hours are 15 and 17, so the end becomes afternoon too. In 上午10点到3点 the end
  // would be 3, before 10, and stays without a part.
  if (start_hour && end_hour && *end_hour >= *start_hour) to.part = from.part;
}

}  // namespace

void complete_range(RangeRef& range) {
  if (!range.from || !range.to) return;
  Expression& from = *range.from;
  Expression& to = *range.to;

  if (to.clock && !to.date && from.date && names_a_day(*from.date)) to.date = from.date;
  if (from.clock && !from.date && to.date && names_a_day(*to.date)) from.date = to.date;
  complete_end_part(from, to);

  if (!from.date || !to.date) return;
  auto* from_weekday = std::get_if<WeekdayRef>(&*from.date);
  auto* to_weekday = std::get_if<WeekdayRef>(&*to.date);
  if (from_weekday && to_weekday && from_weekday->anchor == WeekdayRef::Anchor::InWeek &&
      to_weekday->anchor == WeekdayRef::Anchor::Upcoming) {
    to_weekday->anchor = WeekdayRef::Anchor::InWeek;
    to_weekday->week_shift = from_weekday->week_shift;
  }
  auto* from_calendar = std::get_if<CalendarRef>(&*from.date);
  auto* to_calendar = std::get_if<CalendarRef>(&*to.date);
  // Only an end that is a day alone takes over month and year, both together; a written month or
  // year stays.
  if (from_calendar && to_calendar && from_calendar->month && !to_calendar->month &&
      !to_calendar->year && to_calendar->day) {
    to_calendar->year = from_calendar->year;
    to_calendar->month = from_calendar->month;
  }
}

}  // namespace vorandel_temporal::extract
