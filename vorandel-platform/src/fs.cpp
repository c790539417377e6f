#include "vorandel_platform/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "vorandel_platform/ids.h"

namespace vorandel_platform {
namespace {

namespace fs = std::filesystem;

IoError last_error() { return io_error_from_errno(errno); }

// Closes a descriptor when it goes out of scope unless it was closed already.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing can report a late write error, so callers that wrote check it.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

IoStatus write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure{last_error()};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

IoStatus write_temp_file(const fs::path& temp, std::string_view bytes, mode_t mode) {
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return Failure{last_error()};
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // The umask may have narrowed the mode at creation; the caller asked for it exactly.
  if (::fchmod(fd.get(), mode) != 0) return Failure{last_error()};
  if (::fsync(fd.get()) != 0) return Failure{last_error()};
  if (!fd.close()) return Failure{last_error()};
  return {};
}

IoStatus make_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return Failure{last_error()};
}

}  // namespace

bool IoError::not_found() const { return code == ENOENT; }

IoError io_error_from_errno(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return IoError{code, fmt::format("{} (os error {})", text, code)};
}

IoError io_error(std::string message) { return IoError{0, std::move(message)}; }

IoStatus sync_directory(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return Failure{last_error()};
  if (::fsync(fd.get()) != 0) return Failure{last_error()};
  return {};
}

IoStatus atomic_write_file(const fs::path& path, std::string_view bytes, mode_t mode) {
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

IoResult<std::string> read_file(const fs::path& path, std::size_t max_bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Failure{last_error()};
  std::string content;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure{last_error()};
    }
    if (got == 0) break;
    if (content.size() + static_cast<std::size_t>(got) > max_bytes) {
      return Failure{io_error(fmt::format("file is larger than {} bytes", max_bytes))};
    }
    content.append(buffer, static_cast<std::size_t>(got));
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

}  // namespace vorandel_platform
