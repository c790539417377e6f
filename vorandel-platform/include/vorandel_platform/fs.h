#pragma once

// Files that must survive a crash, private directories, the home directory,
// opens that accept only regular files, and capped reads. Failures are values
// whose text is the system's description of the error followed by
// " (os error N)", e.g. "No such file or directory (os error 2)"; callers add
// their own prefix ("IO error: ...").

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/result.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_platform {

// Why an open that needs a regular file refused a FIFO, socket or device.
inline constexpr std::string_view kNotRegularFileText = "not a regular file";
// Why a walk over a directory passed over a symbolic link in it (see is_unresolved_link()).
inline constexpr std::string_view kUnresolvedLinkText = "a symbolic link that leads to no file";

struct IoError {
  int code = 0;        // errno of the failed system call; 0 when none
  std::string detail;  // "No such file or directory (os error 2)"
  // The path names a directory (EISDIR), FIFO, socket or device (kNotRegularFileText) where
  // a regular file was needed.
  bool not_regular_file = false;
  // The path is a symbolic link that leads to no file (is_unresolved_link()). Something is
  // there, so not_found() is false: a request for the path gets the error, while a walk over
  // its directory passes the link over.
  bool unresolved_link = false;

  bool not_found() const;
  // The text callers show: the detail as it stands.
  std::string message() const { return detail; }
};

template <class T>
using IoResult = Result<T, IoError>;
using IoStatus = Result<void, IoError>;

// The error of a system call: strerror text and " (os error N)".
IoError io_error_from_errno(int code);
// A failure with no system error behind it (the text is used as it is).
IoError io_error(std::string detail);

// Replaces `path` with `bytes` so that a crash leaves either the old or the new
// content: a temporary file in the same directory (created exclusively, never
// through a symbolic link), written, synced, given exactly `mode`, renamed over
// the target, and the directory synced. The temporary file is removed on
// failure. A symbolic link at `path` is replaced, not followed.
// `max_bytes` is the most the file's own reader takes: more bytes are refused
// before anything is written (code EFBIG, "refused to write N bytes: the file
// may hold at most M bytes"), so a write never leaves a file its reader refuses.
IoStatus atomic_write_file(const std::filesystem::path& path, std::string_view bytes,
                           mode_t mode = 0600, std::size_t max_bytes = SIZE_MAX);

// Syncs a directory so that a rename or creation inside it is durable.
IoStatus sync_directory(const std::filesystem::path& dir);

// Creates `dir` and its missing parents with mode 0700. An existing directory
// is left as it is; an existing non-directory is an error.
IoStatus ensure_private_dir(const std::filesystem::path& dir);

// Writes every byte to `fd`, retrying short and interrupted writes. A write
// that takes nothing fails with "failed to write whole buffer".
IoStatus write_all(int fd, std::string_view bytes);

// Opens the file at `path` with `flags` (O_RDONLY, O_RDWR | O_APPEND, O_WRONLY | O_CREAT
// | O_TRUNC with `mode`, ...; add O_NOFOLLOW to refuse a symbolic link as the last
// component). Only a regular file is accepted, and the open never waits: it is made with
// O_NONBLOCK, so that a FIFO without a peer or a device cannot hold it, and the type is
// checked on the open descriptor before a byte is read or written. Anything else fails
// marked not_regular_file; without O_NOFOLLOW, a symbolic link that leads to no file fails
// marked unresolved_link. The descriptor comes back in blocking mode, with O_CLOEXEC and
// without taking a controlling terminal. Every file the program reads from a directory that
// users or other programs can also write to is opened this way: a FIFO planted under a
// file's name would otherwise hang the request that reads it.
IoResult<UniqueFd> open_regular_file(const std::filesystem::path& path, int flags, mode_t mode = 0);
// The same for `name` relative to the directory open as `dir_fd`.
IoResult<UniqueFd> open_regular_file_at(int dir_fd, const std::filesystem::path& name, int flags,
                                        mode_t mode = 0);

// Whether a call that followed symbolic links at `path` (relative to `dir_fd`) failed with errno
// `code` because `path` is itself a symbolic link that leads to no file: the link loops
// (ELOOP), or what it names does not exist (ENOENT, ENOTDIR). Other programs can leave such a
// link in a directory the program walks; it spoils only itself.
bool is_unresolved_link(const std::filesystem::path& path, int code, int dir_fd = AT_FDCWD);

// Reads `fd` to its end, or until `max_bytes` bytes are read (a caller that must
// tell "exactly the cap" from "larger" asks for one byte more). `size_hint`, the
// size fstat gave, sizes the buffer up front: large files are read without
// growing it step by step.
IoResult<std::string> read_fd(int fd, std::size_t max_bytes, std::size_t size_hint = 0);

// What read_file() accepts at its path.
enum class FileKind {
  // A regular file, through symbolic links (open_regular_file()): every file the program
  // keeps or finds in its own directories.
  Regular,
  // A regular file that is not itself a symbolic link, where links are refused (ELOOP).
  RegularNoLink,
  // Whatever the path names, a pipe or device included, read to its end: only for a path the
  // user names on purpose (`--file /dev/stdin`).
  Any,
};

// The whole file, or an error when it cannot be opened as `kind` allows, cannot be read or is
// larger than `max_bytes` ("file is larger than N bytes").
IoResult<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                FileKind kind = FileKind::Regular);

// read_file() of a file that must hold UTF-8 text; other bytes fail with
// kInvalidUtf8Text ("stream did not contain valid UTF-8").
IoResult<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t max_bytes,
                                     FileKind kind = FileKind::Regular);

// The user's home directory: HOME when set and not empty, else the home of the
// process's real user id in the account database; nothing when neither.
std::optional<std::filesystem::path> user_home_dir();

// user_home_dir(), or when there is none a private stand-in: the directory
// "vorandel-home-{uid}" in the temporary directory, created with mode 0700 and
// accepted only when it is a real directory owned by this user and closed to
// others. Never a shared, world-writable directory.
IoResult<std::filesystem::path> home_dir();

// The per-user data directory, home_dir()/".vorandel" (configuration, sessions,
// images, the stdio lock). Creates nothing beyond what home_dir() creates; its
// error is home_dir()'s, and callers report it rather than fall back elsewhere.
IoResult<std::filesystem::path> vorandel_home();

}  // namespace vorandel_platform
