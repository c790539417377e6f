#include "vorandel_platform/ids.h"

#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"

namespace vorandel_platform {
namespace {

std::array<unsigned char, 16> uuid_v4_bytes() {
  std::array<unsigned char, 16> bytes{};
  // The kernel's generator; for a few bytes at a time it never blocks once the system has
  // booted. It fails only when the system's entropy source is broken; going on with
  // predictable ids would be worse than stopping.
  if (!os::fill_random(bytes)) std::abort();
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return bytes;
}

template <class Keep>
std::string map_chars(std::string_view id, Keep keep, char replacement) {
  std::string out;
  out.reserve(id.size());
  for (std::size_t pos = 0; pos < id.size();) {
    const char32_t c = next_char(id, pos);
    out += keep(c) ? static_cast<char>(c) : replacement;
  }
  return out;
}

}  // namespace

std::string new_uuid_v4() {
  const auto b = uuid_v4_bytes();
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    fmt::format_to(std::back_inserter(out), "{:02x}", b[i]);
  }
  return out;
}

std::string new_uuid_v4_simple() {
  std::string out;
  out.reserve(32);
  for (unsigned char byte : uuid_v4_bytes()) fmt::format_to(std::back_inserter(out), "{:02x}", byte);
  return out;
}

std::string file_name_form(std::string_view id) {
  return map_chars(id, [](char32_t c) { return is_ascii_alnum(c) || c == '-'; }, '_');
}

std::string scratch_form(std::string_view id) {
  return map_chars(id, [](char32_t c) { return is_ascii_alnum(c) || c == '.' || c == '_'; }, '-');
}

}  // namespace vorandel_platform
