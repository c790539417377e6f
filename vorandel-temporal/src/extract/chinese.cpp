/*
 * Reads Chinese date and time expressions, in simplified and traditional script, from a position
 * in a text and yields symbolic references rather than computed dates. Small readers consume
 * numbers, units and marks from a shared Scanner; larger ones combine them into dates, clocks and
 * then whole expressions or ranges. Where several readings are possible they compete in a Longest,
 * so a short reading such as 下周 does not hide 下周五. parse_at offers both the expression and the
 * range grammar at one position, while may_start_between judges from two neighbouring characters
 * whether a reading may begin there.
 */
#include "extract/chinese.h"

#include <algorithm>
#include <array>

#include "extract/longest.h"
#include "extract/numeric.h"

namespace vorandel_temporal::extract::chinese {
namespace {

using Anchor = WeekdayRef::Anchor;

// ---------------------------------------------------------------------------------------
// Phrase tables

constexpr Phrase<int> kDigits[] = {
    {"一", 1}, {"二", 2}, {"两", 2}, {"兩", 2}, {"三", 3}, {"四", 4},
    {"五", 5}, {"六", 6}, {"七", 7}, {"八", 8}, {"九", 9},
};

// Years are written digit by digit: 二〇二四年.
constexpr Phrase<int> kYearDigits[] = {
    {"〇", 0}, {"零", 0}, {"一", 1}, {"二", 2}, {"三", 3}, {"四", 4},
    {"五", 5}, {"六", 6}, {"七", 7}, {"八", 8}, {"九", 9},
};

constexpr Phrase<int> kRelativeDays[] = {
    {"今天", 0},   {"今日", 0},   {"明天", 1},  {"明日", 1},  {"后天", 2},  {"後天", 2},
    {"大后天", 3}, {"大後天", 3}, {"昨天", -1}, {"昨日", -1}, {"前天", -2}, {"大前天", -3},
};

// A word that fixes the day and the part of day at once, so 今晚 yields offset 0 together with
// Evening.
struct DayWithPart {
  int days;
  DayPart part;
};

constexpr Phrase<DayWithPart> kDaysWithPart[] = {
    {"今早", {0, DayPart::Morning}},  {"今晨", {0, DayPart::Morning}},
    {"今晚", {0, DayPart::Evening}},  {"今夜", {0, DayPart::Evening}},
    {"明早", {1, DayPart::Morning}},  {"明晨", {1, DayPart::Morning}},
    {"明晚", {1, DayPart::Evening}},  {"昨晚", {-1, DayPart::Evening}},
    {"昨夜", {-1, DayPart::Evening}},
};

// Before a week word: 下周五, 这个星期, 上上礼拜.
constexpr Phrase<int> kWeekShifts[] = {
    {"这", 0},    {"這", 0},    {"本", 0},    {"这个", 0},    {"這個", 0},    {"下", 1},
    {"下个", 1},  {"下個", 1},  {"下下", 2},  {"下下个", 2},  {"下下個", 2},  {"上", -1},
    {"上个", -1}, {"上個", -1}, {"上上", -2}, {"上上个", -2}, {"上上個", -2},
};

// In tables like this the true carries no meaning; callers only test whether a phrase was found.
constexpr Phrase<bool> kWeekWords[] = {
    {"周", true}, {"週", true}, {"星期", true}, {"礼拜", true}, {"禮拜", true}};

// Sunday is 0 and Saturday 6. A found Sunday is still a filled optional, so callers must test for
// presence and not for a nonzero value.
constexpr Phrase<int> kWeekdays[] = {{"一", 1}, {"二", 2}, {"三", 3}, {"四", 4},
                                     {"五", 5}, {"六", 6}, {"日", 0}, {"天", 0}};

constexpr Phrase<bool> kWeekends[] = {{"周末", true}, {"週末", true}};

// Whole phrases with the month word included, because 个月 without a shift belongs to the units of
// an offset such as 3个月后.
constexpr Phrase<int> kMonthShifts[] = {
    {"本月", 0},    {"这个月", 0},  {"這個月", 0}, {"这月", 0},      {"這月", 0},
    {"下个月", 1},  {"下個月", 1},  {"下月", 1},   {"下下个月", 2},  {"下下個月", 2},
    {"上个月", -1}, {"上個月", -1}, {"上月", -1},  {"上上个月", -2}, {"上上個月", -2},
};

constexpr Phrase<int> kYearShifts[] = {{"今年", 0}, {"明年", 1},  {"后年", 2},
                                       {"後年", 2}, {"去年", -1}, {"前年", -2}};

constexpr Phrase<int> kQuarterShifts[] = {
    {"本季度", 0},  {"这个季度", 0},  {"這個季度", 0},  {"这季度", 0},
    {"這季度", 0},  {"下季度", 1},    {"下个季度", 1},  {"下個季度", 1},
    {"上季度", -1}, {"上个季度", -1}, {"上個季度", -1},
};

constexpr Phrase<bool> kDayMarks[] = {{"日", true}, {"号", true}, {"號", true}};

constexpr Phrase<DayPart> kPartsOfDay[] = {
    {"凌晨", DayPart::SmallHours}, {"半夜", DayPart::SmallHours}, {"深夜", DayPart::SmallHours},
    {"早上", DayPart::Morning},    {"早晨", DayPart::Morning},    {"清晨", DayPart::Morning},
    {"上午", DayPart::Morning},    {"中午", DayPart::Noon},       {"午间", DayPart::Noon},
    {"午間", DayPart::Noon},       {"下午", DayPart::Afternoon},  {"午后", DayPart::Afternoon},
    {"午後", DayPart::Afternoon},  {"傍晚", DayPart::Evening},    {"晚上", DayPart::Evening},
    {"晚间", DayPart::Evening},    {"晚間", DayPart::Evening},    {"夜里", DayPart::Evening},
    {"夜裡", DayPart::Evening},    {"夜间", DayPart::Evening},    {"夜間", DayPart::Evening},
    {"夜晚", DayPart::Evening},
};

constexpr Phrase<bool> kHourMarks[] = {{"点", true}, {"點", true}};
constexpr Phrase<bool> kFormalHourMarks[] = {{"时", true}, {"時", true}};
constexpr Phrase<bool> kOClock[] = {{"钟", true}, {"鐘", true}};

// After the hour: 三点半, 三点一刻.
constexpr Phrase<int> kHourFractions[] = {{"半", 30}, {"一刻", 15}, {"三刻", 45}};

// Months are listed only with their measure word. 3个月后 is therefore an offset, while 3月后 reads 3月
// as March and leaves 后 to mark an open range.
constexpr Phrase<Unit> kUnits[] = {
    {"秒", Unit::Second},   {"秒钟", Unit::Second}, {"秒鐘", Unit::Second}, {"分钟", Unit::Minute},
    {"分鐘", Unit::Minute}, {"小时", Unit::Hour},   {"小時", Unit::Hour},   {"个小时", Unit::Hour},
    {"個小時", Unit::Hour}, {"钟头", Unit::Hour},   {"鐘頭", Unit::Hour},   {"个钟头", Unit::Hour},
    {"個鐘頭", Unit::Hour}, {"天", Unit::Day},      {"周", Unit::Week},     {"週", Unit::Week},
    {"星期", Unit::Week},   {"个星期", Unit::Week}, {"個星期", Unit::Week}, {"礼拜", Unit::Week},
    {"禮拜", Unit::Week},   {"个礼拜", Unit::Week}, {"個禮拜", Unit::Week}, {"个月", Unit::Month},
    {"個月", Unit::Month},  {"年", Unit::Year},
};

constexpr Phrase<bool> kHalfHours[] = {{"半小时", true},   {"半小時", true},   {"半个小时", true},
                                       {"半個小時", true}, {"半个钟头", true}, {"半個鐘頭", true}};

// The value is the sign that the amount of an offset is multiplied by.
constexpr Phrase<int> kOffsetDirections[] = {
    {"后", 1},   {"後", 1},  {"以后", 1},  {"以後", 1},  {"之后", 1},
    {"之後", 1}, {"前", -1}, {"以前", -1}, {"之前", -1},
};

constexpr Phrase<bool> kNow[] = {
    {"现在", true}, {"現在", true}, {"此刻", true}, {"此时", true}, {"此時", true}};

constexpr Phrase<bool> kRangeConnectors[] = {{"到", true}, {"至", true}, {"~", true}, {"～", true},
                                             {"-", true},  {"—", true},  {"－", true}};
constexpr Phrase<bool> kRangePrefixes[] = {{"从", true}, {"從", true}, {"自", true}};

// After an expression: true when it starts an open range (周五以后), false when it ends
// one (下午5点前).
constexpr Phrase<bool> kOpenRangeMarks[] = {
    {"之前", false}, {"以前", false}, {"前", false}, {"之后", true}, {"之後", true},
    {"以后", true},  {"以後", true},  {"后", true},  {"後", true},
};

// Before 一点 these make it "a little" (早一点, 快一点), not one o'clock.
constexpr std::array<char32_t, 10> kLittleBefore = {U'早', U'晚', U'快', U'慢', U'多',
                                                    U'少', U'好', U'差', U'有', U'些'};

constexpr std::array<char32_t, 13> kNumeralChars = {U'零', U'〇', U'一', U'二', U'两', U'兩', U'三',
                                                    U'四', U'五', U'六', U'七', U'八', U'九'};

// 十 is tested apart from the table, which holds only the zeros and the single digits.
bool is_numeral_char(char32_t c) {
  return c == U'十' ||
         std::find(kNumeralChars.begin(), kNumeralChars.end(), c) != kNumeralChars.end();
}

// ---------------------------------------------------------------------------------------
// Numbers

// 五, 十五, 二十, 二十一, 零五; below a hundred.
std::optional<int> eat_numeral(Scanner& s) {
  return attempt(s, [](Scanner& s) -> std::optional<int> {
    // A leading zero is remembered because it changes both what a missing digit means and whether
    // 十 may follow the digit.
    const bool zero = s.eat("零") || s.eat("〇");
    // With no digit in front, 十 counts as one ten: 十五 gives 10 + 5 = 15 and 十 alone gives 10.
    if (s.eat("十")) return 10 + s.eat_longest_literal(kDigits).value_or(0);
    auto digit = s.eat_longest_literal(kDigits);
    // 零 alone is the number 0, but without any zero or digit there is no number at all.
    if (!digit) return zero ? std::optional<int>(0) : std::nullopt;
    // 二十一 gives 2 * 10 + 1 = 21 and 二十 gives 20. After a zero the digit stands alone, so 零五 is 5
    // and a 十 behind it is not taken.
    if (!zero && s.eat("十")) return *digit * 10 + s.eat_longest_literal(kDigits).value_or(0);
    return digit;
  });
}

// max_digits limits ASCII figures only; a number in Chinese numerals stays below a hundred
// whatever limit is passed.
std::optional<int> eat_number(Scanner& s, int max_digits = 2) {
  if (auto digits = s.eat_digits(1, max_digits)) return digits;
  return eat_numeral(s);
}

// 2024, 二〇二四
std::optional<int> eat_year_number(Scanner& s) {
  // Exactly four figures are asked for, so a two-digit year is not read as a year.
  if (auto digits = s.eat_digits(4, 4)) return digits;
  return attempt(s, [](Scanner& s) -> std::optional<int> {
    int year = 0;
    // All four digits must be present: 二〇二四 builds up 2, 20, 202, 2024, and a missing one drops
    // the whole reading.
    for (int i = 0; i < 4; ++i) {
      auto digit = s.eat_longest_literal(kYearDigits);
      if (!digit) return std::nullopt;
      year = year * 10 + *digit;
    }
    return year;
  });
}

// A number up to `largest` followed by one of the marks.
template <std::size_t N>
std::optional<int> eat_marked_number(Scanner& s, const Phrase<bool> (&marks)[N], int largest) {
  // Number and mark stand or fall together, since a number without its mark could be an hour, a
  // minute or an amount.
  return attempt(s, [&](Scanner& s) -> std::optional<int> {
    auto number = eat_number(s);
    if (!number || *number > largest || !s.eat_longest_literal(marks)) return std::nullopt;
    return number;
  });
}

bool starts_with_zero(char32_t c) { return c == U'零' || c == U'〇' || c == U'0'; }

// ---------------------------------------------------------------------------------------
// Offsets

std::optional<OffsetRef> eat_offset(Scanner& s) {
  // An offset is an amount followed by a direction. The amount is settled first, and without a
  // direction nothing is returned, so 三天 as a plain duration is not an offset.
  Longest<OffsetRef> amounts(s);
  amounts.attempt([](Scanner& s) -> std::optional<OffsetRef> {
    // Amounts may have up to six ASCII figures instead of the usual two, which lets 100天后 through.
    auto count = eat_number(s, 6);
    auto unit = count ? s.eat_longest_literal(kUnits) : std::nullopt;
    if (!unit) return std::nullopt;
    return OffsetRef{*count, *unit};
  });
  amounts.attempt([](Scanner& s) -> std::optional<OffsetRef> {
    if (!s.eat_longest_literal(kHalfHours)) return std::nullopt;
    // Half an hour is kept as 30 minutes because the amount is a whole number.
    return OffsetRef{30, Unit::Minute};
  });
  auto amount = amounts.take();
  auto direction = amount ? s.eat_longest_literal(kOffsetDirections) : std::nullopt;
  if (!direction) return std::nullopt;
  // 三天前 becomes 3 * -1 = -3 days.
  amount->amount *= *direction;
  return amount;
}

// ---------------------------------------------------------------------------------------
// Days and periods

void eat_de(Scanner& s) { s.eat("的"); }

// 下周五, 星期天, 这个礼拜三
std::optional<Expression> eat_weekday(Scanner& s) {
  // The shift is optional, but its presence decides the anchor below: 周五 is the upcoming Friday,
  // whereas 这周五 is Friday in the week with shift 0.
  auto shift = s.eat_longest_literal(kWeekShifts);
  auto weekday =
      s.eat_longest_literal(kWeekWords) ? s.eat_longest_literal(kWeekdays) : std::nullopt;
  // 下周 without a weekday ends here and is left to eat_week.
  if (!weekday) return std::nullopt;
  if (!shift) return Expression{WeekdayRef{*weekday, Anchor::Upcoming, 0}};
  return Expression{WeekdayRef{*weekday, Anchor::InWeek, *shift}};
}

// 下周, 这个星期, 下周末, 周末
std::optional<Expression> eat_week(Scanner& s) {
  Longest<Expression> weeks(s);
  weeks.attempt([](Scanner& s) -> std::optional<Expression> {
    auto shift = s.eat_longest_literal(kWeekShifts);
    // A week word needs a shift to be a period, so a lone 周 or 星期 is not taken for the current
    // week.
    if (!shift || !s.eat_longest_literal(kWeekWords)) return std::nullopt;
    return Expression{PeriodRef{PeriodRef::Length::Week, *shift}};
  });
  weeks.attempt([](Scanner& s) -> std::optional<Expression> {
    auto shift = s.eat_longest_literal(kWeekShifts);
    if (!s.eat_longest_literal(kWeekends)) return std::nullopt;
    // A weekend is represented by its Saturday, weekday 6. Without a shift it is the one of the
    // current week; 下周末 uses shift 1.
    return Expression{WeekdayRef{6, Anchor::InWeek, shift.value_or(0)}};
  });
  return weeks.take();
}

// The limit is 31 whatever the month, as the month may not be known at this point.
std::optional<int> eat_day_of_month(Scanner& s) { return eat_marked_number(s, kDayMarks, 31); }

// 3月, 三月份
std::optional<int> eat_month_number(Scanner& s) {
  return attempt(s, [](Scanner& s) -> std::optional<int> {
    auto month = eat_number(s);
    // The range is checked before the month word is consumed, so 13月 is refused. 份 after it is
    // optional and adds nothing.
    if (!month || *month < 1 || *month > 12 || !s.eat("月")) return std::nullopt;
    s.eat("份");
    return month;
  });
}

// What may follow a year: 三月, 3月15日.
CalendarRef with_month_and_day(Scanner& s, CalendarRef date) {
  const std::size_t start = s.pos();
  eat_de(s);
  auto month = eat_month_number(s);
  if (!month) {
    // Gives back a 的 that led to no month, so that 今年的 ends after 今年 and the match covers no stray
    // character.
    s.reset(start);
    return date;
  }
  // The flag of a field is false for a number as written and true for a shift from the reference:
  // 明年三月 holds year {1, true} and month {3, false}.
  date.month = CalendarRef::Field{*month, false};
  // A day is looked for only after a month, so a year directly followed by a day keeps just the
  // year.
  if (auto day = eat_day_of_month(s)) date.day = day;
  return date;
}

// What may follow a month: 15日, 的5号.
CalendarRef with_day(Scanner& s, CalendarRef date) {
  const std::size_t start = s.pos();
  eat_de(s);
  if (auto day = eat_day_of_month(s)) {
    date.day = day;
  } else {
    // As after a year, a 的 that introduces no day is returned to the text.
    s.reset(start);
  }
  return date;
}

// 2024年3月15日, 明年三月, 下个月5号, 3月15号, 15号, 今年
std::optional<CalendarRef> eat_calendar(Scanner& s) {
  // The alternatives differ in the coarsest field they begin with. Fields above it stay empty for
  // the resolver to fill: 15号 sets only the day, 3月15号 the month and the day.
  Longest<CalendarRef> dates(s);
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    auto year = eat_year_number(s);
    if (!year || !s.eat("年")) return std::nullopt;
    return with_month_and_day(s, CalendarRef{CalendarRef::Field{*year, false}});
  });
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    auto shift = s.eat_longest_literal(kYearShifts);
    if (!shift) return std::nullopt;
    return with_month_and_day(s, CalendarRef{CalendarRef::Field{*shift, true}});
  });
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    auto shift = s.eat_longest_literal(kMonthShifts);
    if (!shift) return std::nullopt;
    return with_day(s, CalendarRef{std::nullopt, CalendarRef::Field{*shift, true}});
  });
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    auto month = eat_month_number(s);
    if (!month) return std::nullopt;
    return with_day(s, CalendarRef{std::nullopt, CalendarRef::Field{*month, false}});
  });
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    auto day = eat_day_of_month(s);
    if (!day) return std::nullopt;
    return CalendarRef{std::nullopt, std::nullopt, *day};
  });
  return dates.take();
}

std::optional<Expression> eat_date(Scanner& s) {
  // Gathers the readings that can stand as a date, including periods such as 下周 or 本季度. Callers
  // that want to attach a time must still check that the result names a day.
  Longest<Expression> dates(s);
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto days = s.eat_longest_literal(kRelativeDays);
    if (!days) return std::nullopt;
    return Expression{DayOffset{*days}};
  });
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto day = s.eat_longest_literal(kDaysWithPart);
    if (!day) return std::nullopt;
    // The part of day goes into the expression here, which later makes eat_date_then_time insist
    // on a clock after it.
    return Expression{DayOffset{day->days}, day->part};
  });
  dates.attempt(eat_weekday);
  dates.attempt(eat_week);
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto shift = s.eat_longest_literal(kQuarterShifts);
    if (!shift) return std::nullopt;
    return Expression{PeriodRef{PeriodRef::Length::Quarter, *shift}};
  });
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto date = eat_calendar(s);
    if (!date) return std::nullopt;
    return Expression{*date};
  });
  dates.attempt(eat_iso_datetime);
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto offset = eat_offset(s);
    // Shorter offsets such as 3小时后 are refused here and picked up by eat_expression, so they are
    // not treated as a date to which a time can be added.
    if (!offset || !is_day_or_longer(*offset)) return std::nullopt;
    return Expression{*offset};
  });
  return dates.take();
}

// ---------------------------------------------------------------------------------------
// Times of day

// Minutes after the hour mark: 三点二十, 3点05分, 三点零五.
std::optional<ClockRef> with_minutes(Scanner& s, ClockRef clock) {
  // Taken before the number is consumed, because 05 and 5 give the same value and only the first
  // character tells them apart. 三点零五 passes as 3:05; 三点五 does not.
  const char32_t first = s.peek();
  auto minute = eat_number(s);
  if (!minute || *minute > 59) return std::nullopt;
  // Without 分, a single figure (三点五) could as well be a fraction: only 二十 or 05.
  if (!s.eat("分") && *minute < 10 && !starts_with_zero(first)) return std::nullopt;
  clock.minute = *minute;
  clock.grain = Grain::Minute;
  // Seconds count only with 秒 behind them. Otherwise the scanner returns here, so a number that
  // follows the minutes for another reason is not swallowed.
  const std::size_t before_seconds = s.pos();
  auto second = eat_number(s);
  if (second && *second <= 59 && s.eat("秒")) {
    clock.second = *second;
    clock.grain = Grain::Second;
  } else {
    s.reset(before_seconds);
  }
  return clock;
}

// The hour is flagged as twelve-hour only from 1 to 12 and without padding: 3点 is flagged, while
// 03点, 15点 and 0点 are not. Callers detect padding from an ASCII 0, so a leading 零 does not count
// as such.
ClockRef hour_clock(int hour, bool padded) {
  ClockRef clock{hour, 0, 0, Grain::Hour};
  clock.twelve_hour = hour >= 1 && hour <= 12 && !padded;
  return clock;
}

// 一点 on its own right after 早, 快, 有 … means "a little"; so does 一点点.
bool means_a_little(const Scanner& s, std::size_t hour_start, std::size_t after_mark) {
  // Compares the exact characters, so 1点 and 一點 are taken as hours. The scanner must stand right
  // behind the mark, since the last test peeks at the character that follows.
  if (s.text().substr(hour_start, after_mark - hour_start) != "一点") return false;
  const char32_t before = char_before(s.text(), hour_start);
  return std::find(kLittleBefore.begin(), kLittleBefore.end(), before) != kLittleBefore.end() ||
         s.peek() == U'点' || s.peek() == U'儿';
}

// 三点, 3点半, 十点一刻, 下午三点二十分, 15点30分10秒, 三点钟, 八点整
std::optional<ClockRef> eat_hour_and_mark(Scanner& s) {
  const std::size_t hour_start = s.pos();
  // Both this and the start position must be recorded before the number moves the scanner.
  const bool padded = s.peek() == U'0';
  auto hour = eat_number(s);
  if (!hour || *hour > 24 || !s.eat_longest_literal(kHourMarks)) return std::nullopt;
  // Saved before 钟 is tried, so that the text compared by means_a_little ends with the hour mark.
  const std::size_t after_mark = s.pos();
  ClockRef clock = hour_clock(*hour, padded);
  const bool oclock = s.eat_longest_literal(kOClock).has_value();

  // The tails start from the same place and the longest wins: for 三点半 the bare hour stops after 点,
  // and the fraction goes further and gives 3:30.
  Longest<ClockRef> tails(s);
  tails.attempt([&](Scanner& s) -> std::optional<ClockRef> {
    // Only the bare hour is refused as "a little". 早一点半 can still be read as 1:30 through the
    // fraction, and 一点钟 is an hour because of 钟.
    if (!oclock && means_a_little(s, hour_start, after_mark)) return std::nullopt;
    s.eat("整");
    return clock;
  });
  tails.attempt([&](Scanner& s) -> std::optional<ClockRef> {
    auto minutes = s.eat_longest_literal(kHourFractions);
    if (!minutes) return std::nullopt;
    // Works on a copy, because the other tails use the same captured clock.
    ClockRef with_fraction = clock;
    with_fraction.minute = *minutes;
    with_fraction.grain = Grain::Minute;
    return with_fraction;
  });
  tails.attempt([&](Scanner& s) { return with_minutes(s, clock); });
  return tails.take();
}

// 15时30分, 9时; the formal mark needs minutes after a numeral (一时 is "a moment").
std::optional<ClockRef> eat_formal_clock(Scanner& s) {
  // Remembers whether the hour is written in figures, which decides below if it may stand without
  // minutes: 9时 may, 九时 needs something like 三十分.
  const bool ascii = is_ascii_digit(s.peek());
  const bool padded = s.peek() == U'0';
  auto hour = eat_number(s);
  if (!hour || *hour > 24 || !s.eat_longest_literal(kFormalHourMarks)) return std::nullopt;
  const ClockRef clock = hour_clock(*hour, padded);
  Longest<ClockRef> tails(s);
  if (ascii) tails.attempt([&](Scanner&) -> std::optional<ClockRef> { return clock; });
  tails.attempt([&](Scanner& s) -> std::optional<ClockRef> {
    auto minute = eat_number(s);
    if (!minute || *minute > 59 || !s.eat("分")) return std::nullopt;
    ClockRef with_minute = clock;
    with_minute.minute = *minute;
    with_minute.grain = Grain::Minute;
    return with_minute;
  });
  return tails.take();
}

std::optional<ClockRef> eat_clock(Scanner& s) {
  Longest<ClockRef> clocks(s);
  clocks.attempt(eat_hour_and_mark);
  clocks.attempt(eat_formal_clock);
  clocks.attempt(eat_numeric_clock);
  clocks.attempt([](Scanner& s) -> std::optional<ClockRef> {
    if (s.eat("正午")) return ClockRef{12, 0, 0, Grain::Hour};
    // Midnight is stored as hour 24 rather than 0; the hour limits of the other clock readers
    // admit 24 as well.
    if (s.eat("午夜")) return ClockRef{24, 0, 0, Grain::Hour};
    return std::nullopt;
  });
  return clocks.take();
}

// 下午三点, 晚上, 三点
std::optional<Expression> eat_part_and_clock(Scanner& s, bool clock_required) {
  auto part = s.eat_longest_literal(kPartsOfDay);
  if (part) s.eat_spaces();
  // Wrapped in attempt so that a failed clock leaves the part of day usable by itself, as in 晚上.
  auto clock = attempt(s, eat_clock);
  // A clock may be required by the caller; otherwise either piece is enough, but not neither.
  if (!clock && (clock_required || !part)) return std::nullopt;
  return Expression{std::nullopt, part, clock};
}

// 明天下午3点, 下周五晚上, 3月15日的上午10点, 今晚8点
std::optional<Expression> eat_date_then_time(Scanner& s) {
  auto date = eat_date(s);
  // Periods and other dates that do not name a day cannot take a time, so such a text falls back
  // to the plain date reading.
  if (!date || !date->date || !names_a_day(*date->date)) return std::nullopt;
  s.eat_spaces();
  eat_de(s);
  // If the date word already gave a part of day, as 今晚 does, a clock is required: 今晚8点 is accepted
  // here, while 今晚 alone comes from eat_date.
  auto time = eat_part_and_clock(s, date->part.has_value());
  if (!time) return std::nullopt;
  // A part of day spoken with the time replaces the one from the date word; without one, the
  // Evening of 今晚8点 is kept.
  if (time->part) date->part = time->part;
  date->clock = time->clock;
  return date;
}

std::optional<Expression> eat_expression(Scanner& s) {
  Longest<Expression> expressions(s);
  // This reading fails when no time follows, which is why eat_date also competes on its own. For
  // 明天下午3点 both succeed and the longer one is kept.
  expressions.attempt(eat_date_then_time);
  expressions.attempt(eat_date);
  expressions.attempt([](Scanner& s) { return eat_part_and_clock(s, false); });
  expressions.attempt([](Scanner& s) -> std::optional<Expression> {
    if (!s.eat_longest_literal(kNow)) return std::nullopt;
    // Now is an offset of zero seconds, which also subjects it to the rules for offsets in
    // eat_range.
    return Expression{OffsetRef{0, Unit::Second}};
  });
  expressions.attempt([](Scanner& s) -> std::optional<Expression> {
    auto offset = eat_offset(s);
    if (!offset || is_day_or_longer(*offset)) return std::nullopt;
    return Expression{*offset};
  });
  return expressions.take();
}

// ---------------------------------------------------------------------------------------
// Ranges

// A start that is a number alone (the 3 of 3到5点, 下午3到5点), a time only because the
// end is one.
std::optional<Expression> eat_bare_start(Scanner& s) {
  // The result is provisional: a bare number becomes an hour here, and eat_closed_range must
  // confirm it by finding a clock at the end.
  auto part = s.eat_longest_literal(kPartsOfDay);
  const bool padded = s.peek() == U'0';
  auto hour = eat_number(s);
  if (!hour || *hour > 24) return std::nullopt;
  return Expression{std::nullopt, part, hour_clock(*hour, padded)};
}

// Spaces around the connector belong to it, but if no connector follows they are given back and
// the scanner stays where it was.
bool eat_connector(Scanner& s) {
  const std::size_t start = s.pos();
  s.eat_spaces();
  if (s.eat_longest_literal(kRangeConnectors)) {
    s.eat_spaces();
    return true;
  }
  s.reset(start);
  return false;
}

// Shared by both kinds of closed range; start reads the first end, and the second is always a full
// expression. The prefix is optional and is not recorded.
template <class Start>
std::optional<RangeRef> eat_closed_range(Scanner& s, Start start, bool bare_start) {
  s.eat_longest_literal(kRangePrefixes);
  auto from = start(s);
  if (!from || !eat_connector(s)) return std::nullopt;
  auto to = eat_expression(s);
  // After a bare number the end must have a clock. 3到5点 passes, but 3到5天后 is refused because its
  // end is an offset in days and the 3 was never an hour.
  if (!to || (bare_start && !to->clock)) return std::nullopt;
  return RangeRef{*from, *to};
}

std::optional<RangeRef> eat_range(Scanner& s) {
  Longest<RangeRef> ranges(s);
  ranges.attempt([](Scanner& s) -> std::optional<RangeRef> {
    auto expression = eat_expression(s);
    // Offsets cannot bound an open range, and that includes 现在, which is stored as a zero offset.
    if (!expression || (expression->date && std::holds_alternative<OffsetRef>(*expression->date))) {
      return std::nullopt;
    }
    auto starts = s.eat_longest_literal(kOpenRangeMarks);
    if (!starts) return std::nullopt;
    // The optional says whether a mark was found, the value inside which side is bounded: 周五以后
    // sets the start, 下午5点前 the end.
    return *starts ? RangeRef{*expression, std::nullopt} : RangeRef{std::nullopt, *expression};
  });
  ranges.attempt([](Scanner& s) { return eat_closed_range(s, eat_expression, false); });
  ranges.attempt([](Scanner& s) { return eat_closed_range(s, eat_bare_start, true); });
  return ranges.take();
}

}  // namespace

// Keeps a match from beginning inside a number or a word. The 五 of 十五日 may not start one, as that
// would read the 5th instead of the 15th; nor may a figure directly after an ASCII letter or
// figure. Latin letters start no expression in this grammar.
bool may_start_between(char32_t before, char32_t current) {
  if (is_ascii_digit(current)) return !is_ascii_alnum(before);
  if ((current >= 'a' && current <= 'z') || (current >= 'A' && current <= 'Z')) return false;
  if (is_numeral_char(current)) return !is_numeral_char(before) && !is_ascii_digit(before);
  return true;
}

std::optional<ParseResult> parse_at(std::string_view text, std::size_t pos) {
  return parse_longest(text, pos, eat_expression, eat_range);
}

}  // namespace vorandel_temporal::extract::chinese
