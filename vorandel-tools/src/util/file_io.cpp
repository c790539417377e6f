#include "vorandel_tools/util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_tools::util::file_io {
namespace {

// "No such file or directory (os error 2)", the form every component reports.
std::string os_error(int error) { return vorandel_platform::io_error_from_errno(error).message(); }

vorandel_platform::Failure<ReadFailure> read_failure(ReadFailure::Kind kind, std::string detail,
                                                     std::uint64_t size = 0) {
  return {ReadFailure{kind, std::move(detail), size}};
}

}  // namespace

vorandel_platform::Result<std::string, ReadFailure> read_text_file(
    const std::filesystem::path& path, std::uint64_t max_bytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it has no
  // effect on the regular files that are actually read.
  vorandel_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return read_failure(ReadFailure::Kind::Io, os_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return read_failure(ReadFailure::Kind::Io, os_error(errno));
  }
  if (S_ISDIR(info.st_mode)) return read_failure(ReadFailure::Kind::Io, os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) {
    return read_failure(ReadFailure::Kind::NotRegularFile, std::string(kNotRegularFile));
  }

  const std::uint64_t claimed = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (claimed > max_bytes) {
    return read_failure(ReadFailure::Kind::TooLarge, {}, claimed);
  }
  // The file may grow between fstat and read: read one byte past the cap to
  // notice, never more.
  const std::uint64_t cap = std::min<std::uint64_t>(
      max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1, SIZE_MAX);
  auto read = vorandel_platform::read_fd(fd.get(), static_cast<std::size_t>(cap),
                                         static_cast<std::size_t>(claimed));
  if (!read) return read_failure(ReadFailure::Kind::Io, read.error().message());
  std::string content = std::move(*read);
  if (content.size() > max_bytes) {
    return read_failure(ReadFailure::Kind::TooLarge, {}, content.size());
  }
  if (!vorandel_platform::is_valid_utf8(content)) {
    return read_failure(ReadFailure::Kind::InvalidUtf8, std::string(kInvalidUtf8));
  }
  return content;
}

vorandel_platform::Status write_file(const std::filesystem::path& path, std::string_view content) {
  vorandel_platform::UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return vorandel_platform::Failure{os_error(errno)};
  if (auto written = vorandel_platform::write_all(fd.get(), content); !written) {
    return vorandel_platform::Failure{std::move(written).error().message()};
  }
  // Some file systems report a failed write only when the file is closed.
  if (!fd.close()) return vorandel_platform::Failure{os_error(errno)};
  return {};
}

}  // namespace vorandel_tools::util::file_io
