/*
 * Checks how a query text and a reference time become a resolution, with a fake extractor in place
 * of the real one so that a test decides what was found. resolve_with passes a fixed reference and
 * zone name, while the fake records the text and locale it was given and counts its calls. The
 * tests pin text clean-up, language choice, the pick among findings and the reading of a grain.
 * The Chinese nth-weekday form is computed without the extractor, which the call count shows.
 */
#include "vorandel_temporal/resolve.h"

#include <gtest/gtest.h>

#include "extract_test_support.h"
#include "resolve_steps.h"

namespace vorandel_temporal {
namespace {

using extract::clock;
using extract::day;
using extract::Finding;
using extract::Locale;
using extract::range;
using extract::TimePoint;

// Wednesday 17 January 2024, 10:30, UTC+8.
const FixedOffsetDateTime kReference{wall(2024, 1, 17, 10, 30), std::chrono::hours(8)};
constexpr const char* kZone = "Asia/Shanghai";

// Hands out fixed findings and remembers how it was asked.
struct FakeExtractor {
  std::vector<Finding> findings;
  int calls = 0;
  std::string text;
  // Starts as English, so a Chinese value afterwards proves that the extractor was called.
  Locale locale = Locale::English;

  // The returned function holds a pointer to this fake, which must therefore outlive it. It reads
  // the findings when called, so a test may replace them between two resolutions.
  Extractor get() {
    return [this](std::string_view t, Locale l, LocalDateTime) {
      ++calls;
      text = std::string(t);
      locale = l;
      return findings;
    };
  }
};

TemporalResolution resolve_with(std::string_view text, FakeExtractor& fake,
                                TemporalLanguage language = TemporalLanguage::Unknown) {
  return resolve_temporal_with(text, kReference, kZone, language, fake.get());
}

// Ideographic spaces (U+3000) are trimmed at the ends, and one between words becomes a plain
// space. A single traditional character is enough for ZhHant: the last one in "这个星期五 這" outweighs
// the simplified 这. Digits without letters stay Unknown, which reaches the extractor as English,
// and full-width digits are kept.
TEST(ResolveTemporal, NormalisesTheTextAndDetectsItsLanguage) {
  struct Case {
    const char* text;
    const char* normalized;
    TemporalLanguage language;
    Locale locale;
  };
  const Case cases[] = {
      {"", "", TemporalLanguage::Unknown, Locale::English},
      {" \t\u3000 \n", "", TemporalLanguage::Unknown, Locale::English},
      {"\u3000明天\u3000下午\u3000", "明天 下午", TemporalLanguage::ZhHans, Locale::Chinese},
      {"明天下午三点", "明天下午三点", TemporalLanguage::ZhHans, Locale::Chinese},
      {"明天下午三點", "明天下午三點", TemporalLanguage::ZhHant, Locale::Chinese},
      {"这个星期五 這", "这个星期五 這", TemporalLanguage::ZhHant, Locale::Chinese},
      {"下週五", "下週五", TemporalLanguage::ZhHant, Locale::Chinese},
      {"3 pm 明天", "3 pm 明天", TemporalLanguage::ZhHans, Locale::Chinese},
      {" 3 pm ", "3 pm", TemporalLanguage::En, Locale::English},
      {"12:30", "12:30", TemporalLanguage::Unknown, Locale::English},
      {"１２：３０", "１２：３０", TemporalLanguage::Unknown, Locale::English},
  };
  for (const Case& c : cases) {
    FakeExtractor fake;
    const TemporalResolution r = resolve_with(c.text, fake);
    EXPECT_EQ(r.normalized_query_text, c.normalized) << c.text;
    EXPECT_EQ(r.language, c.language) << c.text;
    EXPECT_EQ(fake.text, c.normalized) << c.text;
    EXPECT_EQ(fake.locale, c.locale) << c.text;
    EXPECT_FALSE(r.matched) << c.text;
  }
}

// A given language wins over what the text shows, and it also picks the extractor's locale: 明天
// passed as En is searched in English.
TEST(ResolveTemporal, UsesAGivenLanguageAsItIs) {
  FakeExtractor fake;
  EXPECT_EQ(resolve_with("", fake, TemporalLanguage::ZhHant).language, TemporalLanguage::ZhHant);
  // Chinese here means that the extractor is called even for an empty text.
  EXPECT_EQ(fake.locale, Locale::Chinese);
  EXPECT_EQ(resolve_with("明天", fake, TemporalLanguage::En).language, TemporalLanguage::En);
  EXPECT_EQ(fake.locale, Locale::English);
}

TEST(ResolveTemporal, AnUnmatchedResultKeepsTheReferenceAndNothingElse) {
  FakeExtractor fake;
  const TemporalResolution r = resolve_with("nothing here", fake);
  // Fields not set below keep their defaults, so the whole-object comparison also fails if an
  // unmatched result carries a target, a kind or an expression.
  TemporalResolution expected;
  expected.scope = TemporalScope::Unsupported;
  expected.language = TemporalLanguage::En;
  expected.normalized_query_text = "nothing here";
  expected.reference_date = "2024-01-17";
  expected.reference_time = "10:30";
  expected.reference_weekday = "Wednesday";
  expected.timezone = kZone;
  EXPECT_EQ(r, expected);
  EXPECT_EQ(empty_resolution(TemporalLanguage::En, "nothing here", kReference, kZone), expected);
}

// Length decides first: "tomorrow" and "next day" have 8 bytes, "today" 5 and "friday" 6, so the
// later of the two longest wins although "friday" comes after it.
TEST(ResolveTemporal, TakesTheLongestFindingAndTheLastOfEquals) {
  FakeExtractor fake;
  fake.findings = {{"today", day(2024, 1, 17)},
                   {"tomorrow", day(2024, 1, 18)},
                   {"next day", day(2024, 1, 19)},
                   {"friday", day(2024, 1, 20)}};
  TemporalResolution r = resolve_with("today tomorrow next day friday", fake);
  EXPECT_EQ(r.matched_expression, "next day");
  EXPECT_EQ(r.target_date, "2024-01-19");

  fake.findings = {{"周五", day(2024, 1, 19)}, {"下周", day(2024, 1, 22, Grain::Week)}};
  r = resolve_with("周五下周", fake);
  EXPECT_EQ(r.matched_expression, "下周");
  EXPECT_EQ(r.target_date, "2024-01-22");
}

// With neither end there is no date to give, so the finding leaves the result unmatched.
TEST(ResolveTemporal, ReadsAnIntervalByItsStartOrElseItsEnd) {
  struct Case {
    const char* name;
    extract::TimeValue value;
    std::optional<std::string> date;
  };
  const Case cases[] = {
      {"start", range(day(2024, 1, 18), day(2024, 1, 25)), "2024-01-18"},
      {"open at the start", range(std::nullopt, day(2024, 1, 25)), "2024-01-25"},
      {"open at the end", range(day(2024, 1, 18), std::nullopt), "2024-01-18"},
      {"neither end", range(std::nullopt, std::nullopt), std::nullopt},
  };
  for (const Case& c : cases) {
    FakeExtractor fake;
    fake.findings = {{"x", c.value}};
    const TemporalResolution r = resolve_with("x", fake);
    EXPECT_EQ(r.matched, c.date.has_value()) << c.name;
    EXPECT_EQ(r.target_date, c.date) << c.name;
  }
}

// Scope compares the point with the reference at the point's grain: 10:00 by the hour is Current
// against 10:30, while 10:31 by the minute is Relative. 21 January is the Sunday of the
// reference's ISO week, which began on Monday the 15th; the 22nd opens the next. Grain none
// compares down to the second.
TEST(ResolveTemporal, TheGrainDecidesKindScopeAndTime) {
  struct Case {
    const char* name;
    TimePoint point;
    TemporalKind kind;
    TemporalScope scope;
    std::optional<std::string> time;
  };
  const Case cases[] = {
      {"grain none",
       {wall(2024, 1, 17, 10, 30), Grain::None},
       TemporalKind::Datetime,
       TemporalScope::Current,
       std::nullopt},
      {"grain none, another second",
       {wall(2024, 1, 17, 10, 30, 1), Grain::None},
       TemporalKind::Datetime,
       TemporalScope::Relative,
       std::nullopt},
      {"second", clock(2024, 1, 17, 10, 30, Grain::Second), TemporalKind::Time,
       TemporalScope::Current, "10:30"},
      {"minute", clock(2024, 1, 17, 10, 31, Grain::Minute), TemporalKind::Time,
       TemporalScope::Relative, "10:31"},
      {"hour", clock(2024, 1, 17, 10, 0, Grain::Hour), TemporalKind::Time, TemporalScope::Current,
       "10:00"},
      {"day, the reference date", day(2024, 1, 17), TemporalKind::Date, TemporalScope::Current,
       std::nullopt},
      {"day, the next day", day(2024, 1, 18), TemporalKind::Date, TemporalScope::Relative,
       std::nullopt},
      {"week, the same ISO week", day(2024, 1, 21, Grain::Week), TemporalKind::Date,
       TemporalScope::Current, std::nullopt},
      {"week, the next", day(2024, 1, 22, Grain::Week), TemporalKind::Date, TemporalScope::Relative,
       std::nullopt},
      {"month", day(2024, 1, 1, Grain::Month), TemporalKind::Date, TemporalScope::Current,
       std::nullopt},
      {"quarter", day(2024, 4, 1, Grain::Quarter), TemporalKind::Date, TemporalScope::Relative,
       std::nullopt},
      {"year", day(2024, 12, 31, Grain::Year), TemporalKind::Date, TemporalScope::Current,
       std::nullopt},
  };
  for (const Case& c : cases) {
    FakeExtractor fake;
    fake.findings = {{"it", c.point}};
    const TemporalResolution r = resolve_with("it", fake);
    ASSERT_TRUE(r.matched) << c.name;
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.scope, c.scope) << c.name;
    EXPECT_EQ(r.target_time, c.time) << c.name;
    // A time is authoritative exactly when one is given; grain none has a clock time in its point
    // but reports neither.
    EXPECT_EQ(r.target_time_is_authoritative, c.time.has_value()) << c.name;
    // The day is not moved to the start of its period: the week point of 21 January gives
    // 2024-01-21, not Monday the 15th.
    EXPECT_EQ(r.target_date, format_date(c.point.wall)) << c.name;
    EXPECT_EQ(r.target_weekday, format_weekday(c.point.wall)) << c.name;
    EXPECT_EQ(r.matched_expression, "it") << c.name;
    EXPECT_EQ(r.calendar_compute_metadata, std::nullopt) << c.name;
  }
}

// A finding of day grain is refused when the text asks for a time, since a date does not answer
// that; an hour or minute finding is kept. The question may stand at the start, middle or end of
// the text, and "What TIME" shows that English case is ignored.
TEST(ResolveTemporal, AQuestionForTheTimeNeedsAFindingThatGivesOne) {
  struct Case {
    const char* text;
    TemporalLanguage language;
    TimePoint point;
    bool matched;
  };
  const Case cases[] = {
      {"What time is the meeting tomorrow", TemporalLanguage::Unknown, day(2024, 1, 18), false},
      {"What TIME tomorrow", TemporalLanguage::Unknown, clock(2024, 1, 18, 15, 0, Grain::Hour),
       true},
      {"tomorrow, which time", TemporalLanguage::Unknown, day(2024, 1, 18), false},
      {"what day, and what time is it", TemporalLanguage::Unknown, day(2024, 1, 18), false},
      {"tomorrow at what time", TemporalLanguage::Unknown, clock(2024, 1, 18, 10, 0, Grain::Minute),
       true},
      {"明天几点开会", TemporalLanguage::Unknown, day(2024, 1, 18), false},
      {"明天幾點開會", TemporalLanguage::Unknown, day(2024, 1, 18), false},
      {"周五什么时候", TemporalLanguage::Unknown, day(2024, 1, 19), false},
      {"週五什麼時候", TemporalLanguage::Unknown, day(2024, 1, 19), false},
      {"明天几点", TemporalLanguage::Unknown, clock(2024, 1, 18, 9, 0, Grain::Hour), true},
      // The questions are looked for in the language in use only.
      {"明天几点", TemporalLanguage::En, day(2024, 1, 18), true},
      {"what time 明天", TemporalLanguage::ZhHans, day(2024, 1, 18), true},
  };
  for (const Case& c : cases) {
    FakeExtractor fake;
    fake.findings = {{"x", c.point}};
    const TemporalResolution r = resolve_with(c.text, fake, c.language);
    EXPECT_EQ(r.matched, c.matched) << c.text;
    if (!c.matched) {
      EXPECT_EQ(r.scope, TemporalScope::Unsupported) << c.text;
    }
  }
}

// The month is the reference month plus the offset, then the ordinal counts its weekdays. For
// 下个月的第二个星期三, January plus 1 is February 2024, whose first Wednesday is the 7th and second the
// 14th. An ordinal of -1 takes the last one: the Fridays of January are 5, 12, 19 and 26.
TEST(ResolveTemporal, ComputesTheNthWeekdayOfARelativeMonth) {
  struct Case {
    const char* text;
    const char* date;
    const char* weekday;
    std::int32_t month_offset;
    std::int32_t ordinal;
    // Counted from Sunday as 0, so 星期日, 周日 and 星期天 give 0 and Friday gives 5.
    std::uint32_t weekday_number;
  };
  const Case cases[] = {
      {"下个月的第二个星期三", "2024-02-14", "Wednesday", 1, 2, 3},
      {"下個月的第二個星期三", "2024-02-14", "Wednesday", 1, 2, 3},
      {"下个月的第二个星期三开会", "2024-02-14", "Wednesday", 1, 2, 3},
      {"本月最后一个星期五", "2024-01-26", "Friday", 0, -1, 5},
      {"本月最後一個週五", "2024-01-26", "Friday", 0, -1, 5},
      {"这个月最后星期日", "2024-01-28", "Sunday", 0, -1, 0},
      {"两个月前的第一个周日", "2023-11-05", "Sunday", -2, 1, 0},
      {"三个月后的第一个星期一", "2024-04-01", "Monday", 3, 1, 1},
      {"上个月第3个星期天", "2023-12-17", "Sunday", -1, 3, 0},
      {"12个月后的第一个星期一", "2025-01-06", "Monday", 12, 1, 1},
  };
  for (const Case& c : cases) {
    FakeExtractor fake;
    const TemporalResolution r = resolve_with(c.text, fake);
    ASSERT_TRUE(r.matched) << c.text;
    EXPECT_EQ(fake.calls, 0) << c.text;
    EXPECT_EQ(r.kind, TemporalKind::Date) << c.text;
    EXPECT_EQ(r.scope, TemporalScope::CalendarCompute) << c.text;
    EXPECT_EQ(r.target_date, c.date) << c.text;
    EXPECT_EQ(r.target_weekday, c.weekday) << c.text;
    EXPECT_EQ(r.target_time, std::nullopt) << c.text;
    EXPECT_FALSE(r.target_time_is_authoritative) << c.text;
    EXPECT_EQ(r.matched_expression, c.text) << c.text;
    // The year offset keeps its default, also for 12 months ahead: the crossing into 2025 is told
    // by a month offset of 12 alone.
    CalendarComputeMetadata metadata;
    metadata.month_offset = c.month_offset;
    metadata.ordinal = c.ordinal;
    metadata.weekday = c.weekday_number;
    EXPECT_EQ(r.calendar_compute_metadata, metadata) << c.text;
  }
}

// December 2024 plus 1 is January 2025, which starts on a Wednesday, so its first Friday is the
// 3rd. January 2024 minus 1 is December 2023, with its last Monday on the 25th.
TEST(ResolveTemporal, CarriesTheComputedMonthIntoTheNextOrPreviousYear) {
  FakeExtractor fake;
  const FixedOffsetDateTime december{wall(2024, 12, 20, 9, 0), std::chrono::hours(8)};
  TemporalResolution r = resolve_temporal_with("下个月的第一个星期五", december, kZone,
                                               TemporalLanguage::Unknown, fake.get());
  EXPECT_EQ(r.target_date, "2025-01-03");
  r = resolve_temporal_with("上个月的最后一个星期一", kReference, kZone, TemporalLanguage::Unknown,
                            fake.get());
  EXPECT_EQ(r.target_date, "2023-12-25");
}

// A Chinese text that speaks of an nth weekday but cannot be computed stays unmatched and goes no
// further. The extractor might recognise just the month in it and so answer with a wrong date.
TEST(ResolveTemporal, DoesNotTrustTheExtractorWithAnUncomputedNthWeekday) {
  const char* cases[] = {
      "下个月第五个星期一",        // February 2024 has four Mondays
      "明年的第二个星期三",        // a period naming a year is never computed
      "第二个星期三",              // no period
      "我们下个月的第二个星期三",  // words before the period
      "下个月的第0个星期三",
      "下个月的第4294967295个星期一",  // not the last one, though it is -1 in 32 bits
      "2147483648个月后的第一个星期一",  // beyond a 32-bit month offset
      "999999个月后的第一个星期一",      // beyond the calendar
      "下个月的最后的星期三",
  };
  for (const char* text : cases) {
    FakeExtractor fake;
    // Falling through to the extractor would match this and give 2024-02-01.
    fake.findings = {{"下个月", day(2024, 2, 1, Grain::Month)}};
    const TemporalResolution r = resolve_with(text, fake);
    EXPECT_FALSE(r.matched) << text;
    EXPECT_EQ(fake.calls, 0) << text;
  }
}

// The same text is computed as 2024-02-14 in Chinese; with the language given as En the finding's
// date must come out instead.
TEST(ResolveTemporal, LeavesTheNthWeekdayFormToTheExtractorOutsideChinese) {
  FakeExtractor fake;
  fake.findings = {{"x", day(2024, 1, 18)}};
  const TemporalResolution r = resolve_with("下个月的第二个星期三", fake, TemporalLanguage::En);
  EXPECT_EQ(fake.calls, 1);
  EXPECT_EQ(r.target_date, "2024-01-18");
}

// Comparing the dumped string fixes key names, order and null handling together: an absent value
// is written as null, its key is not dropped. A plain nlohmann::json object keeps its keys sorted,
// whatever order they are set in.
TEST(ResolutionJson, WritesAllFifteenKeysInAscendingOrder) {
  FakeExtractor fake;
  EXPECT_EQ(nlohmann::json(resolve_with("nothing", fake)).dump(),
            R"({"calendar_compute_metadata":null,"kind":null,"language":"En","matched":false,)"
            R"("matched_expression":null,"normalized_query_text":"nothing",)"
            R"("reference_date":"2024-01-17","reference_time":"10:30",)"
            R"("reference_weekday":"Wednesday","scope":"Unsupported","target_date":null,)"
            R"("target_time":null,"target_time_is_authoritative":false,"target_weekday":null,)"
            R"("timezone":"Asia/Shanghai"})");
  EXPECT_EQ(nlohmann::json(resolve_with("本月最后一个星期五", fake)).dump(),
            R"({"calendar_compute_metadata":{"kind":"nth_weekday_of_month","month_offset":0,)"
            R"("ordinal":-1,"weekday":5,"year_offset":0},"kind":"Date","language":"ZhHans",)"
            R"("matched":true,"matched_expression":"本月最后一个星期五",)"
            R"("normalized_query_text":"本月最后一个星期五","reference_date":"2024-01-17",)"
            R"("reference_time":"10:30","reference_weekday":"Wednesday",)"
            R"("scope":"CalendarCompute","target_date":"2024-01-26","target_time":null,)"
            R"("target_time_is_authoritative":false,"target_weekday":"Friday",)"
            R"("timezone":"Asia/Shanghai"})");
}

}  // namespace
}  // namespace vorandel_temporal
