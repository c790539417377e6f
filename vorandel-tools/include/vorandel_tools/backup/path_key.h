#pragma once

// How checkpoints name and identify paths: the workspace folder's name, the
// backup file's name, and the identity of a path used as a set or map key.

#include <compare>
#include <filesystem>
#include <string>

namespace vorandel_tools::backup {

// Whether paths that differ only in letter case name one file. Only then may
// they share one identity: on a case-sensitive file system `A.txt` and `a.txt`
// are two files and each needs its own backup.
#if defined(__APPLE__) || defined(_WIN32)
inline constexpr bool kFoldPathCase = true;
#else
inline constexpr bool kFoldPathCase = false;
#endif

// The workspace folder's name: 16 lower-case hexadecimal digits hashed from the
// path's components as given, so "/tmp/ws", "/tmp/ws/", "/tmp//ws" and
// "/tmp/./ws" share one folder while "/TMP/ws" or a path through a link do not.
std::string workspace_hash(const std::filesystem::path& workspace);

// The text that identifies a path: its bytes with invalid UTF-8 replaced by
// U+FFFD, lower-cased when kFoldPathCase.
std::string path_identity(const std::filesystem::path& path);

// The stem of a backup file's name: the path's identity hashed, in lower-case
// hexadecimal without leading zeros (1 to 16 digits). Callers pass canonical
// paths.
std::string path_hash(const std::filesystem::path& path);

// "{path_hash}.bak", the name of the path's backup in a turn's "originals".
std::string backup_file_name(const std::filesystem::path& path);

// The file system's canonical form of `path` (absolute, links resolved) when it
// can be had, else `path` as given (a file that does not exist yet).
std::filesystem::path canonicalize_or_normalize(const std::filesystem::path& path);

// A path as a key of ordered sets and maps: equal when their identities are
// equal. Holds the path as it was given.
class PathKey {
 public:
  explicit PathKey(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  const std::string& identity() const { return identity_; }

  friend bool operator==(const PathKey& a, const PathKey& b) { return a.identity_ == b.identity_; }
  friend std::strong_ordering operator<=>(const PathKey& a, const PathKey& b) {
    return a.identity_ <=> b.identity_;
  }

 private:
  std::filesystem::path path_;
  std::string identity_;
};

}  // namespace vorandel_tools::backup
