#include "file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "vorandel_platform/unique_fd.h"

namespace vorandel_tools::backup {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

vorandel_platform::IoStatus last_error() {
  return vorandel_platform::Failure{vorandel_platform::io_error_from_errno(errno)};
}

}  // namespace

vorandel_platform::IoStatus copy_regular_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
  // Non-blocking so that opening a FIFO does not wait for a writer; the type
  // check below refuses it.
  vorandel_platform::UniqueFd source(
      ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!source) return last_error();
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return last_error();
  if (!S_ISREG(info.st_mode)) {
    return vorandel_platform::Failure{vorandel_platform::io_error("not a regular file")};
  }
  const mode_t mode = info.st_mode & 07777;
  vorandel_platform::UniqueFd target(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!target) return last_error();

  std::array<char, kCopyChunk> buffer;
  for (;;) {
    const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) break;
    auto written = vorandel_platform::write_all(
        target.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (!written) return written;
  }
  // The umask may have narrowed the bits at creation, and an existing file
  // keeps its own until told.
  if (::fchmod(target.get(), mode) != 0) return last_error();
  if (!target.close()) return last_error();
  return {};
}

}  // namespace vorandel_tools::backup
