#pragma once

// What the resolver reports about one text, and its JSON form (all fifteen keys,
// absent values as null).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_temporal/datetime.h"

namespace vorandel_temporal {

// As an input, Unknown asks for detection; as an output it means detection found
// nothing to go by.
enum class TemporalLanguage { En, ZhHans, ZhHant, Unknown };
enum class TemporalKind { Date, Time, Datetime };
enum class TemporalScope { Current, Relative, CalendarCompute, Unsupported };

inline constexpr std::string_view kNthWeekdayOfMonth = "nth_weekday_of_month";

// How an n-th (or last) weekday of a month was computed.
struct CalendarComputeMetadata {
  std::string kind{kNthWeekdayOfMonth};
  std::int32_t year_offset = 0;   // periods naming a year are never computed
  std::int32_t month_offset = 0;  // months from the reference month
  std::int32_t ordinal = 0;       // 1, 2, 3 ... or -1 for the last
  std::uint32_t weekday = 0;      // 0 Sunday ... 6 Saturday

  bool operator==(const CalendarComputeMetadata&) const = default;
};

struct TemporalResolution {
  bool matched = false;
  std::optional<TemporalKind> kind;
  std::optional<TemporalScope> scope;
  TemporalLanguage language = TemporalLanguage::Unknown;
  std::string normalized_query_text;
  std::string reference_date;     // "%Y-%m-%d"
  std::string reference_time;     // "%H:%M"
  std::string reference_weekday;  // "%A"
  std::optional<std::string> target_date;
  std::optional<std::string> target_time;  // only when the time is authoritative
  std::optional<std::string> target_weekday;
  std::string timezone;  // as the caller gave it
  bool target_time_is_authoritative = false;
  std::optional<std::string> matched_expression;
  std::optional<CalendarComputeMetadata> calendar_compute_metadata;

  bool operator==(const TemporalResolution&) const = default;
};

// The unmatched resolution: scope Unsupported, the reference strings filled in,
// every target field absent.
TemporalResolution empty_resolution(TemporalLanguage language, std::string normalized_query_text,
                                    const FixedOffsetDateTime& reference, std::string timezone);

std::string_view to_string(TemporalLanguage language);
std::string_view to_string(TemporalKind kind);
std::string_view to_string(TemporalScope scope);

void to_json(nlohmann::json& out, const CalendarComputeMetadata& metadata);
void to_json(nlohmann::json& out, const TemporalResolution& resolution);

}  // namespace vorandel_temporal
