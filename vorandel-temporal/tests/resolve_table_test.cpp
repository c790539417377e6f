// The resolver with the real extractor, against reference times in several zones.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vorandel_temporal/reference.h"
#include "vorandel_temporal/resolve.h"

namespace vorandel_temporal {
namespace {

// One call and the complete resolution expected from it. In a row without a match, the optional
// cells are all empty and the scope is kNone, while the language may still be known.
struct Case {
  const char* zone;
  const char* reference_time;
  const char* text;
  TemporalLanguage language;  // what the caller gave
  // Expected:
  TemporalLanguage resolved_language;
  // Doubles as the expected match flag: a row with a date must match, and a row without one must
  // not.
  std::optional<std::string> date;
  std::optional<std::string> time;
  // Weekday of the resolved date, not of the reference.
  std::optional<std::string> weekday;
  std::optional<TemporalKind> kind;
  TemporalScope scope;
  // Just the part of the text that was read: a trailing word such as 开会 is left out.
  std::optional<std::string> expression;
};

// Has two uses in the rows: as input it asks for detection, and as expected language it says that
// the text gave no clue, as with "12:30".
constexpr auto kDetect = TemporalLanguage::Unknown;
constexpr auto kEn = TemporalLanguage::En;
constexpr auto kHans = TemporalLanguage::ZhHans;
constexpr auto kHant = TemporalLanguage::ZhHant;
constexpr auto kDate = TemporalKind::Date;
constexpr auto kTime = TemporalKind::Time;
// The target lies in the day, period or hour that is running at the reference. "at 6" asked at
// 18:45 is current because the hour from 18:00 is not over, whereas "3 pm" asked at 10:30 the same
// day is relative.
constexpr auto kCurrent = TemporalScope::Current;
constexpr auto kRelative = TemporalScope::Relative;
// Used for the n-th or last weekday of a month, which has to be counted out on the calendar.
constexpr auto kCompute = TemporalScope::CalendarCompute;
constexpr auto kNone = TemporalScope::Unsupported;
const std::nullopt_t none = std::nullopt;

// A period resolves to its first day, so "this quarter" on 30 June gives 1 April, and "this week"
// on a Sunday gives the Monday six days before. A part of the day without a clock leaves the time
// empty. A question about the time, such as 明天几点, must not match although it contains a day.
TEST(ResolveTemporalTable, ResolvesAgainstTheReferenceInItsZone) {
  // Worked rows: the Wednesdays of February 2024 start on the 7th, so the second is the 14th;
  // without a month, 第二个星期三 stays unmatched. A year from 29 February 2024 ends on 28 February
  // 2025, since the day is cut to the length of the month. 23:50 plus 15 minutes is 00:05, and
  // date and weekday move on with it.
  const Case cases[] = {
      // Shanghai, Wednesday morning.
      {"Asia/Shanghai", "2024-01-17T10:30:00", "tomorrow at 3 pm", kDetect, kEn, "2024-01-18",
       "15:00", "Thursday", kTime, kRelative, "tomorrow at 3 pm"},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "下周五", kDetect, kHans, "2024-01-26", none,
       "Friday", kDate, kRelative, "下周五"},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "下个月的第二个星期三", kDetect, kHans, "2024-02-14",
       none, "Wednesday", kDate, kCompute, "下个月的第二个星期三"},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "明天下午三点开会", kDetect, kHans, "2024-01-18",
       "15:00", "Thursday", kTime, kRelative, "明天下午三点"},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "今天", kDetect, kHans, "2024-01-17", none,
       "Wednesday", kDate, kCurrent, "今天"},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "这周", kDetect, kHans, "2024-01-15", none, "Monday",
       kDate, kCurrent, "这周"},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "3 pm", kDetect, kEn, "2024-01-17", "15:00",
       "Wednesday", kTime, kRelative, "3 pm"},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "12:30", kDetect, kDetect, "2024-01-17", "12:30",
       "Wednesday", kTime, kRelative, "12:30"},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "what time is the meeting tomorrow", kDetect, kEn,
       none, none, none, none, kNone, none},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "明天几点", kDetect, kHans, none, none, none, none,
       kNone, none},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "第二个星期三", kDetect, kHans, none, none, none,
       none, kNone, none},
      {"Asia/Shanghai", "2024-01-17T10:30:00", "hello there", kDetect, kEn, none, none, none, none,
       kNone, none},
      // Taipei, traditional characters.
      {"Asia/Taipei", "2024-05-31T20:15:00", "下週三下午三點半", kDetect, kHant, "2024-06-05",
       "15:30", "Wednesday", kTime, kRelative, "下週三下午三點半"},
      {"Asia/Taipei", "2024-05-31T20:15:00", "下個月的第一個星期一", kDetect, kHant, "2024-06-03",
       none, "Monday", kDate, kCompute, "下個月的第一個星期一"},
      {"Asia/Taipei", "2024-05-31T20:15:00", "明天", kHant, kHant, "2024-06-01", none, "Saturday",
       kDate, kRelative, "明天"},
      // New York on the morning after the clocks went forward.
      {"America/New_York", "2024-03-10T08:00:00", "yesterday", kDetect, kEn, "2024-03-09", none,
       "Saturday", kDate, kRelative, "yesterday"},
      {"America/New_York", "2024-03-10T08:00:00", "in 90 minutes", kDetect, kEn, "2024-03-10",
       "09:30", "Sunday", kTime, kRelative, "in 90 minutes"},
      {"America/New_York", "2024-03-10T08:00:00", "next weekend", kDetect, kEn, "2024-03-16", none,
       "Saturday", kDate, kRelative, "next weekend"},
      // Berlin just after the clocks went back.
      {"Europe/Berlin", "2024-10-27T03:30:00", "today", kDetect, kEn, "2024-10-27", none, "Sunday",
       kDate, kCurrent, "today"},
      {"Europe/Berlin", "2024-10-27T03:30:00", "this week", kDetect, kEn, "2024-10-21", none,
       "Monday", kDate, kCurrent, "this week"},
      {"Europe/Berlin", "2024-10-27T03:30:00", "tomorrow at 9am", kDetect, kEn, "2024-10-28",
       "09:00", "Monday", kTime, kRelative, "tomorrow at 9am"},
      // Los Angeles on a leap day.
      {"America/Los_Angeles", "2024-02-29T18:45:00", "in a year", kDetect, kEn, "2025-02-28", none,
       "Friday", kDate, kRelative, "in a year"},
      {"America/Los_Angeles", "2024-02-29T18:45:00", "this evening", kDetect, kEn, "2024-02-29",
       none, "Thursday", kDate, kCurrent, "this evening"},
      {"America/Los_Angeles", "2024-02-29T18:45:00", "at 6", kDetect, kEn, "2024-02-29", "18:00",
       "Thursday", kTime, kCurrent, "at 6"},
      // Kolkata, minutes before the new year.
      {"Asia/Kolkata", "2024-12-31T23:50:00", "in 15 minutes", kDetect, kEn, "2025-01-01", "00:05",
       "Wednesday", kTime, kRelative, "in 15 minutes"},
      {"Asia/Kolkata", "2024-12-31T23:50:00", "明天", kDetect, kHans, "2025-01-01", none,
       "Wednesday", kDate, kRelative, "明天"},
      {"Asia/Kolkata", "2024-12-31T23:50:00", "下个月的最后一个周五", kDetect, kHans, "2025-01-31",
       none, "Friday", kDate, kCompute, "下个月的最后一个周五"},
      // Sydney on a Sunday.
      {"Australia/Sydney", "2024-06-30T09:00:00", "下周一", kDetect, kHans, "2024-07-01", none,
       "Monday", kDate, kRelative, "下周一"},
      {"Australia/Sydney", "2024-06-30T09:00:00", "this quarter", kDetect, kEn, "2024-04-01", none,
       "Monday", kDate, kCurrent, "this quarter"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.zone) + " " + c.reference_time + " " + c.text;
    auto reference = fixed_offset_datetime(c.zone, c.reference_time);
    ASSERT_TRUE(reference) << label;
    const TemporalResolution r = resolve_temporal(c.text, *reference, c.zone, c.language);
    EXPECT_EQ(r.matched, c.date.has_value()) << label;
    // Checked for unmatched rows too: the language is reported even when no time was found.
    EXPECT_EQ(r.language, c.resolved_language) << label;
    EXPECT_EQ(r.target_date, c.date) << label;
    EXPECT_EQ(r.target_time, c.time) << label;
    EXPECT_EQ(r.target_weekday, c.weekday) << label;
    EXPECT_EQ(r.kind, c.kind) << label;
    EXPECT_EQ(r.scope, c.scope) << label;
    EXPECT_EQ(r.matched_expression, c.expression) << label;
    EXPECT_EQ(r.timezone, c.zone) << label;
    // The reference is echoed in every row, matched or not. In "2024-01-17T10:30:00" the first 10
    // characters are the date and the 5 from index 11 are "10:30", so the seconds are not
    // reported.
    EXPECT_EQ(r.reference_date, std::string(c.reference_time).substr(0, 10)) << label;
    EXPECT_EQ(r.reference_time, std::string(c.reference_time).substr(11, 5)) << label;
  }
}

TEST(ResolveTemporalTable, TakesAnyTextWithoutFailing) {
  auto reference = fixed_offset_datetime("Asia/Shanghai", "2024-01-17T10:30:00");
  ASSERT_TRUE(reference);
  // Broken UTF-8, huge numbers, impossible clocks and very long runs of one character. The string
  // with a null byte needs its explicit length: built from the pointer alone it would end after
  // "tomorrow". The 16 covers 8 letters, the null, 6 more characters and the closing null of the
  // literal.
  const std::string texts[] = {
      "\xE6\x98",           // a cut-off character
      "明\xFF天下午三点",     // a byte that is no UTF-8 at all
      "下个月的第\xE4\xB8",  // cut off inside the n-th weekday form
      std::string("tomorrow\0at 3pm", 16),
      "in 999999 years",
      "999999个月后",
      "at 99",
      "明天99点",
      "25点61分",
      "99999999999999999999点",
      std::string(10000, '3'),
      std::string(3000, '-'),
  };
  for (const std::string& text : texts) {
    // Each text runs with detection and with each language forced, so a Chinese text also meets
    // the English rules and the other way round.
    for (TemporalLanguage language : {TemporalLanguage::Unknown, TemporalLanguage::En,
                                      TemporalLanguage::ZhHans, TemporalLanguage::ZhHant}) {
      const TemporalResolution r = resolve_temporal(text, *reference, "Asia/Shanghai", language);
      // Whether these texts match is left open. If one does, its date must have the 10 characters
      // of YYYY-MM-DD, which a year of more than four digits would exceed. Testing matched first
      // keeps target_date from being read when it may be empty.
      EXPECT_FALSE(r.matched && r.target_date->size() != 10) << text;
    }
  }
}

TEST(ResolveTemporalTable, RunsFromManyThreadsAtOnce) {
  auto reference = fixed_offset_datetime("Asia/Shanghai", "2024-01-17T10:30:00");
  // Has to come before the first thread starts: a fatal assertion returns from the test, and
  // destroying a thread that was not joined ends the program.
  ASSERT_TRUE(reference);
  std::vector<std::thread> threads;
  // Sized up front, so no thread makes the vector grow; each writes just its own element and no
  // lock is needed.
  std::vector<std::optional<std::string>> dates(8);
  for (std::size_t i = 0; i < dates.size(); ++i) {
    // The index is copied because the loop goes on changing it while the thread runs. The
    // reference and the vector are shared, and both outlive the threads, which are joined below.
    threads.emplace_back([&, i] {
      // Even threads read Chinese and odd ones English, so both languages are resolved side by
      // side, each after its own detection.
      const char* text = i % 2 == 0 ? "下个月的第二个星期三" : "tomorrow at 3pm";
      dates[i] = resolve_temporal(text, *reference, "Asia/Shanghai", TemporalLanguage::Unknown)
                     .target_date;
    });
  }
  // The results may be read once all threads are joined; before that, a read could race with a
  // write.
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < dates.size(); ++i) {
    EXPECT_EQ(dates[i], i % 2 == 0 ? "2024-02-14" : "2024-01-18") << i;
  }
}

}  // namespace
}  // namespace vorandel_temporal
