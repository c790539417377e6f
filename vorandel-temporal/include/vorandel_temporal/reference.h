#pragma once

// What a resolve request gives besides its text: the reference moment, built from
// a local date-time and an IANA zone name, and the language hint.

#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/result.h"
#include "vorandel_temporal/datetime.h"
#include "vorandel_temporal/resolution.h"

namespace vorandel_temporal {

inline constexpr std::string_view kInvalidTimezone = "invalid timezone {}: {}";
inline constexpr std::string_view kInvalidDatetime = "invalid datetime {}: {}";
inline constexpr std::string_view kAmbiguousLocalDatetime =
    "ambiguous local datetime {} for timezone {}";

// The moment that `reference_time` ("%Y-%m-%dT%H:%M:%S", no fraction, no zone)
// denotes in `timezone`, with the zone's offset then. A local time that the zone
// skips or repeats is refused rather than guessed. The error is the text to show.
vorandel_platform::Result<FixedOffsetDateTime> fixed_offset_datetime(
    std::string_view timezone, std::string_view reference_time);

// "en", "zh-Hans" and "zh-Hant" exactly; anything else, or none, asks for detection.
TemporalLanguage parse_locale_hint(const std::optional<std::string>& hint);

}  // namespace vorandel_temporal
