/*
 * Loads a compiled zone file and answers which UTC offset holds at an instant or for a wall-clock
 * time. load_zone checks the name, opens and reads the file, and hands the bytes to
 * parse_zone_file, which moves one Reader forward through headers and data blocks and builds a
 * ZoneRules. The rules do not change after that; their lookups search the ascending transitions.
 * Errors travel back as text, with one shared message for names that lead to no zone.
 */
#include "zone_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_temporal::zone {

namespace {

using vorandel_platform::Failure;
using vorandel_platform::Result;

constexpr std::string_view kMagic = "TZif";
constexpr std::size_t kHeaderSize = 44;
// Real zone files are a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxZoneFileBytes = 1 << 20;
constexpr std::int64_t kDay = 24 * 60 * 60;

constexpr std::string_view kTruncated = "truncated zone file";
// Through load_zone this can only come from the second header, since the start of the file has
// been compared with the magic by then.
constexpr std::string_view kNotZoneFile = "not a zone file";
constexpr std::string_view kBadTypeIndex = "zone file names a time type it lacks";
constexpr std::string_view kNoTypes = "zone file has no time types";
constexpr std::string_view kUnordered = "zone file transitions out of order";

// Reads big-endian fields from a byte range, failing once it runs out.
class Reader {
 public:
  // The bytes are viewed, not copied, so they must outlive the reader and the views it hands out.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool skip(std::size_t count) {
    // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + count could for a
    // huge count.
    if (count > bytes_.size() - pos_) return false;
    pos_ += count;
    return true;
  }
  bool take(std::size_t count, std::string_view& out) {
    // On failure neither the position nor the output changes.
    if (count > bytes_.size() - pos_) return false;
    out = bytes_.substr(pos_, count);
    pos_ += count;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::uint64_t big_endian(std::string_view bytes) {
  std::uint64_t value = 0;
  // The cast matters where char is signed: a byte 0xFF would otherwise extend to all ones and
  // overwrite the higher bytes.
  for (char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
  return value;
}

// Takes one to eight bytes; an empty range would make the shift count below invalid.
std::int64_t signed_big_endian(std::string_view bytes) {
  const std::uint64_t raw = big_endian(bytes);
  const unsigned bits = static_cast<unsigned>(bytes.size() * 8);
  if (bits == 64) return static_cast<std::int64_t>(raw);
  const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
  // Flipping the sign bit and subtracting it extends the sign. For the bytes FF FF B9 B0 the flip
  // gives 0x7FFFB9B0, and subtracting 0x80000000 leaves -18000, five hours west.
  return static_cast<std::int64_t>((raw ^ sign) - sign);
}

struct Header {
  char version = 0;
  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  std::array<std::uint32_t, 6> counts{};
  std::uint32_t isut() const { return counts[0]; }
  std::uint32_t isstd() const { return counts[1]; }
  std::uint32_t leap() const { return counts[2]; }
  std::uint32_t time() const { return counts[3]; }
  std::uint32_t type() const { return counts[4]; }
  std::uint32_t chars() const { return counts[5]; }
};

Result<Header> read_header(Reader& in) {
  std::string_view bytes;
  if (!in.take(kHeaderSize, bytes)) return Failure{std::string(kTruncated)};
  if (bytes.substr(0, kMagic.size()) != kMagic) return Failure{std::string(kNotZoneFile)};
  Header header;
  header.version = bytes[4];
  for (std::size_t i = 0; i < header.counts.size(); ++i) {
    // The counts follow the magic, the version byte and fifteen reserved bytes, so they start at
    // 20; six of four bytes each end at 44, the header size.
    header.counts[i] = static_cast<std::uint32_t>(big_endian(bytes.substr(20 + 4 * i, 4)));
  }
  return header;
}

// One data block: `time_size` is 4 in the first (version 1) block and 8 in the second.
Result<ZoneRules> read_block(Reader& in, const Header& h, std::size_t time_size) {
  // The offset before the first transition is read from type 0, so at least one type must exist.
  if (h.type() == 0) return Failure{std::string(kNoTypes)};
  std::string_view times, indices, types;
  // The takes must keep the file's order: transition times, one type index per transition, then
  // six-byte type records.
  if (!in.take(std::size_t{h.time()} * time_size, times) || !in.take(h.time(), indices) ||
      !in.take(std::size_t{h.type()} * 6, types)) {
    return Failure{std::string(kTruncated)};
  }
  // Abbreviations, leap seconds and the two indicator lists are not used, but they must be present
  // for the block to count as complete.
  const std::size_t rest =
      std::size_t{h.chars()} + std::size_t{h.leap()} * (time_size + 4) + h.isstd() + h.isut();
  if (!in.skip(rest)) return Failure{std::string(kTruncated)};

  // The tables are sized only after their bytes were found in the file, so a false count fails as
  // truncated before it can ask for a huge allocation.
  std::vector<std::int32_t> type_offsets(h.type());
  for (std::size_t i = 0; i < h.type(); ++i) {
    // The first four bytes of a record are the offset; the daylight flag and abbreviation index
    // after it are ignored.
    type_offsets[i] = static_cast<std::int32_t>(signed_big_endian(types.substr(6 * i, 4)));
  }
  std::vector<std::int64_t> transitions(h.time());
  std::vector<std::int32_t> offsets(h.time());
  for (std::size_t i = 0; i < h.time(); ++i) {
    transitions[i] = signed_big_endian(times.substr(time_size * i, time_size));
    // Equal times are refused as well. The lookups use binary search and need a strictly ascending
    // list.
    if (i > 0 && transitions[i] <= transitions[i - 1]) return Failure{std::string(kUnordered)};
    const auto type = static_cast<unsigned char>(indices[i]);
    if (type >= h.type()) return Failure{std::string(kBadTypeIndex)};
    offsets[i] = type_offsets[type];
  }
  // Before the first transition the first time type is in force.
  return ZoneRules(std::move(transitions), std::move(offsets), type_offsets[0]);
}

bool is_name_character(char c) {
  return vorandel_platform::is_ascii_alnum(c) || c == '.' || c == '_' || c == '+' || c == '-';
}

}  // namespace

ZoneRules::ZoneRules(std::vector<std::int64_t> transitions, std::vector<std::int32_t> offsets,
                     std::int32_t initial_offset)
    : transitions_(std::move(transitions)),
      offsets_(std::move(offsets)),
      initial_offset_(initial_offset) {}

std::chrono::seconds ZoneRules::offset_at(std::chrono::sys_seconds instant) const {
  const std::int64_t t = instant.time_since_epoch().count();
  // This finds the first transition later than t, so one exactly at t already applies. With
  // transitions 100 and 200, t = 150 uses offset 0 and t = 200 uses offset 1.
  const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), t);
  if (after == transitions_.begin()) return std::chrono::seconds(initial_offset_);
  return std::chrono::seconds(offsets_[static_cast<std::size_t>(after - transitions_.begin()) - 1]);
}

LocalOffset ZoneRules::offset_for_local(std::chrono::local_seconds local) const {
  const std::int64_t wall = local.time_since_epoch().count();
  // Every offset that could map this wall-clock time to an instant: the ones in force within
  // two days of it (real offsets stay well within a day of UTC).
  std::vector<std::int32_t> candidates{static_cast<std::int32_t>(
      offset_at(std::chrono::sys_seconds(std::chrono::seconds(wall - 2 * kDay))).count())};
  // The offset in force at the start of the window is already a candidate, so only later
  // transitions add more.
  auto first = std::upper_bound(transitions_.begin(), transitions_.end(), wall - 2 * kDay);
  for (auto it = first; it != transitions_.end() && *it <= wall + 2 * kDay; ++it) {
    candidates.push_back(offsets_[static_cast<std::size_t>(it - transitions_.begin())]);
  }
  std::sort(candidates.begin(), candidates.end());
  // An offset in force in two periods must be tried once, or its single instant would be counted
  // twice and reported as repeated. Sorting puts equal values side by side for unique.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  int instants = 0;
  std::int32_t found = 0;
  for (std::int32_t offset : candidates) {
    const std::chrono::sys_seconds instant{std::chrono::seconds(wall - offset)};
    // A candidate counts only if the zone really uses it at the instant it leads to. Say the
    // offset goes from 3600 to 7200 at instant 1000000 and the wall time is 1005000: 3600 leads to
    // 1001400, where 7200 holds, and 7200 leads to 997800, where 3600 holds, so the time is
    // skipped. With the change reversed, both fit and it is repeated.
    if (offset_at(instant).count() == offset) {
      ++instants;
      found = offset;
    }
  }
  // Here and for repeated times the offset is just zero, so callers must look at the kind first.
  if (instants == 0) return LocalOffset{LocalOffset::Kind::Skipped, {}};
  if (instants > 1) return LocalOffset{LocalOffset::Kind::Repeated, {}};
  return LocalOffset{LocalOffset::Kind::Unique, std::chrono::seconds(found)};
}

bool is_zone_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  std::size_t start = 0;
  bool first = true;
  // The <= gives a trailing slash one more round: "Europe/" ends in an empty part and is refused.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    // Refusing a leading dot also rules out "." and "..", so the name cannot climb out of the zone
    // directory. A leading slash fails as an empty first part.
    if (part.empty() || part.front() == '.') return false;
    if (!std::all_of(part.begin(), part.end(), is_name_character)) return false;
    // Copies of the database with other conventions (and leap seconds, in "right").
    if (first && (part == "posix" || part == "right")) return false;
    first = false;
    start = end + 1;
  }
  return true;
}

Result<ZoneRules> parse_zone_file(std::string_view bytes) {
  Reader in(bytes);
  auto first = read_header(in);
  if (!first) return Failure{first.error()};
  if (first->version == '\0') return read_block(in, *first, 4);
  // Version 2 and later repeat the data with 64-bit times, which cover every year; the first
  // block, for readers of version 1, is passed over.
  const Header& h = *first;
  // Five bytes per transition are a 4-byte time and its index; eight per leap second are a 4-byte
  // time and a 4-byte correction.
  const std::size_t v1_size = std::size_t{h.time()} * 5 + std::size_t{h.type()} * 6 + h.chars() +
                              std::size_t{h.leap()} * 8 + h.isstd() + h.isut();
  if (!in.skip(v1_size)) return Failure{std::string(kTruncated)};
  auto second = read_header(in);
  if (!second) return Failure{second.error()};
  // The second block has counts of its own, so the first header must not be used for it.
  return read_block(in, *second, 8);
}

Result<ZoneRules> load_zone(std::string_view name, std::string_view zoneinfo_dir) {
  const std::string not_found(kZoneNotFound);
  if (!is_zone_name(name)) return Failure{not_found};
  const std::string path = std::string(zoneinfo_dir) + "/" + std::string(name);
  vorandel_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    // These errors mean that no such file exists; others, such as a denied permission, are
    // reported as they are.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return Failure{not_found};
    return Failure{vorandel_platform::io_error_from_errno(errno).message()};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return Failure{vorandel_platform::io_error_from_errno(errno).message()};
  }
  // A directory such as America passes the name check and can be opened for reading, so the file
  // type has to be tested.
  if (!S_ISREG(info.st_mode)) return Failure{not_found};
  auto bytes = vorandel_platform::read_fd(fd.get(), kMaxZoneFileBytes);
  if (!bytes) return Failure{bytes.error().message()};
  // Tables, the source form and other files lie beside the zones; they are not zones.
  if (bytes->compare(0, kMagic.size(), kMagic) != 0) return Failure{not_found};
  return parse_zone_file(*bytes);
}

}  // namespace vorandel_temporal::zone
