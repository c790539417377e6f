#pragma once

// Files that must survive a crash, private directories, the home directory and
// capped reads. Failures are values whose text is the system's description of
// the error followed by " (os error N)", e.g.
// "No such file or directory (os error 2)"; callers add their own prefix
// ("IO error: ...").

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/result.h"

namespace vorandel_platform {

struct IoError {
  int code = 0;         // errno of the failed system call; 0 when none
  std::string message;  // "No such file or directory (os error 2)"

  bool not_found() const;
};

template <class T>
using IoResult = Result<T, IoError>;
using IoStatus = Result<void, IoError>;

// The error of a system call: strerror text and " (os error N)".
IoError io_error_from_errno(int code);
// A failure with no system error behind it (the message is used as it is).
IoError io_error(std::string message);

// Replaces `path` with `bytes` so that a crash leaves either the old or the new
// content: a temporary file in the same directory (created exclusively, never
// through a symbolic link), written, synced, given exactly `mode`, renamed over
// the target, and the directory synced. The temporary file is removed on
// failure. A symbolic link at `path` is replaced, not followed.
IoStatus atomic_write_file(const std::filesystem::path& path, std::string_view bytes,
                           mode_t mode = 0600);

// Syncs a directory so that a rename or creation inside it is durable.
IoStatus sync_directory(const std::filesystem::path& dir);

// Creates `dir` and its missing parents with mode 0700. An existing directory
// is left as it is; an existing non-directory is an error.
IoStatus ensure_private_dir(const std::filesystem::path& dir);

// The whole file, or an error when it cannot be read or is larger than
// `max_bytes` ("file is larger than N bytes").
IoResult<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes);

// The user's home directory: HOME when set and not empty, else the home of the
// process's real user id in the account database; nothing when neither.
std::optional<std::filesystem::path> user_home_dir();

// user_home_dir(), or when there is none a private stand-in: the directory
// "vorandel-home-{uid}" in the temporary directory, created with mode 0700 and
// accepted only when it is a real directory owned by this user and closed to
// others. Never a shared, world-writable directory.
IoResult<std::filesystem::path> home_dir();

}  // namespace vorandel_platform
