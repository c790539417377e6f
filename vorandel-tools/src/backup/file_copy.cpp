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
  // Neither open waits on a FIFO put in either place, and only regular files are copied.
  auto source = vorandel_platform::open_regular_file(from, O_RDONLY | O_NOFOLLOW);
  if (!source) return vorandel_platform::Failure{std::move(source).error()};
  struct stat info {};
  if (::fstat(source->get(), &info) != 0) return last_error();
  const mode_t mode = info.st_mode & 07777;
  auto target =
      vorandel_platform::open_regular_file(to, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
  if (!target) return vorandel_platform::Failure{std::move(target).error()};

  std::array<char, kCopyChunk> buffer;
  for (;;) {
    const ssize_t got = ::read(source->get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) break;
    auto written = vorandel_platform::write_all(
        target->get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (!written) return written;
  }
  // The umask may have narrowed the bits at creation, and an existing file
  // keeps its own until told.
  if (::fchmod(target->get(), mode) != 0) return last_error();
  if (!target->close()) return last_error();
  return {};
}

}  // namespace vorandel_tools::backup
