/*
 * Resolves paths against a working directory and builds directory paths under the user's home,
 * working on path values and the environment without touching the disk.
 */
#include "vorandel_tools/util/path.h"

#include <cstdlib>

namespace vorandel_tools::util::path {

std::filesystem::path resolve_path(const std::filesystem::path& path,
                                   const std::filesystem::path& cwd) {
  if (path.is_absolute()) return path;
  return cwd / path;
}

std::optional<std::filesystem::path> vorandel_user_dir(std::string_view name) {
  const char* home = std::getenv("HOME");
  // USERPROFILE is the usual home variable on Windows.
  if (home == nullptr) home = std::getenv("USERPROFILE");
  if (home == nullptr) return std::nullopt;
  return std::filesystem::path(home) / ".vorandel" / std::filesystem::path(name);
}

}  // namespace vorandel_tools::util::path
