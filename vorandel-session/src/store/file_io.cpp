#include "store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_session::store::detail {

using vorandel_platform::Failure;
using vorandel_platform::io_error_from_errno;
using vorandel_platform::kInvalidUtf8Text;
using vorandel_platform::UniqueFd;

namespace {

// What must go before appended lines so that they start on a line of their own: when the
// file's last line lacks its line feed (a hand-edited or cut-short file), that line is ended
// first, so the new record never fuses with it into one unreadable line.
vorandel_platform::Result<std::string_view> line_start_prefix(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failure{io_error_from_errno(errno).message()};
  if (st.st_size == 0) return std::string_view();
  char last = '\n';
  ssize_t got;
  do {
    got = ::pread(fd, &last, 1, st.st_size - 1);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Failure{io_error_from_errno(errno).message()};
  return last == '\n' ? std::string_view() : std::string_view("\n");
}

}  // namespace

vorandel_platform::Status append_to_file(const std::filesystem::path& path,
                                         std::string_view bytes) {
  // Read access only to look at the last byte; every write still goes to the current end.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return Failure{io_error_from_errno(errno).message()};
  std::string text;
  if (!bytes.empty()) {
    auto prefix = line_start_prefix(fd.get());
    if (!prefix) return Failure{std::move(prefix).error()};
    if (!prefix->empty()) {
      text.reserve(prefix->size() + bytes.size());
      text.append(*prefix).append(bytes);
      bytes = text;
    }
  }
  if (auto written = vorandel_platform::write_all(fd.get(), bytes); !written) {
    return Failure{written.error().message()};
  }
  if (!fd.close()) return Failure{io_error_from_errno(errno).message()};
  return {};
}

vorandel_platform::Result<std::optional<std::string>> read_text_file(
    const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Failure{io_error_from_errno(errno).message()};
  }
  // Sized from fstat up front: sessions reach tens of megabytes, and growing the buffer
  // chunk by chunk costs copies and fresh pages on every step.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure{io_error_from_errno(errno).message()};
  auto text = vorandel_platform::read_fd(fd.get(), SIZE_MAX, static_cast<std::size_t>(st.st_size));
  if (!text) return Failure{text.error().message()};
  if (!vorandel_platform::is_valid_utf8(*text)) return Failure{std::string(kInvalidUtf8Text)};
  return std::optional<std::string>(std::move(*text));
}

}  // namespace vorandel_session::store::detail
