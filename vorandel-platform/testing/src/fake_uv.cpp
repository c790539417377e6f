/*
 * Writes kFakeUvScript as an executable (mode 0755) named `uv` in a given directory, creating it
 * if missing, and returns its path.
 */
#include "vorandel_platform/testing/fake_uv.h"

#include <sys/stat.h>

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_platform::testing {

std::filesystem::path write_fake_uv(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto path = dir / "uv";
  write_bytes(path, kFakeUvScript);
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace vorandel_platform::testing
