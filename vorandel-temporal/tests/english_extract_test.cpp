/*
 * Runs English phrases through find_time_expressions and compares the matched text, the resolved
 * value and its grain. Phrases that are one whole expression go through expect_single_findings;
 * sentences with several findings or none call the extractor directly. Apart from the year-end
 * test, all of it resolves against kWednesday, so the expected dates change if that constant does.
 */
#include <gtest/gtest.h>

#include "extract_test_support.h"

namespace vorandel_temporal::extract {
namespace {

// A bare weekday is the nearest one from today on, today included: "Wednesday" is the 17th and
// "friday" the 19th. "next" and "last" pick the day in the neighbouring Monday-based week, so
// "next Friday" is the 26th, not the 19th. A week, month, quarter or year is given as its first
// day plus the grain, while a weekend is its Saturday at day grain.
TEST(EnglishExtractor, ReadsDaysWeekdaysAndPeriods) {
  expect_single_findings(
      {
          {"tomorrow", "tomorrow", day(2024, 1, 18)},
          {"Yesterday", "Yesterday", day(2024, 1, 16)},
          {"the day after tomorrow", "the day after tomorrow", day(2024, 1, 19)},
          {"day before yesterday", "day before yesterday", day(2024, 1, 15)},
          {"friday", "friday", day(2024, 1, 19)},
          {"Wednesday", "Wednesday", day(2024, 1, 17)},
          {"this Friday", "this Friday", day(2024, 1, 19)},
          {"next Friday", "next Friday", day(2024, 1, 26)},
          {"next Monday", "next Monday", day(2024, 1, 22)},
          {"last Friday", "last Friday", day(2024, 1, 12)},
          {"last Wednesday", "last Wednesday", day(2024, 1, 10)},
          {"on fri", "on fri", day(2024, 1, 19)},
          {"next thurs.", "next thurs.", day(2024, 1, 25)},
          {"Friday next week", "Friday next week", day(2024, 1, 26)},
          {"monday of last week", "monday of last week", day(2024, 1, 8)},
          {"this week", "this week", day(2024, 1, 15, Grain::Week)},
          {"next week", "next week", day(2024, 1, 22, Grain::Week)},
          {"this weekend", "this weekend", day(2024, 1, 20)},
          {"last month", "last month", day(2023, 12, 1, Grain::Month)},
          {"next quarter", "next quarter", day(2024, 4, 1, Grain::Quarter)},
          {"next year", "next year", day(2025, 1, 1, Grain::Year)},
      },
      Locale::English, kWednesday);
}

// A date without a year is the next one not yet passed: 15 January moves to 2025, 17 January is
// today and stays in 2024, and "the 5th" moves to February. A month on its own counts as current
// while it lasts, so "in January" is still January 2024. Slashed dates with the year last, or with
// none, are read month first.
TEST(EnglishExtractor, ReadsCalendarDates) {
  expect_single_findings(
      {
          {"March 15", "March 15", day(2024, 3, 15)},
          {"Mar. 15th, 2025", "Mar. 15th, 2025", day(2025, 3, 15)},
          {"15 March", "15 March", day(2024, 3, 15)},
          {"the 15th of January", "the 15th of January", day(2025, 1, 15)},  // passed this year
          {"January 17", "January 17", day(2024, 1, 17)},
          {"on the 20th", "on the 20th", day(2024, 1, 20)},
          {"on the 5th", "on the 5th", day(2024, 2, 5)},
          {"in March", "in March", day(2024, 3, 1, Grain::Month)},
          {"in January", "in January", day(2024, 1, 1, Grain::Month)},
          {"December 2023", "December 2023", day(2023, 12, 1, Grain::Month)},
          {"2024-03-15", "2024-03-15", day(2024, 3, 15)},
          {"2024/3/5", "2024/3/5", day(2024, 3, 5)},
          {"3/15/2024", "3/15/2024", day(2024, 3, 15)},
          {"on 3/15", "on 3/15", day(2024, 3, 15)},
          {"Friday, March 15", "Friday, March 15", day(2024, 3, 15)},
      },
      Locale::English, kWednesday);
}

// With the reference at 10:30, "at 9" has lost its morning reading and becomes 21:00, while "at
// 11" stays in the morning. "at 10" stays too, because at hour grain 10:00 covers the hour still
// running. "09:15" keeps its past time since the leading zero settles the half of the day.
// "midnight" is the coming one, hence 18 January.
TEST(EnglishExtractor, ReadsTimesOfDay) {
  expect_single_findings(
      {
          {"3pm", "3pm", clock(2024, 1, 17, 15, 0, Grain::Hour)},
          {"3 p.m.", "3 p.m.", clock(2024, 1, 17, 15, 0, Grain::Hour)},
          {"12am", "12am", clock(2024, 1, 17, 0, 0, Grain::Hour)},
          {"12 pm", "12 pm", clock(2024, 1, 17, 12, 0, Grain::Hour)},
          {"3:30pm", "3:30pm", clock(2024, 1, 17, 15, 30, Grain::Minute)},
          {"15:45:10", "15:45:10", clock(2024, 1, 17, 15, 45, Grain::Second, 10)},
          {"09:15", "09:15", clock(2024, 1, 17, 9, 15, Grain::Minute)},  // zero-padded: 24-hour
          // A clock that may be either half of the day is the next one still ahead today.
          {"at 3", "at 3", clock(2024, 1, 17, 15, 0, Grain::Hour)},
          {"at 11", "at 11", clock(2024, 1, 17, 11, 0, Grain::Hour)},
          {"at 10", "at 10", clock(2024, 1, 17, 10, 0, Grain::Hour)},
          {"at 9", "at 9", clock(2024, 1, 17, 21, 0, Grain::Hour)},
          {"9:15", "9:15", clock(2024, 1, 17, 21, 15, Grain::Minute)},
          {"at 15", "at 15", clock(2024, 1, 17, 15, 0, Grain::Hour)},
          {"three o'clock", "three o'clock", clock(2024, 1, 17, 15, 0, Grain::Hour)},
          {"noon", "noon", clock(2024, 1, 17, 12, 0, Grain::Hour)},
          {"midnight", "midnight", clock(2024, 1, 18, 0, 0, Grain::Hour)},
          {"half past 3", "half past 3", clock(2024, 1, 17, 15, 30, Grain::Minute)},
          {"quarter to 5 pm", "quarter to 5 pm", clock(2024, 1, 17, 16, 45, Grain::Minute)},
          {"at 7 in the evening", "at 7 in the evening", clock(2024, 1, 17, 19, 0, Grain::Hour)},
          {"now", "now", clock(2024, 1, 17, 10, 30, Grain::Second)},
      },
      Locale::English, kWednesday);
}

// Days, weeks and months move the date and drop the clock, at day grain: 17 January plus 21 days
// is 7 February. Hours and minutes count from the full reference time, so "in 2 hours" is 12:30
// although its grain is the hour. Half an hour has minute grain.
TEST(EnglishExtractor, ReadsOffsets) {
  expect_single_findings(
      {
          {"in 3 days", "in 3 days", day(2024, 1, 20)},
          {"3 days ago", "3 days ago", day(2024, 1, 14)},
          {"two weeks from now", "two weeks from now", day(2024, 1, 31)},
          {"a month later", "a month later", day(2024, 2, 17)},
          {"in twenty-one days", "in twenty-one days", day(2024, 2, 7)},
          {"in 2 hours", "in 2 hours", clock(2024, 1, 17, 12, 30, Grain::Hour)},
          {"in 45 minutes", "in 45 minutes", clock(2024, 1, 17, 11, 15, Grain::Minute)},
          {"half an hour ago", "half an hour ago", clock(2024, 1, 17, 10, 0, Grain::Minute)},
      },
      Locale::English, kWednesday);
}

// Day and clock may come in either order. On another day the rule of the next clock still ahead no
// longer applies, so "at 5 on Friday" is 05:00. A part of the day settles the half, as in "tonight
// at 8" for 20:00, but without a clock it adds no time: "tomorrow morning" is just the date.
TEST(EnglishExtractor, CombinesDaysWithTimes) {
  expect_single_findings(
      {
          {"tomorrow at 3pm", "tomorrow at 3pm", clock(2024, 1, 18, 15, 0, Grain::Hour)},
          {"3pm tomorrow", "3pm tomorrow", clock(2024, 1, 18, 15, 0, Grain::Hour)},
          {"at 5 on Friday", "at 5 on Friday", clock(2024, 1, 19, 5, 0, Grain::Hour)},
          {"friday 10:30am", "friday 10:30am", clock(2024, 1, 19, 10, 30, Grain::Minute)},
          {"tonight at 8", "tonight at 8", clock(2024, 1, 17, 20, 0, Grain::Hour)},
          {"8 tonight", "8 tonight", clock(2024, 1, 17, 20, 0, Grain::Hour)},
          {"tomorrow morning", "tomorrow morning", day(2024, 1, 18)},
          {"tomorrow morning at 9", "tomorrow morning at 9", clock(2024, 1, 18, 9, 0, Grain::Hour)},
          {"this afternoon at 4", "this afternoon at 4", clock(2024, 1, 17, 16, 0, Grain::Hour)},
          {"the day after tomorrow at noon", "the day after tomorrow at noon",
           clock(2024, 1, 19, 12, 0, Grain::Hour)},
          {"2024-03-15T09:30", "2024-03-15T09:30", clock(2024, 3, 15, 9, 30, Grain::Minute)},
          {"March 15 at 2:30 pm", "March 15 at 2:30 pm", clock(2024, 3, 15, 14, 30, Grain::Minute)},
          {"in 3 days at noon", "in 3 days at noon", clock(2024, 1, 20, 12, 0, Grain::Hour)},
      },
      Locale::English, kWednesday);
}

// The start takes over the pm of the end unless that would put it after the end: "3-5pm" starts at
// 15:00, but "9-5pm" at 09:00, since 21:00 is later than 17:00. A day named once holds for both
// ends. The end is sought after the start, so "monday to friday" ends on the 26th, not the nearer
// 19th, and "10pm to 2am" ends the next day. "before" and "until" leave the start open, "after"
// the end.
TEST(EnglishExtractor, ReadsRanges) {
  expect_single_findings(
      {
          {"from 3 to 5pm", "from 3 to 5pm",
           range(clock(2024, 1, 17, 15, 0, Grain::Hour), clock(2024, 1, 17, 17, 0, Grain::Hour))},
          {"3-5pm", "3-5pm",
           range(clock(2024, 1, 17, 15, 0, Grain::Hour), clock(2024, 1, 17, 17, 0, Grain::Hour))},
          {"9-5pm", "9-5pm",
           range(clock(2024, 1, 17, 9, 0, Grain::Hour), clock(2024, 1, 17, 17, 0, Grain::Hour))},
          {"9am - 5pm", "9am - 5pm",
           range(clock(2024, 1, 17, 9, 0, Grain::Hour), clock(2024, 1, 17, 17, 0, Grain::Hour))},
          {"between 2 and 4 pm tomorrow", "between 2 and 4 pm tomorrow",
           range(clock(2024, 1, 18, 14, 0, Grain::Hour), clock(2024, 1, 18, 16, 0, Grain::Hour))},
          {"monday to friday", "monday to friday", range(day(2024, 1, 22), day(2024, 1, 26))},
          {"next monday to friday", "next monday to friday",
           range(day(2024, 1, 22), day(2024, 1, 26))},
          {"friday to monday", "friday to monday", range(day(2024, 1, 19), day(2024, 1, 22))},
          {"9:00-11:30", "9:00-11:30",  // still on, though 9:00 is over
           range(clock(2024, 1, 17, 9, 0, Grain::Minute),
                 clock(2024, 1, 17, 11, 30, Grain::Minute))},
          {"from 8 to 10 in the evening", "from 8 to 10 in the evening",
           range(clock(2024, 1, 17, 20, 0, Grain::Hour), clock(2024, 1, 17, 22, 0, Grain::Hour))},
          {"3pm to 5pm tomorrow", "3pm to 5pm tomorrow",
           range(clock(2024, 1, 18, 15, 0, Grain::Hour), clock(2024, 1, 18, 17, 0, Grain::Hour))},
          {"10pm to 2am", "10pm to 2am",
           range(clock(2024, 1, 17, 22, 0, Grain::Hour), clock(2024, 1, 18, 2, 0, Grain::Hour))},
          {"March 3 through March 5", "March 3 through March 5",
           range(day(2024, 3, 3), day(2024, 3, 5))},
          {"before 5pm", "before 5pm", range(std::nullopt, clock(2024, 1, 17, 17, 0, Grain::Hour))},
          {"until tomorrow", "until tomorrow", range(std::nullopt, day(2024, 1, 18))},
          {"after Friday", "after Friday", range(day(2024, 1, 19), std::nullopt)},
      },
      Locale::English, kWednesday);
}

TEST(EnglishExtractor, FindsExpressionsInsideSentences) {
  // The "to" behind the clock opens no range, as no time follows it, and it stays out of the
  // matched text.
  EXPECT_EQ(find_time_expressions("Let's meet next Tuesday at 10:30 am to discuss the plan",
                                  Locale::English, kWednesday),
            (std::vector<Finding>{
                {"next Tuesday at 10:30 am", clock(2024, 1, 23, 10, 30, Grain::Minute)}}));
  // Findings are compared in the order they stand in the text, and "maybe" does not count as the
  // month.
  EXPECT_EQ(find_time_expressions("not today, maybe tomorrow", Locale::English, kWednesday),
            (std::vector<Finding>{{"today", day(2024, 1, 17)}, {"tomorrow", day(2024, 1, 18)}}));
  EXPECT_EQ(find_time_expressions("I may go in May", Locale::English, kWednesday),
            (std::vector<Finding>{{"in May", day(2024, 5, 1, Grain::Month)}}));
}

// Matches need whole words, so "know" does not yield "now", nor "tomorrows" "tomorrow". A number
// needs a unit or other context: "in 3" and "2024" give nothing. Impossible dates are dropped, not
// rolled over, and "February 30" does not fall back to the month of February either.
TEST(EnglishExtractor, LeavesOrdinaryWordsAndNumbersAlone) {
  for (const char* text : {"", "I will go", "3 people came", "may I", "she sat down", "we march on",
                           "in 3", "the 15th floor", "1/2 of them", "tomorrows", "2024", "3 pmx",
                           "know", "2024-13-01", "February 30"}) {
    EXPECT_EQ(find_time_expressions(text, Locale::English, kWednesday), std::vector<Finding>{})
        << text;
  }
}

TEST(EnglishExtractor, CountsAcrossTheYearEnd) {
  // Monday 30 December 2024, 22:00.
  const LocalDateTime monday = wall(2024, 12, 30, 22, 0);
  // Weeks, months and hours must carry into the next day or year: 22:00 plus 3 hours is 01:00 on
  // the 31st. When both readings of "at 9" are over, the evening one of the same day is kept
  // instead of moving to tomorrow.
  expect_single_findings(
      {
          {"next week", "next week", day(2025, 1, 6, Grain::Week)},
          {"next month", "next month", day(2025, 1, 1, Grain::Month)},
          {"tomorrow", "tomorrow", day(2024, 12, 31)},
          {"in 3 hours", "in 3 hours", clock(2024, 12, 31, 1, 0, Grain::Hour)},
          {"January 5", "January 5", day(2025, 1, 5)},
          {"this week", "this week", day(2024, 12, 30, Grain::Week)},
          {"at 9", "at 9", clock(2024, 12, 30, 21, 0, Grain::Hour)},  // both readings are over
      },
      Locale::English, monday);
}

}  // namespace
}  // namespace vorandel_temporal::extract
