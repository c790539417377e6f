/*
 * Checks how a zone name and a local time text become a reference time with a fixed UTC offset,
 * and which inputs are refused with which message. fixed_offset_datetime gives either a value or
 * an error text, so the tests assert which one they hold before reading it. The expected offsets
 * rest on the time-zone database. The last test covers the language hint, which is independent of
 * the rest.
 */
#include "vorandel_temporal/reference.h"

#include <gtest/gtest.h>

#include "wall_time.h"

namespace vorandel_temporal {
namespace {

using namespace std::chrono;

TEST(FixedOffsetDateTime, TakesTheZonesOffsetAtThatLocalTime) {
  struct Case {
    const char* zone;
    const char* local;
    LocalDateTime wall;
    seconds offset;
  };
  // The offset belongs to the local date, not to the zone alone: New York is at -5 hours in
  // January and -4 in July. Offsets need not be whole hours, as Kolkata and Kathmandu show. Lord
  // Howe shifts by just 30 minutes, so 02:15 on 7 April already lies past its repeated half hour
  // and has one clear offset.
  const Case cases[] = {
      {"Asia/Shanghai", "2024-01-17T10:30:00", wall(2024, 1, 17, 10, 30), hours(8)},
      {"UTC", "2024-02-29T23:59:59", wall(2024, 2, 29, 23, 59, 59), hours(0)},
      {"Asia/Kolkata", "2024-06-01T08:00:00", wall(2024, 6, 1, 8, 0), hours(5) + minutes(30)},
      {"Asia/Kathmandu", "2024-06-01T08:00:00", wall(2024, 6, 1, 8, 0), hours(5) + minutes(45)},
      {"America/New_York", "2024-01-15T09:00:00", wall(2024, 1, 15, 9, 0), hours(-5)},
      {"America/New_York", "2024-07-15T09:00:00", wall(2024, 7, 15, 9, 0), hours(-4)},
      // Either side of the spring-forward gap and of the repeated autumn hour.
      {"America/New_York", "2024-03-10T01:59:59", wall(2024, 3, 10, 1, 59, 59), hours(-5)},
      {"America/New_York", "2024-03-10T03:00:00", wall(2024, 3, 10, 3, 0), hours(-4)},
      {"Europe/Berlin", "2024-10-27T01:59:59", wall(2024, 10, 27, 1, 59, 59), hours(2)},
      {"Europe/Berlin", "2024-10-27T03:00:00", wall(2024, 10, 27, 3, 0), hours(1)},
      {"Australia/Lord_Howe", "2024-04-07T02:15:00", wall(2024, 4, 7, 2, 15),
       hours(10) + minutes(30)},
  };
  for (const Case& c : cases) {
    auto reference = fixed_offset_datetime(c.zone, c.local);
    // A fatal assertion, because the lines below dereference the result.
    ASSERT_TRUE(reference) << c.zone << " " << c.local << ": " << reference.error();
    EXPECT_EQ(reference->local, c.wall) << c.zone << " " << c.local;
    EXPECT_EQ(reference->utc_offset, c.offset) << c.zone << " " << c.local;
  }
}

TEST(FixedOffsetDateTime, RefusesLocalTimesTheZoneSkipsOrRepeats) {
  // Skipped and repeated times share one message. On 10 March New York jumps from 02:00 to 03:00,
  // so 02:30 never occurs; on 3 November 01:30 occurs twice, at -4 and at -5 hours. The Berlin
  // rows sit on the edges: 02:00:00 is the first skipped second and 02:59:59 the last repeated
  // one.
  const std::pair<const char*, const char*> cases[] = {
      {"America/New_York", "2024-03-10T02:30:00"},     // skipped
      {"America/New_York", "2024-11-03T01:30:00"},     // repeated
      {"Europe/Berlin", "2024-03-31T02:00:00"},        // skipped
      {"Europe/Berlin", "2024-10-27T02:59:59"},        // repeated
      {"Australia/Lord_Howe", "2024-10-06T02:15:00"},  // a half-hour gap
      {"Australia/Lord_Howe", "2024-04-07T01:45:00"},  // a repeated half hour
  };
  for (const auto& [zone, local] : cases) {
    auto reference = fixed_offset_datetime(zone, local);
    ASSERT_FALSE(reference) << zone << " " << local;
    EXPECT_EQ(reference.error(),
              std::string("ambiguous local datetime ") + local + " for timezone " + zone);
  }
}

// The text must be a full date, a "T" and a time with seconds, each field zero-padded. The message
// tells how it failed: anything after a complete time, even "Z" or an offset, is trailing input,
// while a text that stops early is a premature end. 29 February 2023 and hour 24 are out of range
// and are not carried over.
TEST(FixedOffsetDateTime, RefusesTextsOutsideTheFormat) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-01-17T10:30:00.5", "invalid datetime 2024-01-17T10:30:00.5: trailing input"},
      {"2024-01-17T10:30:00Z", "invalid datetime 2024-01-17T10:30:00Z: trailing input"},
      {"2024-01-17T10:30:00+08:00", "invalid datetime 2024-01-17T10:30:00+08:00: trailing input"},
      {"2024-01-17 10:30:00",
       "invalid datetime 2024-01-17 10:30:00: input contains invalid characters"},
      {"2024-1-17T10:30:00",
       "invalid datetime 2024-1-17T10:30:00: input contains invalid characters"},
      {"2024-01-17T10:30", "invalid datetime 2024-01-17T10:30: premature end of input"},
      {"", "invalid datetime : premature end of input"},
      {"2024-13-01T00:00:00", "invalid datetime 2024-13-01T00:00:00: input is out of range"},
      {"2023-02-29T00:00:00", "invalid datetime 2023-02-29T00:00:00: input is out of range"},
      {"2024-01-17T24:00:00", "invalid datetime 2024-01-17T24:00:00: input is out of range"},
      {"2024-01-17T10:60:00", "invalid datetime 2024-01-17T10:60:00: input is out of range"},
  };
  for (const auto& [local, message] : cases) {
    auto reference = fixed_offset_datetime("Asia/Shanghai", local);
    ASSERT_FALSE(reference) << local;
    EXPECT_EQ(reference.error(), message);
  }
}

TEST(FixedOffsetDateTime, RefusesZonesNotInTheDatabaseBeforeLookingAtTheTime) {
  // Zone names are case-sensitive. A path, or the name of a data file such as zone.tab, gets the
  // same refusal as an unknown city.
  const std::pair<const char*, const char*> cases[] = {
      {"Mars/Olympus_Mons",
       "invalid timezone Mars/Olympus_Mons: not found in the time-zone database"},
      {"", "invalid timezone : not found in the time-zone database"},
      {"asia/shanghai", "invalid timezone asia/shanghai: not found in the time-zone database"},
      {"../../../etc/passwd",
       "invalid timezone ../../../etc/passwd: not found in the time-zone database"},
      {"zone.tab", "invalid timezone zone.tab: not found in the time-zone database"},
  };
  for (const auto& [zone, message] : cases) {
    // The time text is invalid as well, so a message about the zone proves that the zone is
    // checked first.
    auto reference = fixed_offset_datetime(zone, "not a time either");
    ASSERT_FALSE(reference) << zone;
    EXPECT_EQ(reference.error(), message);
  }
}

// Tags are compared exactly, with no case folding and no fallback from a regional tag: "zh-CN"
// does not become ZhHans. A missing hint and an empty one both give Unknown.
TEST(ParseLocaleHint, KnowsThreeExactTagsAndDetectsForEverythingElse) {
  const std::pair<std::optional<std::string>, TemporalLanguage> cases[] = {
      {"en", TemporalLanguage::En},
      {"zh-Hans", TemporalLanguage::ZhHans},
      {"zh-Hant", TemporalLanguage::ZhHant},
      {"EN", TemporalLanguage::Unknown},
      {"zh-hans", TemporalLanguage::Unknown},
      {"zh-CN", TemporalLanguage::Unknown},
      {"en-US", TemporalLanguage::Unknown},
      {"", TemporalLanguage::Unknown},
      {std::nullopt, TemporalLanguage::Unknown},
  };
  for (const auto& [hint, language] : cases) {
    EXPECT_EQ(parse_locale_hint(hint), language) << hint.value_or("(none)");
  }
}

}  // namespace
}  // namespace vorandel_temporal
