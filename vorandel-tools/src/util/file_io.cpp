#include "vorandel_tools/util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::util::file_io {
namespace {

// "No such file or directory (os error 2)", the form every component reports.
std::string os_error(int error) { return vorandel_platform::io_error_from_errno(error).message; }

// Closes a descriptor that was only read from, whichever way the read ends.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { ::close(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

vorandel_platform::Result<std::string, ReadFailure> read_text_file(
    const std::filesystem::path& path, std::uint64_t max_bytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it has no
  // effect on the regular files that are actually read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return vorandel_platform::Failure{ReadFailure{os_error(errno)}};
  FdCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return vorandel_platform::Failure{ReadFailure{os_error(errno)}};
  if (S_ISDIR(info.st_mode)) return vorandel_platform::Failure{ReadFailure{os_error(EISDIR)}};
  if (!S_ISREG(info.st_mode)) {
    return vorandel_platform::Failure{ReadFailure{std::string(kNotRegularFile)}};
  }

  const std::uint64_t claimed = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (claimed > max_bytes) {
    return vorandel_platform::Failure{ReadFailure{"", true, claimed}};
  }
  // The file may grow between fstat and read: read one byte past the cap to
  // notice, never more.
  const std::uint64_t cap = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  std::string content;
  content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(claimed, cap)));
  std::size_t filled = 0;
  constexpr std::size_t kChunk = 1 << 16;
  for (;;) {
    if (filled == content.size()) {
      if (content.size() >= cap) break;
      const std::uint64_t room = cap - content.size();
      content.resize(content.size() + static_cast<std::size_t>(std::min<std::uint64_t>(room, kChunk)));
    }
    const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return vorandel_platform::Failure{ReadFailure{os_error(errno)}};
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  if (content.size() > max_bytes) {
    return vorandel_platform::Failure{ReadFailure{"", true, content.size()}};
  }
  if (!vorandel_platform::is_valid_utf8(content)) {
    return vorandel_platform::Failure{ReadFailure{std::string(kInvalidUtf8)}};
  }
  return content;
}

vorandel_platform::Status write_file(const std::filesystem::path& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return vorandel_platform::Failure{os_error(errno)};
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t put = ::write(fd, content.data() + written, content.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return vorandel_platform::Failure{os_error(error)};
    }
    written += static_cast<std::size_t>(put);
  }
  // Some file systems report a failed write only when the file is closed.
  if (::close(fd) != 0) return vorandel_platform::Failure{os_error(errno)};
  return {};
}

}  // namespace vorandel_tools::util::file_io
