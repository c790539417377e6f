/*
 * Derives repeatable names from paths: a workspace's folder name from its components, and a
 * backup's file name from the path's identity text. The same identity goes into `PathKey`, so a
 * changed rule affects both.
 */
#include "vorandel_tools/backup/path_key.h"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>
#include <system_error>

#include "vorandel_platform/hash.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::backup {
namespace {

// Terminates the hashed text so that no identity is a prefix of another's input.
constexpr char kIdentityEnd = '\xFF';

// `bits` must be 1 to 63; with 0 the left shift would be by 64, which is undefined.
std::uint64_t rotate_right(std::uint64_t value, int bits) {
  return (value >> bits) | (value << (64 - bits));
}

}  // namespace

// "/a//b/" and "/a/./b" both feed "ab" to the hash. The mixed lengths tell "/a/bc" from "/ab/c",
// which would otherwise both be "abc".
std::string workspace_hash(const std::filesystem::path& workspace) {
  const std::string_view bytes = workspace.native();
  std::string input;
  std::uint64_t lengths = 0;
  std::size_t start = 0;
  bool first = true;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('/', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view component = bytes.substr(start, end - start);
    // A "." after a separator names the same folder; one that opens a relative
    // path is kept, as is every "..".
    const bool dropped = component.empty() || (component == "." && !first);
    if (!dropped) {
      input.append(component);
      lengths = rotate_right(lengths + component.size(), 2);
    }
    first = false;
    start = end + 1;
  }
  // The lowest byte goes first, whatever the machine's byte order.
  for (int byte = 0; byte < 8; ++byte) {
    input.push_back(static_cast<char>((lengths >> (8 * byte)) & 0xFF));
  }
  return fmt::format("{:016x}", vorandel_platform::siphash13(input));
}

std::string path_identity(const std::filesystem::path& path) {
  std::string text = vorandel_platform::utf8_lossy(path.native());
  if constexpr (kFoldPathCase) text = vorandel_platform::to_lower(text);
  return text;
}

std::string path_hash(const std::filesystem::path& path) {
  return vorandel_platform::siphash13_hex(path_identity(path) + kIdentityEnd);
}

std::string backup_file_name(const std::filesystem::path& path) { return path_hash(path) + ".bak"; }

std::filesystem::path canonicalize_or_normalize(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  // A file not yet created cannot be resolved, so its path comes back as given.
  if (error) return path;
  return canonical;
}

// `identity_` is computed from `path_`, as the parameter has been moved from; `path_` must
// therefore be declared first.
PathKey::PathKey(std::filesystem::path path)
    : path_(std::move(path)), identity_(path_identity(path_)) {}

}  // namespace vorandel_tools::backup
