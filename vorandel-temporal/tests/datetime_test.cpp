/*
 * Pins down the text forms of a local date-time and the test for whether two of them share a
 * period. Expected values are plain literals, so a row can be checked against a calendar by hand.
 * The bucket rows sit in one table that is run in both argument orders, and a failure prints the
 * name of its row.
 */
#include "vorandel_temporal/datetime.h"

#include <gtest/gtest.h>

#include "wall_time.h"

namespace vorandel_temporal {
namespace {

using namespace std::chrono;

// Seconds are cut off, not rounded: 9:07:59 gives 09:07. A year below 1000 is padded to four
// digits, as in 0987.
TEST(Formats, WriteDateTimeAndEnglishWeekday) {
  const LocalDateTime t = wall(2024, 3, 5, 9, 7, 59);
  EXPECT_EQ(format_date(t), "2024-03-05");
  EXPECT_EQ(format_time(t), "09:07");
  EXPECT_EQ(format_weekday(t), "Tuesday");
  EXPECT_EQ(format_date(wall(987, 1, 2)), "0987-01-02");
  EXPECT_EQ(format_weekday(wall(2024, 3, 10)), "Sunday");
  EXPECT_EQ(format_time(wall(2024, 3, 10, 23, 59)), "23:59");
}

TEST(SameTemporalBucket, ComparesThePeriodOfTheGrain) {
  struct Case {
    const char* name;
    LocalDateTime a;
    LocalDateTime b;
    Grain grain;
    bool same;
  };
  // A bucket is a stretch of the calendar, not a matching field: hour 10 on 1 January and on 2
  // January differ, and so do ISO week 1 of 2023 and of 2024. A week runs from Monday to Sunday
  // even over the year end, so 30 December 2024 and 5 January 2025 share one.
  const Case cases[] = {
      {"none needs the same second", wall(2024, 1, 1, 10, 0, 1), wall(2024, 1, 1, 10, 0, 2),
       Grain::None, false},
      {"second", wall(2024, 1, 1, 10, 0, 1), wall(2024, 1, 1, 10, 0, 1), Grain::Second, true},
      {"minute", wall(2024, 1, 1, 10, 5, 1), wall(2024, 1, 1, 10, 5, 59), Grain::Minute, true},
      {"other minute", wall(2024, 1, 1, 10, 5), wall(2024, 1, 1, 10, 6), Grain::Minute, false},
      {"hour", wall(2024, 1, 1, 10, 0), wall(2024, 1, 1, 10, 59), Grain::Hour, true},
      {"hour on another day", wall(2024, 1, 1, 10), wall(2024, 1, 2, 10), Grain::Hour, false},
      {"day", wall(2024, 1, 1, 0), wall(2024, 1, 1, 23, 59), Grain::Day, true},
      {"next day", wall(2024, 1, 1, 23), wall(2024, 1, 2, 0), Grain::Day, false},
      {"ISO week across the year", wall(2024, 12, 30), wall(2025, 1, 5), Grain::Week, true},
      {"Sunday ends the ISO week", wall(2024, 3, 10), wall(2024, 3, 11), Grain::Week, false},
      {"same week number, other ISO year", wall(2023, 1, 2), wall(2024, 1, 1), Grain::Week, false},
      {"month", wall(2024, 2, 1), wall(2024, 2, 29), Grain::Month, true},
      {"month of another year", wall(2023, 2, 1), wall(2024, 2, 1), Grain::Month, false},
      {"quarter", wall(2024, 4, 1), wall(2024, 6, 30), Grain::Quarter, true},
      {"next quarter", wall(2024, 3, 31), wall(2024, 4, 1), Grain::Quarter, false},
      {"year", wall(2024, 1, 1), wall(2024, 12, 31), Grain::Year, true},
      {"next year", wall(2024, 12, 31), wall(2025, 1, 1), Grain::Year, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_temporal_bucket(c.a, c.b, c.grain), c.same) << c.name;
    EXPECT_EQ(same_temporal_bucket(c.b, c.a, c.grain), c.same) << c.name << " (swapped)";
  }
}

}  // namespace
}  // namespace vorandel_temporal
