#pragma once

// Wall-clock date-times, the reference moment, grains, and the three formats the
// resolution is written in.

#include <chrono>
#include <string>

namespace vorandel_temporal {

// A date and time of day as a wall clock shows it, to the second, without a zone.
using LocalDateTime = std::chrono::local_seconds;

// A moment together with the UTC offset its zone had then; `local` is its wall-clock
// time (UTC plus the offset).
struct FixedOffsetDateTime {
  LocalDateTime local;
  std::chrono::seconds utc_offset{0};

  bool operator==(const FixedOffsetDateTime&) const = default;
};

// How precisely a point in time was named, finest first.
enum class Grain { None, Second, Minute, Hour, Day, Week, Month, Quarter, Year };

std::string format_date(LocalDateTime time);     // "2024-03-05"
std::string format_time(LocalDateTime time);     // "09:05" (24-hour clock)
std::string format_weekday(LocalDateTime time);  // "Tuesday"

// Whether two wall-clock times fall in the same period of the grain: the same second
// (none, second), minute, hour, day, ISO week, month, quarter or year.
bool same_temporal_bucket(LocalDateTime a, LocalDateTime b, Grain grain);

}  // namespace vorandel_temporal
