#pragma once

// What the grammars read, before it is placed on the calendar: days, weekdays,
// periods and calendar fields named relative to the reference or written out, times
// of day, parts of the day, and ranges of those. Both languages read into these
// records; realize.h turns them into points.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "vorandel_temporal/datetime.h"

namespace vorandel_temporal::extract {

enum class DayPart { SmallHours, Morning, Noon, Afternoon, Evening };

enum class Unit { Second, Minute, Hour, Day, Week, Month, Year };

// today 0, tomorrow 1, 前天 -2
struct DayOffset {
  int days = 0;
};

// A weekday (0 Sunday ... 6 Saturday): the next one from today on ("Friday", 周五),
// the last one before today ("last Friday"), or the one in a week counted from this
// one ("next Friday" 1, 上周五 -1).
struct WeekdayRef {
  enum class Anchor { Upcoming, Previous, InWeek };
  int weekday = 0;
  Anchor anchor = Anchor::Upcoming;
  int week_shift = 0;
};

// A whole week or quarter counted from this one ("next week", 上季度); stands for
// its first day.
struct PeriodRef {
  enum class Length { Week, Quarter };
  Length length = Length::Week;
  int shift = 0;
};

// Calendar fields, at least one of them set. The year and the month are written out
// or counted from the reference's (明年, 下个月); a month or day without a year is
// the next one from the reference on.
struct CalendarRef {
  struct Field {
    int value = 0;
    bool relative = false;
  };
  std::optional<Field> year{};
  std::optional<Field> month{};
  std::optional<int> day{};
};

// So many units from the reference (in 3 days, 两小时后); negative before it.
struct OffsetRef {
  std::int64_t amount = 0;
  Unit unit = Unit::Day;
};

// An offset of whole days or more names a date ("in 3 days"); a shorter one names a moment
// ("in 2 hours").
inline bool is_day_or_longer(const OffsetRef& offset) {
  return offset.unit != Unit::Second && offset.unit != Unit::Minute && offset.unit != Unit::Hour;
}

using DateRef = std::variant<DayOffset, WeekdayRef, PeriodRef, CalendarRef, OffsetRef>;

struct ClockRef {
  enum class Half { Unknown, Am, Pm };
  int hour = 0;  // 24 is the midnight that ends the day
  int minute = 0;
  int second = 0;
  Grain grain = Grain::Hour;
  Half half = Half::Unknown;
  // Written so that it may be either half of the day ("at 3", 三点); the more likely
  // one is chosen when it is placed.
  bool twelve_hour = false;
};

struct Expression {
  std::optional<DateRef> date{};
  std::optional<DayPart> part{};
  std::optional<ClockRef> clock{};
};

// A range; an open one has one side only.
struct RangeRef {
  std::optional<Expression> from{};
  std::optional<Expression> to{};
};

using Parsed = std::variant<Expression, RangeRef>;

struct ParseResult {
  Parsed parsed;
  std::size_t end = 0;  // byte offset just after what was read
};

// True when the date names one day, so that a time of day or a part of the day can
// be placed on it.
bool names_a_day(const DateRef& date);

// The hour of the day (0 to 24) that the clock names in the given part of the day,
// or nothing when they do not fit (上午15点, 13pm).
std::optional<int> hour_in_day(const ClockRef& clock, std::optional<DayPart> part);

// Gives each side of a range what it leaves to the other: the end of "明天下午3点到5点"
// takes the start's day and afternoon, the start of "3pm to 5pm tomorrow" the end's
// day, the end of 下周一到周五 the start's week, the end of 3月1日到5日 the start's month.
void complete_range(RangeRef& range);

}  // namespace vorandel_temporal::extract
