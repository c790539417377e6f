#pragma once

// A private temporary directory per test, and the few file helpers tests use to
// set up and inspect files byte for byte.

#include <filesystem>
#include <string>
#include <string_view>

namespace vorandel_platform::testing {

// A fresh directory (mkdtemp, mode 0700) under the system temporary directory,
// named "{prefix}-XXXXXX" and removed with everything in it when it leaves
// scope. Rights that a test took away from directories inside are given back
// first, so that the removal succeeds.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "vorandel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);
// Creates or truncates the file and writes `bytes`.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
// The permission bits (07777) of the path itself, not of what a link points to;
// a failing lstat fails the test.
unsigned mode_of(const std::filesystem::path& path);

}  // namespace vorandel_platform::testing
