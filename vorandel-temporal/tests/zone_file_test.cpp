/*
 * Builds compiled zone files as byte strings, parses them and checks the offsets they give for
 * instants and for wall times. Small made-up zones are held as lists that header() and block()
 * turn into bytes and zone_file() joins. Damaged variants must be refused with a given message,
 * and the last tests cover zone names and loading from a temporary database folder.
 */
#include "zone_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_temporal::zone {
namespace {

using namespace std::chrono;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

// Writes the low `bytes` bytes, highest first: 3600 in four bytes becomes 00 00 0E 10.
void put_big_endian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// At transitions[i] the zone switches to offsets[type_of[i]], so the first two lists need equal
// length. Before the first transition the tests expect the offset of type 0.
struct ZoneData {
  std::vector<std::int64_t> transitions;
  std::vector<unsigned char> type_of;  // per transition
  std::vector<std::int32_t> offsets;   // per time type
};

// Makes 44 bytes: 4 of magic, the version, 15 reserved zeros and six 4-byte counts. A version of
// NUL marks the first format, which has a 32-bit block alone.
std::string header(char version, const ZoneData& z) {
  std::string out = "TZif";
  out += version;
  out += std::string(15, '\0');
  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt ("UTC\0" is the one designation)
  for (std::size_t count : {std::size_t{0}, std::size_t{0}, std::size_t{0}, z.transitions.size(),
                            z.offsets.size(), std::size_t{4}}) {
    put_big_endian(out, count, 4);
  }
  return out;
}

std::string block(const ZoneData& z, int time_size) {
  std::string out;
  for (std::int64_t t : z.transitions)
    put_big_endian(out, static_cast<std::uint64_t>(t), time_size);
  for (unsigned char type : z.type_of) out += static_cast<char>(type);
  for (std::int32_t offset : z.offsets) {
    put_big_endian(out, static_cast<std::uint32_t>(offset), 4);
    out += '\0';  // isdst
    out += '\0';  // designation index
  }
  // The length is given because the constructor would otherwise stop at the NUL, and the header's
  // count of 4 includes it.
  out += std::string("UTC\0", 4);
  return out;
}

// A compiled zone file as zic writes it: the 32-bit block, then (version 2 on) the 64-bit one
// and the footer. `v1` stands in for the first block, to show that a reader skips it.
std::string zone_file(const ZoneData& z, char version = '2',
                      std::optional<ZoneData> v1 = std::nullopt) {
  const ZoneData& first = v1 ? *v1 : z;
  std::string out = header(version, first) + block(first, 4);
  if (version == '\0') return out;
  // The footer names a +1h zone, yet kSummer is expected at 0 long after 5000: the last
  // transition's offset goes on.
  return out + header(version, z) + block(z, 8) + "\n<+01>-1\n";
}

// Offset 0 before 1000, +1h from 1000, back to 0 from 5000.
const ZoneData kSummer{{1000, 5000}, {1, 0}, {0, 3600}};

// An instant, where wall() below is a clock reading; the same number names two different moments
// when the offset is not 0.
sys_seconds at(std::int64_t t) { return sys_seconds(seconds(t)); }
local_seconds wall(std::int64_t t) { return local_seconds(seconds(t)); }

TEST(ZoneFile, OffsetsChangeAtEachTransitionInstant) {
  for (char version : {'\0', '2', '3'}) {
    auto rules = parse_zone_file(zone_file(kSummer, version));
    ASSERT_TRUE(rules) << rules.error();
    const std::pair<std::int64_t, seconds> cases[] = {
        {-100000, seconds(0)}, {999, seconds(0)},  {1000, hours(1)},
        {4999, hours(1)},      {5000, seconds(0)}, {9000000000, seconds(0)},
    };
    for (const auto& [t, offset] : cases) {
      EXPECT_EQ(rules->offset_at(at(t)), offset) << "version " << int(version) << " at " << t;
    }
  }
}

TEST(ZoneFile, ReadsTheSixtyFourBitBlockPastTheFirst) {
  // A first block that says something else entirely is only skipped.
  const ZoneData decoy{{0}, {0}, {-7200}};
  const ZoneData late{{5000000000}, {1}, {0, 3600}};  // beyond 32-bit time
  auto rules = parse_zone_file(zone_file(late, '2', decoy));
  ASSERT_TRUE(rules) << rules.error();
  // The decoy's -2h would show in both checks if the first block were read.
  EXPECT_EQ(rules->offset_at(at(4999999999)), seconds(0));
  EXPECT_EQ(rules->offset_at(at(5000000000)), hours(1));
}

// Wall time minus the offset gives the instant, so wall 4600 is instant 1000 under +1h. The start
// of a gap or overlap belongs to it and the end does not: 4599 is skipped, 4600 is unique.
TEST(ZoneFile, MapsLocalTimesToUniqueSkippedOrRepeated) {
  auto rules = parse_zone_file(zone_file(kSummer));
  ASSERT_TRUE(rules) << rules.error();
  using Kind = LocalOffset::Kind;
  // Clocks go from 1000 (wall 1000) to wall 4600 at 1000; back from wall 8600 to 5000 at 5000.
  const std::tuple<std::int64_t, Kind, seconds> cases[] = {
      {999, Kind::Unique, seconds(0)}, {1000, Kind::Skipped, {}},        {4599, Kind::Skipped, {}},
      {4600, Kind::Unique, hours(1)},  {4999, Kind::Unique, hours(1)},   {5000, Kind::Repeated, {}},
      {8599, Kind::Repeated, {}},      {8600, Kind::Unique, seconds(0)},
  };
  for (const auto& [t, kind, offset] : cases) {
    const LocalOffset found = rules->offset_for_local(wall(t));
    EXPECT_EQ(found.kind, kind) << "wall " << t;
    if (kind == Kind::Unique) EXPECT_EQ(found.offset, offset) << "wall " << t;
  }
}

// Cutting 40 bytes takes the 9-byte footer and 31 of the 34 bytes of the 64-bit block, so that
// truncation lies in the second part of the file.
TEST(ZoneFile, RefusesBytesThatAreNotAWholeZoneFile) {
  const std::string good = zone_file(kSummer);
  ZoneData bad_type = kSummer;
  // Two offsets make 0 and 1 the valid types.
  bad_type.type_of[1] = 2;
  ZoneData unordered = kSummer;
  unordered.transitions = {5000, 1000};
  ZoneData no_types{{}, {}, {}};
  const std::pair<std::string, std::string> cases[] = {
      {"", "truncated zone file"},
      {"TZif2", "truncated zone file"},
      {"TZjf" + good.substr(4), "not a zone file"},
      {good.substr(0, good.size() - 40), "truncated zone file"},
      {zone_file(bad_type), "zone file names a time type it lacks"},
      {zone_file(unordered), "zone file transitions out of order"},
      {zone_file(no_types, '\0'), "zone file has no time types"},
  };
  for (const auto& [bytes, message] : cases) {
    auto rules = parse_zone_file(bytes);
    ASSERT_FALSE(rules) << message;
    EXPECT_EQ(rules.error(), message);
  }
}

// `posix` and `right` are refused as the first part, while Europe/posix passes. The name with a
// NUL is given its length of 5, or the view would end at UTC and pass.
TEST(ZoneFile, NamesAreZoneNamesNeverArbitraryPaths) {
  const std::string too_long(256, 'a');
  const std::pair<std::string_view, bool> cases[] = {
      {"UTC", true},
      {"Asia/Shanghai", true},
      {"Etc/GMT+5", true},
      {"America/Port-au-Prince", true},
      {"America/Argentina/Buenos_Aires", true},
      {"", false},
      {"/etc/passwd", false},
      {"../etc/passwd", false},
      {"Asia/../../etc/passwd", false},
      {"Asia/./Shanghai", false},
      {"Asia//Shanghai", false},
      {"Asia/", false},
      {".hidden", false},
      {"Asia/Shang hai", false},
      {"Asia\\Shanghai", false},
      {std::string_view("UTC\0x", 5), false},
      {"posix/Asia/Shanghai", false},
      {"right/UTC", false},
      {"Europe/posix", true},
      {too_long, false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(is_zone_name(name), ok) << name;
}

TEST(ZoneFile, LoadsOnlyZoneFilesOfTheDatabase) {
  TempDir dir("vorandel-zoneinfo");
  const auto root = dir.path() / "zoneinfo";
  std::filesystem::create_directories(root / "Area");
  write_bytes(root / "Area" / "City", zone_file(kSummer));
  std::filesystem::create_symlink("Area/City", root / "Alias");
  write_bytes(root / "zone.tab", "CN\t+3114+12128\tAsia/Shanghai\n");
  // A valid zone file, so that ../outside fails for its place, not for its content.
  write_bytes(dir.path() / "outside", zone_file(kSummer));

  for (const char* name : {"Area/City", "Alias"}) {
    auto rules = load_zone(name, root.string());
    ASSERT_TRUE(rules) << name << ": " << rules.error();
    // 2000 lies between the transitions, so +1h shows that the file's own rules were read.
    EXPECT_EQ(rules->offset_at(at(2000)), hours(1)) << name;
  }
  for (const char* name : {"zone.tab", "Area", "Area/Town", "../outside", "Nowhere/City"}) {
    auto rules = load_zone(name, root.string());
    ASSERT_FALSE(rules) << name;
    // A file that is no zone file, a folder, a missing name and a path out of the root end in the
    // same error.
    EXPECT_EQ(rules.error(), kZoneNotFound) << name;
  }
}

}  // namespace
}  // namespace vorandel_temporal::zone
