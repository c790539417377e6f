#include "vorandel_platform/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "vorandel_platform/ids.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWriteZeroText = "failed to write whole buffer";
constexpr std::string_view kLargerThanReaderTakes =
    "refused to write {} bytes: the file may hold at most {} bytes";

IoError last_error() { return io_error_from_errno(errno); }

IoStatus write_temp_file(const fs::path& temp, std::string_view bytes, mode_t mode) {
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return Failure{last_error()};
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // The umask may have narrowed the mode at creation; the caller asked for it exactly.
  if (::fchmod(fd.get(), mode) != 0) return Failure{last_error()};
  if (auto flushed = os::flush_to_disk(fd.get(), os::FlushScope::DataAndMetadata); !flushed) {
    return Failure{io_error_from_errno(flushed.error())};
  }
  if (!fd.close()) return Failure{last_error()};
  return {};
}

// A FIFO, socket or device where a regular file was needed; a directory keeps the system's
// own text (EISDIR).
IoError not_regular_file_error(bool directory) {
  IoError error =
      directory ? io_error_from_errno(EISDIR) : io_error(std::string(kNotRegularFileText));
  error.not_regular_file = true;
  return error;
}

// Why an open made by open_regular_file_at() failed. ENXIO is what a non-blocking open for
// writing gets from a FIFO without a reader (or a device without its driver): never a regular
// file.
IoError open_error(int code) {
  if (code == ENXIO) return not_regular_file_error(false);
  if (code == EISDIR) return not_regular_file_error(true);
  return io_error_from_errno(code);
}

IoResult<UniqueFd> open_for_read(const fs::path& path, FileKind kind) {
  switch (kind) {
    case FileKind::Regular: return open_regular_file(path, O_RDONLY);
    case FileKind::RegularNoLink: return open_regular_file(path, O_RDONLY | O_NOFOLLOW);
    case FileKind::Any: break;
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Failure{last_error()};
  return fd;
}

IoStatus make_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return Failure{last_error()};
}

}  // namespace

bool IoError::not_found() const { return code == ENOENT && !unresolved_link; }

IoError io_error_from_errno(int code) {
  return IoError{code, fmt::format("{} (os error {})", os::error_text(code), code)};
}

IoError io_error(std::string detail) { return IoError{0, std::move(detail)}; }

IoStatus sync_directory(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Failure{last_error()};
  if (auto flushed = os::flush_to_disk(fd.get(), os::FlushScope::DataAndMetadata); !flushed) {
    return Failure{io_error_from_errno(flushed.error())};
  }
  return {};
}

IoStatus atomic_write_file(const fs::path& path, std::string_view bytes, mode_t mode,
                           std::size_t max_bytes) {
  if (bytes.size() > max_bytes) {
    return Failure{IoError{EFBIG, fmt::format(kLargerThanReaderTakes, bytes.size(), max_bytes)}};
  }
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A random name created exclusively: nobody can have planted it in advance.
  const fs::path temp =
      dir / fmt::format(".{}.tmp-{}-{}", path.filename().string(), ::getpid(), new_uuid_v4_simple());
  if (auto written = write_temp_file(temp, bytes, mode); !written) {
    ::unlink(temp.c_str());
    return written;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const IoError error = last_error();
    ::unlink(temp.c_str());
    return Failure{error};
  }
  return sync_directory(dir);
}

IoStatus ensure_private_dir(const fs::path& dir) {
  // Collect the missing directories from the deepest up, then create them top down.
  std::vector<fs::path> missing;
  fs::path current = dir;
  while (!current.empty()) {
    struct stat info {};
    if (::stat(current.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return Failure{io_error_from_errno(ENOTDIR)};
      break;
    }
    if (errno != ENOENT) return Failure{last_error()};
    missing.push_back(current);
    const fs::path parent = current.parent_path();
    if (parent == current) break;
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (auto made = make_private_dir(*it); !made) return made;
  }
  return {};
}

IoStatus write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure{last_error()};
    }
    // A write that takes nothing would loop forever.
    if (written == 0) return Failure{io_error(std::string(kWriteZeroText))};
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

bool is_unresolved_link(const fs::path& path, int code, int dir_fd) {
  if (code != ELOOP && code != ENOENT && code != ENOTDIR) return false;
  struct stat info {};
  return ::fstatat(dir_fd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

IoResult<UniqueFd> open_regular_file_at(int dir_fd, const fs::path& name, int flags, mode_t mode) {
  UniqueFd fd(::openat(dir_fd, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (!fd) {
    const int code = errno;
    IoError error = open_error(code);
    // With O_NOFOLLOW, ELOOP says only that the path is a link, which the caller refuses.
    error.unresolved_link = (flags & O_NOFOLLOW) == 0 && is_unresolved_link(name, code, dir_fd);
    return Failure{std::move(error)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Failure{last_error()};
  if (!S_ISREG(info.st_mode)) return Failure{not_regular_file_error(S_ISDIR(info.st_mode))};
  // O_NONBLOCK only kept the open from waiting; reads and writes keep their usual meaning.
  const int status_flags = ::fcntl(fd.get(), F_GETFL);
  if (status_flags < 0 || ::fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    return Failure{last_error()};
  }
  return fd;
}

IoResult<UniqueFd> open_regular_file(const fs::path& path, int flags, mode_t mode) {
  return open_regular_file_at(AT_FDCWD, path, flags, mode);
}

IoResult<std::string> read_fd(int fd, std::size_t max_bytes, std::size_t size_hint) {
  constexpr std::size_t kMinGrowth = 64 * 1024;
  std::string content;
  // One byte past the hint: a file that grew since it was measured is noticed
  // without reading a second, empty chunk.
  content.resize(std::min(max_bytes, size_hint == SIZE_MAX ? size_hint : size_hint + 1));
  std::size_t filled = 0;
  while (true) {
    if (filled == content.size()) {
      if (filled >= max_bytes) break;
      content.resize(filled + std::min(max_bytes - filled, std::max(filled, kMinGrowth)));
    }
    const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure{last_error()};
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  return content;
}

IoResult<std::string> read_file(const fs::path& path, std::size_t max_bytes, FileKind kind) {
  auto fd = open_for_read(path, kind);
  if (!fd) return Failure{std::move(fd).error()};
  // One byte more than allowed tells a file of exactly `max_bytes` from a larger one.
  auto content = read_fd(fd->get(), max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1);
  if (content && content->size() > max_bytes) {
    return Failure{io_error(fmt::format("file is larger than {} bytes", max_bytes))};
  }
  return content;
}

IoResult<std::string> read_utf8_file(const fs::path& path, std::size_t max_bytes, FileKind kind) {
  auto content = read_file(path, max_bytes, kind);
  if (content && !is_valid_utf8(*content)) {
    return Failure{io_error(std::string(kInvalidUtf8Text))};
  }
  return content;
}

std::optional<fs::path> user_home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return fs::path(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd record {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

IoResult<fs::path> home_dir() {
  if (auto home = user_home_dir()) return *home;
  // Without a home directory, fall back to a directory that only this user
  // can use: a shared, world-writable one would let other local users read
  // or plant configuration, sessions and lock files.
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return Failure{io_error_from_errno(error.value())};
  const fs::path dir = temp / fmt::format("vorandel-home-{}", ::getuid());
  if (auto made = make_private_dir(dir); !made) return Failure{made.error()};
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return Failure{last_error()};
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return Failure{io_error(
        fmt::format("{} is not a private directory owned by this user", dir.string()))};
  }
  return dir;
}

IoResult<fs::path> vorandel_home() {
  auto home = home_dir();
  if (!home) return Failure{std::move(home).error()};
  return *home / ".vorandel";
}

}  // namespace vorandel_platform
