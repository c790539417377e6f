#include "vorandel_temporal/datetime.h"

#include <gtest/gtest.h>

namespace vorandel_temporal {
namespace {

using namespace std::chrono;

LocalDateTime at(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return local_days(year(y) / m / d) + hours(hh) + minutes(mm) + seconds(ss);
}

TEST(Formats, WriteDateTimeAndEnglishWeekday) {
  const LocalDateTime t = at(2024, 3, 5, 9, 7, 59);
  EXPECT_EQ(format_date(t), "2024-03-05");
  EXPECT_EQ(format_time(t), "09:07");
  EXPECT_EQ(format_weekday(t), "Tuesday");
  EXPECT_EQ(format_date(at(987, 1, 2)), "0987-01-02");
  EXPECT_EQ(format_weekday(at(2024, 3, 10)), "Sunday");
  EXPECT_EQ(format_time(at(2024, 3, 10, 23, 59)), "23:59");
}

TEST(SameTemporalBucket, ComparesThePeriodOfTheGrain) {
  struct Case {
    const char* name;
    LocalDateTime a;
    LocalDateTime b;
    Grain grain;
    bool same;
  };
  const Case cases[] = {
      {"none needs the same second", at(2024, 1, 1, 10, 0, 1), at(2024, 1, 1, 10, 0, 2),
       Grain::None, false},
      {"second", at(2024, 1, 1, 10, 0, 1), at(2024, 1, 1, 10, 0, 1), Grain::Second, true},
      {"minute", at(2024, 1, 1, 10, 5, 1), at(2024, 1, 1, 10, 5, 59), Grain::Minute, true},
      {"other minute", at(2024, 1, 1, 10, 5), at(2024, 1, 1, 10, 6), Grain::Minute, false},
      {"hour", at(2024, 1, 1, 10, 0), at(2024, 1, 1, 10, 59), Grain::Hour, true},
      {"hour on another day", at(2024, 1, 1, 10), at(2024, 1, 2, 10), Grain::Hour, false},
      {"day", at(2024, 1, 1, 0), at(2024, 1, 1, 23, 59), Grain::Day, true},
      {"next day", at(2024, 1, 1, 23), at(2024, 1, 2, 0), Grain::Day, false},
      {"ISO week across the year", at(2024, 12, 30), at(2025, 1, 5), Grain::Week, true},
      {"Sunday ends the ISO week", at(2024, 3, 10), at(2024, 3, 11), Grain::Week, false},
      {"same week number, other ISO year", at(2023, 1, 2), at(2024, 1, 1), Grain::Week, false},
      {"month", at(2024, 2, 1), at(2024, 2, 29), Grain::Month, true},
      {"month of another year", at(2023, 2, 1), at(2024, 2, 1), Grain::Month, false},
      {"quarter", at(2024, 4, 1), at(2024, 6, 30), Grain::Quarter, true},
      {"next quarter", at(2024, 3, 31), at(2024, 4, 1), Grain::Quarter, false},
      {"year", at(2024, 1, 1), at(2024, 12, 31), Grain::Year, true},
      {"next year", at(2024, 12, 31), at(2025, 1, 1), Grain::Year, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_temporal_bucket(c.a, c.b, c.grain), c.same) << c.name;
    EXPECT_EQ(same_temporal_bucket(c.b, c.a, c.grain), c.same) << c.name << " (swapped)";
  }
}

}  // namespace
}  // namespace vorandel_temporal
