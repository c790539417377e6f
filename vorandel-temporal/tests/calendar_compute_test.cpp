/*
 * Checks the pieces of the calendar computation one by one: reading a weekday character, a number
 * and a month offset, and finding the nth weekday of a month. Each test walks a table of inputs
 * and expected optionals, where nullopt means the input is refused. The checks do not stop at a
 * failure, so one run shows every wrong row, labelled with its text or name.
 */
#include "vorandel_temporal/calendar_compute.h"

#include <gtest/gtest.h>

namespace vorandel_temporal {
namespace {

using std::chrono::year_month_day;

year_month_day ymd(int y, unsigned m, unsigned d) {
  return std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d);
}

TEST(ParseWeekday, ReadsOneCharacterCountingFromSunday) {
  // Sunday is 0 and has two spellings. 七 is refused because no weekday is written with it, and a
  // full name like 星期一 has to be cut down to its last character first.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"日", 0},
      {"天", 0},
      {"一", 1},
      {"二", 2},
      {"三", 3},
      {"四", 4},
      {"五", 5},
      {"六", 6},
      {"七", std::nullopt},
      {"1", std::nullopt},
      {"", std::nullopt},
      {"一二", std::nullopt},
      {"星期一", std::nullopt},
  };
  for (const auto& [text, weekday] : cases) EXPECT_EQ(parse_weekday(text), weekday) << text;
}

TEST(ParseChineseNumber, ReadsDigitsAndTheShortNumeralForms) {
  // Around 十 the digits add and multiply: 十五 is 10 + 5, 三十 is 3 * 10 and 二十一 is 2 * 10 + 1. Plain
  // digits are accepted up to the largest unsigned 32-bit value, and one more is refused.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"0", 0},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"十", 10},
      {"十五", 15},
      {"十十", 20},
      {"三十", 30},
      {"二十一", 21},
      {"两", 2},
      {"兩", 2},
      {"零", 0},
      // Other forms count their first character alone; unused characters are not checked.
      {"二三", 2},
      {"五个", 5},
      {"一二三四", 1},
      {"十二三", 10},
      {"最后", std::nullopt},
      {"１", std::nullopt},  // full-width digits are not numbers
      {"3十", std::nullopt},
      {"十x", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(parse_chinese_number(text), number) << text;
}

TEST(ParseMonthOffset, ReadsNamedAndCountedMonths) {
  // The signed range reaches one further down than up, so 2147483648 months is accepted backwards
  // but not forwards. That lowest value is written as a subtraction because its digits alone do
  // not fit an int.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"本月", 0},
      {"这个月", 0},
      {"這個月", 0},
      {"上个月", -1},
      {"上個月", -1},
      {"下个月", 1},
      {"下個月", 1},
      {"两个月前", -2},
      {"3个月后", 3},
      {"三個月後", 3},
      {"十二月后", 12},
      {"2月前", -2},
      {"个月后", std::nullopt},
      {"两个月", std::nullopt},
      {"下月", std::nullopt},
      // Only the month words are removed; the computation screens out years before.
      {"两年前", -2},
      // Counts that do not fit a signed 32-bit offset are nothing, not a wrapped month.
      {"2147483647个月后", 2147483647},
      {"2147483648个月后", std::nullopt},
      {"2147483648个月前", -2147483647 - 1},
      {"4294967295个月前", std::nullopt},
  };
  for (const auto& [text, offset] : cases) EXPECT_EQ(parse_month_offset(text), offset) << text;
}

TEST(NthWeekdayOfMonth, CountsFromTheFirstOrBackFromTheLastDay) {
  struct Case {
    const char* name;
    std::int32_t year;
    std::uint32_t month;
    std::uint32_t weekday;
    // Counts from 1 at the start of the month; -1 asks for the last such weekday, and other values
    // below 1 are refused.
    std::int32_t ordinal;
    std::optional<year_month_day> date;
  };
  // February 2024 begins on a Thursday, so its Wednesdays are the 7th and 14th. The fifth Thursday
  // is 1 + 28 = 29, which exists only in a leap year, and a fifth Friday would be the 30th. The
  // year 40000 is beyond what std::chrono::year can hold.
  const Case cases[] = {
      {"second Wednesday of February 2024", 2024, 2, 3, 2, ymd(2024, 2, 14)},
      {"first Thursday is the first", 2024, 2, 4, 1, ymd(2024, 2, 1)},
      {"fifth Thursday of a leap February", 2024, 2, 4, 5, ymd(2024, 2, 29)},
      {"fifth Monday of January 2024", 2024, 1, 1, 5, ymd(2024, 1, 29)},
      {"no fifth Friday in February 2024", 2024, 2, 5, 5, std::nullopt},
      {"last Friday of January 2024", 2024, 1, 5, -1, ymd(2024, 1, 26)},
      {"last Wednesday is the last day", 2024, 1, 3, -1, ymd(2024, 1, 31)},
      {"last Sunday of December 2023", 2023, 12, 0, -1, ymd(2023, 12, 31)},
      {"ordinal 0", 2024, 1, 1, 0, std::nullopt},
      {"ordinal -2", 2024, 1, 1, -2, std::nullopt},
      {"huge ordinal", 2024, 1, 1, 2147483647, std::nullopt},
      {"month 0", 2024, 0, 1, 1, std::nullopt},
      {"month 13", 2024, 13, 1, 1, std::nullopt},
      {"weekday 7", 2024, 1, 7, 1, std::nullopt},
      {"year out of range", 40000, 1, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nth_weekday_of_month(c.year, c.month, c.weekday, c.ordinal), c.date) << c.name;
  }
}

}  // namespace
}  // namespace vorandel_temporal
