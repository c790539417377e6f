/*
 * Reads an English date, time or range from one position of a text into the relative records of
 * expression.h, without consulting a calendar. parse_at hands two readers to parse_longest:
 * eat_expression for a single expression, and eat_range, which calls eat_expression for its ends.
 * Beneath them, small readers move one shared Scanner through the phrase tables; a reader that
 * fails may already have moved it, so alternatives are tried through attempt or Longest. Longest
 * also lets rival readings of the same words compete. A number alone is passed up with a flag
 * until a neighbouring word shows that it is a time.
 */
#include "extract/english.h"

#include "extract/longest.h"
#include "extract/numeric.h"

namespace vorandel_temporal::extract::english {
namespace {

using Half = ClockRef::Half;
using Anchor = WeekdayRef::Anchor;

// ---------------------------------------------------------------------------------------
// Phrase tables

constexpr Phrase<int> kRelativeDays[] = {
    {"today", 0},
    {"tomorrow", 1},
    {"yesterday", -1},
    {"the day after tomorrow", 2},
    {"day after tomorrow", 2},
    {"the day before yesterday", -2},
    {"day before yesterday", -2},
};

// For phrases that name the day and its part at once; days counts from the reference day, so "last
// night" is -1 with Evening, the evening of yesterday.
struct DayWithPart {
  int days;
  DayPart part;
};

constexpr Phrase<DayWithPart> kDaysWithPart[] = {
    {"tonight", {0, DayPart::Evening}},          {"this morning", {0, DayPart::Morning}},
    {"this afternoon", {0, DayPart::Afternoon}}, {"this evening", {0, DayPart::Evening}},
    {"last night", {-1, DayPart::Evening}},
};

// After a day: "tomorrow morning", "friday night".
constexpr Phrase<DayPart> kPartsOfDay[] = {
    {"morning", DayPart::Morning},
    {"afternoon", DayPart::Afternoon},
    {"evening", DayPart::Evening},
    {"night", DayPart::Evening},
};

// After a time of day: "7 in the evening".
constexpr Phrase<DayPart> kPartSuffixes[] = {
    {"in the morning", DayPart::Morning},
    {"in the afternoon", DayPart::Afternoon},
    {"in the evening", DayPart::Evening},
    {"at night", DayPart::Evening},
};

constexpr Phrase<int> kWeekdays[] = {
    {"sunday", 0},   {"monday", 1}, {"tuesday", 2},  {"wednesday", 3},
    {"thursday", 4}, {"friday", 5}, {"saturday", 6},
};

// Short names are common words too ("sat", "wed"): read only after "on" or a modifier.
constexpr Phrase<int> kShortWeekdays[] = {
    {"sun", 0}, {"mon", 1},  {"tue", 2},   {"tues", 2}, {"wed", 3},
    {"thu", 4}, {"thur", 4}, {"thurs", 4}, {"fri", 5},  {"sat", 6},
};

// "this Friday" is the next Friday from today on, "next Friday" the Friday of next week,
// "last Friday" the last one before today.
constexpr Phrase<WeekdayRef> kWeekdayModifiers[] = {
    {"this", {0, Anchor::Upcoming, 0}},        {"coming", {0, Anchor::Upcoming, 0}},
    {"this coming", {0, Anchor::Upcoming, 0}}, {"next", {0, Anchor::InWeek, 1}},
    {"last", {0, Anchor::Previous, 0}},
};

// After a weekday: "friday next week", "monday of last week".
constexpr Phrase<int> kWeekSuffixes[] = {
    {"this week", 0},    {"next week", 1},    {"last week", -1},
    {"of this week", 0}, {"of next week", 1}, {"of last week", -1},
};

constexpr Phrase<int> kPeriodShifts[] = {{"this", 0}, {"next", 1}, {"last", -1}, {"previous", -1}};

// Kept apart from PeriodRef::Length because only week and quarter end up as a PeriodRef;
// eat_period turns a weekend into a weekday and a month or year into a calendar field.
enum class Period { Week, Weekend, Month, Quarter, Year };

constexpr Phrase<Period> kPeriods[] = {
    {"week", Period::Week},       {"weekend", Period::Weekend}, {"month", Period::Month},
    {"quarter", Period::Quarter}, {"year", Period::Year},
};

constexpr Phrase<int> kMonths[] = {
    {"january", 1},   {"february", 2}, {"march", 3},     {"april", 4},
    {"may", 5},       {"june", 6},     {"july", 7},      {"august", 8},
    {"september", 9}, {"october", 10}, {"november", 11}, {"december", 12},
};

// With a day or a year only, as "may" and "march" are words too.
constexpr Phrase<int> kShortMonths[] = {
    {"jan", 1}, {"feb", 2}, {"mar", 3},  {"apr", 4},  {"jun", 6},  {"jul", 7},
    {"aug", 8}, {"sep", 9}, {"sept", 9}, {"oct", 10}, {"nov", 11}, {"dec", 12},
};

constexpr Phrase<Unit> kUnits[] = {
    {"second", Unit::Second}, {"seconds", Unit::Second}, {"sec", Unit::Second},
    {"secs", Unit::Second},   {"minute", Unit::Minute},  {"minutes", Unit::Minute},
    {"min", Unit::Minute},    {"mins", Unit::Minute},    {"hour", Unit::Hour},
    {"hours", Unit::Hour},    {"hr", Unit::Hour},        {"hrs", Unit::Hour},
    {"day", Unit::Day},       {"days", Unit::Day},       {"week", Unit::Week},
    {"weeks", Unit::Week},    {"month", Unit::Month},    {"months", Unit::Month},
    {"year", Unit::Year},     {"years", Unit::Year},
};

// After an amount: "3 days ago", "two weeks from now".
constexpr Phrase<int> kOffsetDirections[] = {
    {"ago", -1}, {"later", 1}, {"from now", 1}, {"from today", 1}};

// Readers narrow this table themselves: eat_hour takes one to twelve and the ones after a ten take
// one to nine, while eat_count also lets zero through.
constexpr Phrase<int> kSmallNumbers[] = {
    {"zero", 0},     {"one", 1},      {"two", 2},        {"three", 3},     {"four", 4},
    {"five", 5},     {"six", 6},      {"seven", 7},      {"eight", 8},     {"nine", 9},
    {"ten", 10},     {"eleven", 11},  {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14},
    {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19},
};

constexpr Phrase<int> kTens[] = {
    {"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
    {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90},
};

constexpr Phrase<Half> kHalves[] = {
    {"am", Half::Am}, {"a.m.", Half::Am}, {"a.m", Half::Am},
    {"pm", Half::Pm}, {"p.m.", Half::Pm}, {"p.m", Half::Pm},
};

struct Minutes {
  int minute;
  int hour_shift;  // "quarter to 4" is 3:45
};

constexpr Phrase<Minutes> kClockFractions[] = {
    {"half past", {30, 0}},   {"quarter past", {15, 0}},  {"a quarter past", {15, 0}},
    {"quarter to", {45, -1}}, {"a quarter to", {45, -1}},
};

constexpr std::string_view kOrdinalSuffixes[] = {"st", "nd", "rd", "th"};

// Between the two ends of a range; the words need white space around them.
constexpr Phrase<bool> kRangeWords[] = {{"to", true},  {"until", true},   {"till", true},
                                        {"til", true}, {"through", true}, {"thru", true}};
// The value true is only a filler, since eat_range_connector asks just whether something matched.
// These are matched as literals, not as words, so "3-5pm" needs no space around the sign.
constexpr Phrase<bool> kRangeSymbols[] = {{"-", true}, {"\u2013", true}, {"\u2014", true}};

// Open ranges: true when the expression starts the range, false when it ends it.
constexpr Phrase<bool> kOpenRangeWords[] = {
    {"before", false}, {"until", false}, {"till", false}, {"til", false},
    {"by", false},     {"after", true},  {"since", true},
};

// ---------------------------------------------------------------------------------------
// Numbers

std::optional<int> eat_number_word(Scanner& s) {
  // Tens come first, with optional ones: "twenty-five" is 20 + 5. In "twenty minutes" no number
  // follows the space, so the attempt fails, the result is 20 and the space is left for the
  // caller.
  if (auto tens = s.eat_longest_word(kTens)) {
    auto ones = attempt(s, [](Scanner& s) -> std::optional<int> {
      if (!s.eat("-") && !s.eat(" ")) return std::nullopt;
      auto ones = s.eat_longest_word(kSmallNumbers);
      // Rules out "twenty zero" and "twenty twelve", which the table alone would let through as 20
      // and 32.
      if (!ones || *ones < 1 || *ones > 9) return std::nullopt;
      return ones;
    });
    return *tens + ones.value_or(0);
  }
  return s.eat_longest_word(kSmallNumbers);
}

// Six digits at most, so the later change of sign cannot overflow the 64-bit amount. "a" and "an"
// count as one: "a week" is 1.
std::optional<std::int64_t> eat_count(Scanner& s) {
  if (auto digits = s.eat_digits(1, 6)) return *digits;
  if (auto word = eat_number_word(s)) return *word;
  if (s.eat_word("a") || s.eat_word("an")) return 1;
  return std::nullopt;
}

// An hour as digits (checked by the caller) or a word from one to twelve.
std::optional<int> eat_hour(Scanner& s) {
  if (auto digits = s.eat_digits(1, 2)) return *digits;
  return attempt(s, [](Scanner& s) -> std::optional<int> {
    auto word = s.eat_longest_word(kSmallNumbers);
    if (!word || *word < 1 || *word > 12) return std::nullopt;
    return word;
  });
}

// Wants white space and four digits after an optional comma. On failure the attempt gives the
// comma and the space back: in "March 15, 3pm" eat_date_then_time still needs them to reach the
// time.
std::optional<int> eat_year(Scanner& s) {
  return attempt(s, [](Scanner& s) -> std::optional<int> {
    s.eat(",");
    if (!s.eat_spaces()) return std::nullopt;
    return s.eat_digits(4, 4);
  });
}

// 15, 15th, 1st
std::optional<int> eat_day_of_month(Scanner& s, bool suffix_required) {
  return attempt(s, [&](Scanner& s) -> std::optional<int> {
    auto day = s.eat_digits(1, 2);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    bool suffix = false;
    for (std::string_view ordinal : kOrdinalSuffixes) {
      if (s.eat_word(ordinal)) {
        suffix = true;
        break;
      }
    }
    // With suffix_required set, "15" fails and "15th" passes; eat_day_after_on asks for this
    // because no month is there to show that a date is meant.
    if (suffix_required && !suffix) return std::nullopt;
    return day;
  });
}

std::optional<int> eat_month_name(Scanner& s) {
  if (auto month = s.eat_longest_word(kMonths)) return month;
  if (auto month = s.eat_longest_word(kShortMonths)) {
    s.eat(".");
    return month;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Offsets

// "3 days", "an hour", "half an hour"
std::optional<OffsetRef> eat_amount(Scanner& s) {
  Longest<OffsetRef> amounts(s);
  amounts.attempt([](Scanner& s) -> std::optional<OffsetRef> {
    auto count = eat_count(s);
    if (!count || !s.eat_spaces()) return std::nullopt;
    auto unit = s.eat_longest_word(kUnits);
    if (!unit) return std::nullopt;
    return OffsetRef{*count, *unit};
  });
  amounts.attempt([](Scanner& s) -> std::optional<OffsetRef> {
    if (!eat_word_and_space(s, "half")) return std::nullopt;
    eat_word_and_space(s, "an");
    if (!s.eat_word("hour")) return std::nullopt;
    // The amount in OffsetRef is a whole number, so half an hour has to be written as 30 minutes.
    // "an" is optional, which admits "half hour".
    return OffsetRef{30, Unit::Minute};
  });
  return amounts.take();
}

// "in 3 days", "2 hours ago", "a week from now"
std::optional<OffsetRef> eat_offset(Scanner& s) {
  Longest<OffsetRef> offsets(s);
  offsets.attempt([](Scanner& s) -> std::optional<OffsetRef> {
    if (!eat_word_and_space(s, "in")) return std::nullopt;
    return eat_amount(s);
  });
  offsets.attempt([](Scanner& s) -> std::optional<OffsetRef> {
    auto amount = eat_amount(s);
    auto direction = amount ? eat_spaced_word(s, kOffsetDirections) : std::nullopt;
    if (!direction) return std::nullopt;
    amount->amount *= *direction;
    return amount;
  });
  return offsets.take();
}

// ---------------------------------------------------------------------------------------
// Days and periods

// A part of the day right after a day: "tomorrow morning".
Expression with_part_of_day(Scanner& s, Expression expression) {
  if (auto part = eat_spaced_word(s, kPartsOfDay)) expression.part = part;
  return expression;
}

// "March 15", "Mar. 15th, 2024", "15 March", "the 15th of March 2024"
std::optional<CalendarRef> eat_month_and_day(Scanner& s) {
  // Both orders are tried from the same place. Month and day are marked as written out (relative
  // false); the year stays empty unless one follows, which CalendarRef takes as the next such
  // date.
  Longest<CalendarRef> dates(s);
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    auto month = eat_month_name(s);
    auto day = month && s.eat_spaces() ? eat_day_of_month(s, false) : std::nullopt;
    if (!day) return std::nullopt;
    CalendarRef date{std::nullopt, CalendarRef::Field{*month, false}, *day};
    if (auto year = eat_year(s)) date.year = CalendarRef::Field{*year, false};
    return date;
  });
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    eat_word_and_space(s, "the");
    auto day = eat_day_of_month(s, false);
    if (!day || !s.eat_spaces()) return std::nullopt;
    eat_word_and_space(s, "of");
    auto month = eat_month_name(s);
    if (!month) return std::nullopt;
    CalendarRef date{std::nullopt, CalendarRef::Field{*month, false}, *day};
    if (auto year = eat_year(s)) date.year = CalendarRef::Field{*year, false};
    return date;
  });
  return dates.take();
}

// "on the 15th" (a day of this month, or of the next once it has passed), "on 3/15".
std::optional<CalendarRef> eat_day_after_on(Scanner& s) {
  if (!eat_word_and_space(s, "on")) return std::nullopt;
  Longest<CalendarRef> dates(s);
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    if (!eat_word_and_space(s, "the")) return std::nullopt;
    auto day = eat_day_of_month(s, true);
    if (!day) return std::nullopt;
    return CalendarRef{std::nullopt, std::nullopt, *day};
  });
  dates.attempt([](Scanner& s) -> std::optional<CalendarRef> {
    auto month = s.eat_digits(1, 2);
    auto day = month && s.eat("/") ? s.eat_digits(1, 2) : std::nullopt;
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    return CalendarRef{std::nullopt, CalendarRef::Field{*month, false}, *day};
  });
  return dates.take();
}

// 3/15/2024, month first.
std::optional<CalendarRef> eat_slash_date(Scanner& s) {
  auto month = s.eat_digits(1, 2);
  auto day = month && s.eat("/") ? s.eat_digits(1, 2) : std::nullopt;
  auto year = day && s.eat("/") ? s.eat_digits(4, 4) : std::nullopt;
  // The year is set only when month, day and both slashes were read, so testing it first makes the
  // other dereferences valid. 15/3/2024 fails, as there is no month 15.
  if (!year || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return CalendarRef{CalendarRef::Field{*year, false}, CalendarRef::Field{*month, false}, *day};
}

// "friday", "on Friday", "next fri", "Monday of next week", "Friday, March 15"
std::optional<Expression> eat_weekday(Scanner& s) {
  const bool on = eat_word_and_space(s, "on");
  // The modifier brings its anchor and week shift from the table entry; the weekday 0 in that
  // entry is only a placeholder until the name is read below. A name without a modifier keeps the
  // WeekdayRef defaults, the next such day from today on.
  std::optional<WeekdayRef> ref = attempt(s, [](Scanner& s) -> std::optional<WeekdayRef> {
    auto modifier = s.eat_longest_word(kWeekdayModifiers);
    if (!modifier || !s.eat_spaces()) return std::nullopt;
    return modifier;
  });
  const bool modified = ref.has_value();
  if (!ref) ref = WeekdayRef{};

  auto weekday = s.eat_longest_word(kWeekdays);
  if (!weekday && (on || modified)) {
    weekday = s.eat_longest_word(kShortWeekdays);
    if (weekday) s.eat(".");
  }
  if (!weekday) return std::nullopt;
  ref->weekday = *weekday;

  Longest<Expression> readings(s);
  // Takes nothing more and so always succeeds; the longer readings below win when more words fit.
  readings.attempt([&](Scanner&) -> std::optional<Expression> { return Expression{*ref}; });
  // A modifier already fixes the week, so "next friday last week" is read only as far as "friday".
  if (!modified) {
    readings.attempt([&](Scanner& s) -> std::optional<Expression> {
      auto shift = eat_spaced_word(s, kWeekSuffixes);
      if (!shift) return std::nullopt;
      return Expression{WeekdayRef{*weekday, Anchor::InWeek, *shift}};
    });
  }
  // A written date beside the weekday says which one is meant.
  readings.attempt([](Scanner& s) -> std::optional<Expression> {
    s.eat(",");
    if (!s.eat_spaces()) return std::nullopt;
    auto date = eat_month_and_day(s);
    if (!date) return std::nullopt;
    return Expression{*date};
  });
  return readings.take();
}

// "this week", "next month", "last year", "next weekend"
std::optional<Expression> eat_period(Scanner& s) {
  auto shift = s.eat_longest_word(kPeriodShifts);
  auto period = shift ? eat_spaced_word(s, kPeriods) : std::nullopt;
  if (!period) return std::nullopt;
  switch (*period) {
    case Period::Week:
      return Expression{PeriodRef{PeriodRef::Length::Week, *shift}};
    case Period::Weekend:
      // A weekend is stored as its Saturday (6), so "next weekend" is the Saturday of the week
      // with shift 1 and, unlike "next week", can take a time of day.
      return Expression{WeekdayRef{6, Anchor::InWeek, *shift}};
    case Period::Month:
      return Expression{CalendarRef{std::nullopt, CalendarRef::Field{*shift, true}, std::nullopt}};
    case Period::Quarter:
      return Expression{PeriodRef{PeriodRef::Length::Quarter, *shift}};
    case Period::Year:
      return Expression{CalendarRef{CalendarRef::Field{*shift, true}, std::nullopt, std::nullopt}};
  }
  return std::nullopt;
}

// "in March", "March 2024", "in March 2024"
std::optional<Expression> eat_month_alone(Scanner& s) {
  const bool in = eat_word_and_space(s, "in");
  auto month = in ? s.eat_longest_word(kMonths) : eat_month_name(s);
  if (!month) return std::nullopt;
  auto year = eat_year(s);
  // "may" or "march" alone could be an ordinary word, so without "in" the year is required: "March
  // 2024" passes, "March" does not.
  if (!in && !year) return std::nullopt;
  CalendarRef date{std::nullopt, CalendarRef::Field{*month, false}, std::nullopt};
  if (year) date.year = CalendarRef::Field{*year, false};
  return Expression{date};
}

std::optional<Expression> eat_date_phrase(Scanner& s) {
  Longest<Expression> dates(s);
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto days = s.eat_longest_word(kRelativeDays);
    if (!days) return std::nullopt;
    return with_part_of_day(s, Expression{DayOffset{*days}});
  });
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto day = s.eat_longest_word(kDaysWithPart);
    if (!day) return std::nullopt;
    return Expression{DayOffset{day->days}, day->part};
  });
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto weekday = eat_weekday(s);
    if (!weekday) return std::nullopt;
    return with_part_of_day(s, *weekday);
  });
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    eat_word_and_space(s, "on");
    auto date = eat_month_and_day(s);
    if (!date) return std::nullopt;
    return with_part_of_day(s, Expression{*date});
  });
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto date = eat_day_after_on(s);
    if (!date) return std::nullopt;
    return with_part_of_day(s, Expression{*date});
  });
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    eat_word_and_space(s, "on");
    auto date = eat_slash_date(s);
    if (!date) return std::nullopt;
    return with_part_of_day(s, Expression{*date});
  });
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    eat_word_and_space(s, "on");
    return eat_iso_datetime(s);
  });
  dates.attempt(eat_period);
  dates.attempt(eat_month_alone);
  dates.attempt([](Scanner& s) -> std::optional<Expression> {
    auto offset = eat_offset(s);
    if (!offset || !is_day_or_longer(*offset)) return std::nullopt;
    return Expression{*offset};
  });
  return dates.take();
}

// ---------------------------------------------------------------------------------------
// Times of day

struct ClockRead {
  ClockRef clock;
  bool bare = false;  // a number alone, a time only beside "at" or a part of the day
};

// The white space is optional, so "3pm" and "3 pm" read alike. When no am or pm follows, the
// attempt returns that space to whatever is read next, as in "8 tonight".
std::optional<Half> eat_half(Scanner& s) {
  return attempt(s, [](Scanner& s) -> std::optional<Half> {
    s.eat_spaces();
    return s.eat_longest_word(kHalves);
  });
}

// With am or pm the half is settled. Without it, 1 to 12 is marked twelve_hour so that the half
// can be chosen later; 0 and 13 upward fit only one half of the day.
ClockRef hour_clock(int hour, std::optional<Half> half) {
  ClockRef clock{hour, 0, 0, Grain::Hour};
  if (half) {
    clock.half = *half;
  } else {
    clock.twelve_hour = hour >= 1 && hour <= 12;
  }
  return clock;
}

// The bare number competes with the fuller forms from the same start, so "3" wins only when no
// "pm", ":30" or "o'clock" follows. The result then carries the bare flag, and the caller decides
// whether it is a time.
std::optional<ClockRead> eat_clock(Scanner& s) {
  Longest<ClockRead> clocks(s);
  clocks.attempt([](Scanner& s) -> std::optional<ClockRead> {
    if (s.eat_word("noon") || s.eat_word("midday")) return ClockRead{{12, 0, 0, Grain::Hour}};
    // 24, not 0: midnight closes the named day, so "friday midnight" falls at the end of Friday.
    if (s.eat_word("midnight")) return ClockRead{{24, 0, 0, Grain::Hour}};
    return std::nullopt;
  });
  clocks.attempt([](Scanner& s) -> std::optional<ClockRead> {  // half past 4, quarter to 5
    auto fraction = s.eat_longest_word(kClockFractions);
    auto hour = fraction && s.eat_spaces() ? eat_hour(s) : std::nullopt;
    if (!hour || *hour < 1 || *hour > 12) return std::nullopt;
    // Moves around a twelve-hour dial and stays within 1 to 12: "quarter to 4" is (4 - 1 + 11) %
    // 12 + 1 = 3, and "quarter to 1" is (1 - 1 + 11) % 12 + 1 = 12. The 11 is -1 plus a full turn
    // of 12, which keeps the left side of % from going negative.
    ClockRef clock = hour_clock((*hour + fraction->hour_shift + 11) % 12 + 1, eat_half(s));
    clock.minute = fraction->minute;
    clock.grain = Grain::Minute;
    return ClockRead{clock};
  });
  clocks.attempt([](Scanner& s) -> std::optional<ClockRead> {  // 15:30, 3:30pm
    auto clock = eat_numeric_clock(s);
    if (!clock) return std::nullopt;
    if (auto half = eat_half(s)) {
      clock->half = *half;
      clock->twelve_hour = false;
    }
    return ClockRead{*clock};
  });
  clocks.attempt([](Scanner& s) -> std::optional<ClockRead> {  // 3pm, three p.m.
    auto hour = eat_hour(s);
    // Without am or pm this reading fails and the number is left to the bare reading below. The
    // hour is not checked here: 13pm passes, and hour_in_day then has no hour for it.
    auto half = hour ? eat_half(s) : std::nullopt;
    if (!half) return std::nullopt;
    return ClockRead{hour_clock(*hour, half)};
  });
  clocks.attempt([](Scanner& s) -> std::optional<ClockRead> {  // 3 o'clock
    auto hour = eat_hour(s);
    if (!hour || *hour > 12 || !s.eat_spaces()) return std::nullopt;
    if (!s.eat_word("o'clock") && !s.eat_word("o\u2019clock") && !s.eat_word("oclock")) {
      return std::nullopt;
    }
    return ClockRead{hour_clock(*hour, eat_half(s))};
  });
  clocks.attempt([](Scanner& s) -> std::optional<ClockRead> {  // 3, fifteen
    auto hour = eat_hour(s);
    if (!hour || *hour > 23) return std::nullopt;
    return ClockRead{hour_clock(*hour, std::nullopt), true};
  });
  return clocks.take();
}

struct ClockPhrase {
  Expression expression;
  bool needs_context = false;  // a bare number without "at" or a part of the day
};

// "at 3pm", "3 in the afternoon", "@ 15:00", "at 7"
std::optional<ClockPhrase> eat_clock_phrase(Scanner& s) {
  const bool at = eat_word_and_space(s, "at") || (s.eat("@") && (s.eat_spaces(), true));
  auto clock = eat_clock(s);
  if (!clock) return std::nullopt;
  ClockPhrase phrase{Expression{std::nullopt, std::nullopt, clock->clock}};
  phrase.expression.part = eat_spaced_word(s, kPartSuffixes);
  // "7" alone still needs context; "at 7", "7 in the evening" and "7pm" do not.
  phrase.needs_context = clock->bare && !at && !phrase.expression.part;
  return phrase;
}

// "tomorrow at 3pm", "friday 10am", "tomorrow morning at 9"
std::optional<Expression> eat_date_then_time(Scanner& s) {
  auto date = eat_date_phrase(s);
  // A time can be added only to a single day that has none yet: "next week" and "March 2024" fail
  // here, as does a date that was read together with a clock.
  if (!date || date->clock || !date->date || !names_a_day(*date->date)) return std::nullopt;
  s.eat(",");
  if (!s.eat_spaces()) return std::nullopt;
  auto time = eat_clock_phrase(s);
  if (!time || time->needs_context) return std::nullopt;
  date->clock = time->expression.clock;
  // A part said with the time replaces the one said with the day. Otherwise the day's part stays,
  // so "tomorrow morning at 9" keeps Morning beside the 9.
  if (time->expression.part) date->part = time->expression.part;
  return date;
}

// "3pm tomorrow", "at 5 on Friday", "8 tonight"
std::optional<Expression> eat_time_then_date(Scanner& s) {
  auto time = eat_clock_phrase(s);
  if (!time || !s.eat_spaces()) return std::nullopt;
  eat_word_and_space(s, "on");
  auto date = eat_date_phrase(s);
  if (!date || date->clock || !date->date || !names_a_day(*date->date)) return std::nullopt;
  // A part of the day is enough to make a bare number a time: "8 tonight" passes, and hour_in_day
  // makes it 8 + 12 = 20, while "8 tomorrow" fails.
  if (time->needs_context && !date->part) return std::nullopt;
  date->clock = time->expression.clock;
  if (time->expression.part) date->part = time->expression.part;
  return date;
}

// Tries the joined forms and each half alone from the same start and keeps the longest, so
// "tomorrow at 3pm" is taken whole. Range ends are read through here too, so a bare number has to
// fail: nothing would show that it is a time.
std::optional<Expression> eat_expression(Scanner& s) {
  Longest<Expression> expressions(s);
  expressions.attempt(eat_date_then_time);
  expressions.attempt(eat_time_then_date);
  expressions.attempt(eat_date_phrase);
  expressions.attempt([](Scanner& s) -> std::optional<Expression> {
    auto time = eat_clock_phrase(s);
    if (!time || time->needs_context) return std::nullopt;
    return time->expression;
  });
  expressions.attempt([](Scanner& s) -> std::optional<Expression> {
    if (!s.eat_word("now") && !s.eat_word("right now")) return std::nullopt;
    return Expression{OffsetRef{0, Unit::Second}};
  });
  expressions.attempt([](Scanner& s) -> std::optional<Expression> {
    auto offset = eat_offset(s);
    // Offsets of a day or more are already offered through eat_date_phrase, where a clock time can
    // be joined to them, as in "in 3 days at 5pm".
    if (!offset || is_day_or_longer(*offset)) return std::nullopt;
    return Expression{*offset};
  });
  return expressions.take();
}

// ---------------------------------------------------------------------------------------
// Ranges

bool eat_range_connector(Scanner& s, bool between) {
  // The position is kept because space and word are eaten before the whole connector is known to
  // fit; a failure has to leave the scanner where it was.
  const std::size_t start = s.pos();
  const bool spaced = s.eat_spaces();
  if (s.eat_longest_literal(kRangeSymbols)) {
    s.eat_spaces();
    return true;
  }
  // After "between" the only joining word is "and"; elsewhere "and" joins nothing, so "Monday and
  // Friday" is no range. The symbols above serve both forms.
  if (spaced && (between ? s.eat_word("and") : s.eat_longest_word(kRangeWords).has_value()) &&
      s.eat_spaces()) {
    return true;
  }
  s.reset(start);
  return false;
}

// A start that is a number alone ("3" of "3-5pm"), a time only because the end is one.
std::optional<Expression> eat_bare_start(Scanner& s) {
  // A clock with minutes goes first: eat_hour would stop after the 3 of "3:30-5pm", and the
  // connector would then fail at the colon.
  if (auto clock = eat_numeric_clock(s)) return Expression{std::nullopt, std::nullopt, *clock};
  auto hour = eat_hour(s);
  if (!hour || *hour > 23) return std::nullopt;
  return Expression{std::nullopt, std::nullopt, hour_clock(*hour, std::nullopt)};
}

// Start is the reader for the first end, so the same steps serve a full expression and a bare
// number. The second end is read by eat_expression in both cases and cannot be a bare number:
// "3-5pm" fits, "3-5" does not.
template <class Start>
std::optional<RangeRef> eat_closed_range(Scanner& s, Start start, bool bare_start) {
  const bool between = eat_word_and_space(s, "between");
  if (!between) eat_word_and_space(s, "from");
  auto from = start(s);
  if (!from || !eat_range_connector(s, between)) return std::nullopt;
  auto to = eat_expression(s);
  // "3 to Friday" fails: with no time at the end, nothing says that the 3 is one.
  if (!to || (bare_start && !to->clock)) return std::nullopt;
  return RangeRef{*from, *to};
}

std::optional<RangeRef> eat_range(Scanner& s) {
  Longest<RangeRef> ranges(s);
  ranges.attempt([](Scanner& s) -> std::optional<RangeRef> {
    auto starts = s.eat_longest_word(kOpenRangeWords);
    auto expression = starts && s.eat_spaces() ? eat_expression(s) : std::nullopt;
    if (!expression) return std::nullopt;
    // The word's flag picks the side: "after Monday" fills from, "before 5pm" fills to, and the
    // other side stays empty.
    return *starts ? RangeRef{*expression, std::nullopt} : RangeRef{std::nullopt, *expression};
  });
  ranges.attempt([](Scanner& s) { return eat_closed_range(s, eat_expression, false); });
  ranges.attempt([](Scanner& s) { return eat_closed_range(s, eat_bare_start, true); });
  return ranges.take();
}

}  // namespace

// Both readers are offered the same pos, so "Monday to Friday" can be read as one weekday or as a
// range, and the longer reading is returned.
std::optional<ParseResult> parse_at(std::string_view text, std::size_t pos) {
  return parse_longest(text, pos, eat_expression, eat_range);
}

}  // namespace vorandel_temporal::extract::english
