/*
 * Turns the result of one stat, lstat or canonical call into a plain answer, using the error_code
 * overload where the standard library would otherwise throw, so a missing or unreadable path
 * raises no filesystem error.
 */
#include "file_probe.h"

#include <sys/stat.h>

namespace vorandel_tools::python_runtime::detail {

namespace fs = std::filesystem;

bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool entry_exists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_directory_path(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

fs::path canonical_or_given(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

}  // namespace vorandel_tools::python_runtime::detail
