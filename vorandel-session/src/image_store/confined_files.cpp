#include "image_store/confined_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vorandel_platform/fs.h"

namespace vorandel_session::image_store::confined {

namespace {

using vorandel_platform::Failure;

// Closes a descriptor when it leaves scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// ELOOP is what O_NOFOLLOW gives for a link; say plainly why the path was refused.
std::string open_error_text(int error) {
  if (error == ELOOP) return "refusing to follow a symbolic link";
  if (error == ENOTDIR) return "refusing to follow a symbolic link or non-directory";
  return errno_text(error);
}

// Opens root, then dir below it without following a link in dir's place.
vorandel_platform::Result<int> open_dir(const std::filesystem::path& root, std::string_view dir) {
  Fd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd.ok()) return Failure{errno_text(errno)};
  int fd = ::openat(root_fd.get(), std::string(dir).c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Failure{open_error_text(errno)};
  return fd;
}

}  // namespace

std::string errno_text(int error) { return vorandel_platform::io_error_from_errno(error).message; }

vorandel_platform::Result<std::string> read_file(const std::filesystem::path& root,
                                                 std::string_view dir, std::string_view file) {
  auto dir_fd_or = open_dir(root, dir);
  if (!dir_fd_or) return Failure{dir_fd_or.error()};
  Fd dir_fd(*dir_fd_or);
  Fd fd(::openat(dir_fd.get(), std::string(file).c_str(),
                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) return Failure{open_error_text(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure{errno_text(errno)};
  // A FIFO or device would block or never end; only regular files are images.
  if (!S_ISREG(st.st_mode)) return Failure{std::string("not a regular file")};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure{errno_text(errno)};
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

vorandel_platform::Status write_file(const std::filesystem::path& root, std::string_view dir,
                                     std::string_view file, std::string_view bytes) {
  auto dir_fd_or = open_dir(root, dir);
  if (!dir_fd_or) return Failure{dir_fd_or.error()};
  Fd dir_fd(*dir_fd_or);
  Fd fd(::openat(dir_fd.get(), std::string(file).c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.ok()) return Failure{open_error_text(errno)};
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure{errno_text(errno)};
    }
    if (n == 0) return Failure{std::string("failed to write whole buffer")};
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace vorandel_session::image_store::confined
