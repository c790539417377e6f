#pragma once

// Time zones of the system's IANA database: the compiled zone files (TZif, RFC 8536) under
// /usr/share/zoneinfo that the tzdata package installs. Only what a reference moment needs:
// the UTC offset in force at an instant, and the offset a local wall-clock time maps to.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/result.h"

namespace vorandel_temporal::zone {

inline constexpr std::string_view kZoneInfoDir = "/usr/share/zoneinfo";
inline constexpr std::string_view kZoneNotFound = "not found in the time-zone database";

// How a local wall-clock time maps onto instants of a zone.
struct LocalOffset {
  enum class Kind {
    Unique,    // one instant: `offset` is the zone's offset then
    Skipped,   // no instant: the clocks jumped over it
    Repeated,  // two instants: the clocks went back over it
  };
  Kind kind = Kind::Unique;
  std::chrono::seconds offset{0};
};

// A zone's offsets over time, as its file lists them. Past the file's last transition the
// last offset stays in force (files installed "fat", as Debian's are, list transitions up to
// 2037).
class ZoneRules {
 public:
  // `transitions` ascending; `offsets[i]` is in force from `transitions[i]` on, and
  // `initial_offset` before the first.
  ZoneRules(std::vector<std::int64_t> transitions, std::vector<std::int32_t> offsets,
            std::int32_t initial_offset);

  std::chrono::seconds offset_at(std::chrono::sys_seconds instant) const;
  LocalOffset offset_for_local(std::chrono::local_seconds local) const;

 private:
  std::vector<std::int64_t> transitions_;
  std::vector<std::int32_t> offsets_;
  std::int32_t initial_offset_;
};

// Whether `name` can name a zone file: components of ASCII letters, digits and "._+-", none
// empty or starting with a dot, not absolute, and outside the "posix" and "right" copies of
// the database. Names from outside are checked with this before they become a path.
bool is_zone_name(std::string_view name);

// The rules of a compiled zone file's bytes; the error says what is wrong with them.
vorandel_platform::Result<ZoneRules> parse_zone_file(std::string_view bytes);

// The zone `name` of the database under `zoneinfo_dir`. An unusable name, or one that names
// no zone file there, fails with kZoneNotFound.
vorandel_platform::Result<ZoneRules> load_zone(std::string_view name,
                                               std::string_view zoneinfo_dir = kZoneInfoDir);

}  // namespace vorandel_temporal::zone
