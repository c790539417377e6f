#pragma once

// Time stamps. system_clock has nanosecond resolution here; functions taking a
// time point keep whatever precision they are given.

#include <chrono>
#include <cstdint>
#include <string>

namespace vorandel_platform {

using SystemTime = std::chrono::system_clock::time_point;

// RFC 3339 in UTC with exactly three fraction digits and "Z":
// "2024-05-01T12:34:56.789Z" (the fraction is truncated, not rounded).
std::string rfc3339_millis(SystemTime time);
std::string now_rfc3339_millis();

// RFC 3339 in UTC with the numeric offset "+00:00" and as many fraction digits
// as needed among 0, 3, 6 and 9: "2024-05-01T12:34:56+00:00",
// "2024-05-01T12:34:56.120+00:00", "2024-05-01T12:34:56.000001+00:00".
std::string rfc3339_offset(SystemTime time);

// Milliseconds since the Unix epoch (negative before it).
std::int64_t unix_millis(SystemTime time);
std::int64_t unix_millis_now();

}  // namespace vorandel_platform
