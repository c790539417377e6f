/*
 * Checks a time zone name and a local time against each other and fixes the UTC offset that holds
 * at that moment. The zone is looked up first, then the time is read strictly, and last the zone
 * is asked for its offset, so when several inputs are bad the zone is the one reported. Each
 * failure becomes a message that includes the caller's input. Language hints are mapped
 * separately.
 */
#include "vorandel_temporal/reference.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <exception>

namespace vorandel_temporal {
namespace {

using vorandel_platform::Failure;
using vorandel_platform::Result;

inline constexpr std::string_view kZoneNotFound = "not found in the time-zone database";
inline constexpr std::string_view kPrematureEnd = "premature end of input";
inline constexpr std::string_view kInvalidCharacters = "input contains invalid characters";
inline constexpr std::string_view kTrailingInput = "trailing input";
inline constexpr std::string_view kOutOfRange = "input is out of range";

// Reads "%Y-%m-%dT%H:%M:%S" with every field at its full width, nothing before or
// after; the error describes the first fault.
class LocalDateTimeReader {
 public:
  explicit LocalDateTimeReader(std::string_view text) : text_(text) {}

  // Fields are read strictly left to right and share pos_, so the first fault ends the reading.
  // The errors are views of the constants above and stay valid after the reader is gone.
  Result<LocalDateTime, std::string_view> read() {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (auto fault = number(4, year); !fault.empty()) return Failure{fault};
    if (auto fault = separator('-'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, month); !fault.empty()) return Failure{fault};
    if (auto fault = separator('-'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, day); !fault.empty()) return Failure{fault};
    if (auto fault = separator('T'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, hour); !fault.empty()) return Failure{fault};
    if (auto fault = separator(':'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, minute); !fault.empty()) return Failure{fault};
    if (auto fault = separator(':'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, second); !fault.empty()) return Failure{fault};
    // Tested before the ranges: "2024-13-01T00:00:00Z" is reported as trailing input, not as out
    // of range.
    if (pos_ != text_.size()) return Failure{kTrailingInput};

    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // ok() covers month lengths and leap years. Hour 24 and second 60 are refused.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return Failure{kOutOfRange};
    return std::chrono::local_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
  }

 private:
  // Reads exactly `width` digits into `out`; an empty view means success, anything else is the
  // reason for the failure.
  std::string_view number(int width, int& out) {
    out = 0;
    for (int i = 0; i < width; ++i, ++pos_) {
      if (pos_ >= text_.size()) return kPrematureEnd;
      const char c = text_[pos_];
      if (c < '0' || c > '9') return kInvalidCharacters;
      out = out * 10 + (c - '0');
    }
    return {};
  }

  // Running out of text and meeting another character are told apart, and the position moves only
  // on a match.
  std::string_view separator(char expected) {
    if (pos_ >= text_.size()) return kPrematureEnd;
    if (text_[pos_] != expected) return kInvalidCharacters;
    ++pos_;
    return {};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The zone, or the reason it cannot be used. The database lists the zone files it
// found, so a name only ever selects one of those.
Result<const date::time_zone*> find_zone(std::string_view name) {
  try {
    // Loading the database in a step of its own keeps "no database" apart from "no such zone",
    // since both arrive as exceptions.
    date::get_tzdb();
  } catch (const std::exception& e) {  // no readable database on this machine
    return Failure{std::string(e.what())};
  }
  try {
    // The zone belongs to the database, so callers must not delete the pointer.
    return date::locate_zone(name);
  } catch (const std::exception&) {  // locate_zone's way of saying the name is not there
    return Failure{std::string(kZoneNotFound)};
  }
}

}  // namespace

Result<FixedOffsetDateTime> fixed_offset_datetime(std::string_view timezone,
                                                  std::string_view reference_time) {
  auto zone = find_zone(timezone);
  if (!zone) return Failure{fmt::format(kInvalidTimezone, timezone, zone.error())};

  auto local = LocalDateTimeReader(reference_time).read();
  if (!local) return Failure{fmt::format(kInvalidDatetime, reference_time, local.error())};

  date::local_info info;
  try {
    // The date library has its own local time type, so the value crosses over as a count of
    // seconds since the epoch.
    info = (*zone)->get_info(date::local_seconds(local->time_since_epoch()));
  } catch (const std::exception& e) {  // a zone file that cannot be read
    return Failure{fmt::format(kInvalidTimezone, timezone, e.what())};
  }
  // A local time that a clock change skips and one that it repeats both end here, as neither has a
  // single offset.
  if (info.result != date::local_info::unique) {
    return Failure{fmt::format(kAmbiguousLocalDatetime, reference_time, timezone)};
  }
  // For a unique time, `first` holds the one period that applies.
  return FixedOffsetDateTime{*local, info.first.offset};
}

// Only these exact spellings count: "EN" or a bare "zh" gives Unknown, just like no hint.
TemporalLanguage parse_locale_hint(const std::optional<std::string>& hint) {
  if (!hint) return TemporalLanguage::Unknown;
  if (*hint == "en") return TemporalLanguage::En;
  if (*hint == "zh-Hans") return TemporalLanguage::ZhHans;
  if (*hint == "zh-Hant") return TemporalLanguage::ZhHant;
  return TemporalLanguage::Unknown;
}

}  // namespace vorandel_temporal
