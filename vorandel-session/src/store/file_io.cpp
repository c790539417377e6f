#include "store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_session::store::detail {

namespace {

using vorandel_platform::Failure;
using vorandel_platform::io_error_from_errno;

constexpr std::string_view kWriteZeroText = "failed to write whole buffer";
constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

}  // namespace

vorandel_platform::Status append_to_file(const std::filesystem::path& path,
                                         std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Failure{io_error_from_errno(errno).message};
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return Failure{io_error_from_errno(error).message};
    }
    if (n == 0) {
      ::close(fd);
      return Failure{std::string(kWriteZeroText)};
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return Failure{io_error_from_errno(errno).message};
  return {};
}

vorandel_platform::Result<std::optional<std::string>> read_text_file(
    const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Failure{io_error_from_errno(errno).message};
  }
  // Sized from fstat up front: sessions reach tens of megabytes, and growing the buffer
  // chunk by chunk costs copies and fresh pages on every step.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return Failure{io_error_from_errno(error).message};
  }
  std::string text;
  text.resize(static_cast<std::size_t>(st.st_size) + 1);  // +1 notices growth since fstat
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) text.resize(text.size() * 2);
    ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return Failure{io_error_from_errno(error).message};
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(filled);
  if (!vorandel_platform::is_valid_utf8(text)) return Failure{std::string(kInvalidUtf8Text)};
  return std::optional<std::string>(std::move(text));
}

}  // namespace vorandel_session::store::detail
