#include "image_store/confined_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_session::image_store::confined {

namespace {

using vorandel_platform::Failure;
using vorandel_platform::UniqueFd;

// ELOOP is what O_NOFOLLOW gives for a link; say plainly why the path was refused.
std::string open_error_text(int error) {
  if (error == ELOOP) return "refusing to follow a symbolic link";
  if (error == ENOTDIR) return "refusing to follow a symbolic link or non-directory";
  return errno_text(error);
}

// The failure of an open, its errno kept for callers that branch on it.
vorandel_platform::IoError open_error(int error) { return {error, open_error_text(error)}; }
vorandel_platform::IoError open_error(vorandel_platform::IoError error) {
  if (error.code != 0) error.detail = open_error_text(error.code);
  return error;
}

// Opens root, then dir below it without following a link in dir's place.
vorandel_platform::IoResult<UniqueFd> open_dir(const std::filesystem::path& root,
                                               std::string_view dir) {
  UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return Failure{vorandel_platform::io_error_from_errno(errno)};
  UniqueFd fd(::openat(root_fd.get(), std::string(dir).c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return Failure{open_error(errno)};
  return fd;
}

}  // namespace

std::string errno_text(int error) { return vorandel_platform::io_error_from_errno(error).message(); }

vorandel_platform::IoResult<std::string> read_file(const std::filesystem::path& root,
                                                   std::string_view dir, std::string_view file) {
  auto dir_fd = open_dir(root, dir);
  if (!dir_fd) return Failure{dir_fd.error()};
  // A FIFO or device would block or never end; only regular files are images.
  auto fd = vorandel_platform::open_regular_file_at(dir_fd->get(), std::string(file),
                                                    O_RDONLY | O_NOFOLLOW);
  if (!fd) return Failure{open_error(fd.error())};
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return Failure{vorandel_platform::io_error_from_errno(errno)};
  return vorandel_platform::read_fd(fd->get(), SIZE_MAX, static_cast<std::size_t>(st.st_size));
}

vorandel_platform::Status write_file(const std::filesystem::path& root, std::string_view dir,
                                     std::string_view file, std::string_view bytes) {
  auto dir_fd = open_dir(root, dir);
  if (!dir_fd) return Failure{dir_fd.error().message()};
  // Opening a FIFO for writing would wait for a reader.
  auto fd = vorandel_platform::open_regular_file_at(
      dir_fd->get(), std::string(file), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (!fd) return Failure{open_error(fd.error()).message()};
  if (auto written = vorandel_platform::write_all(fd->get(), bytes); !written) {
    return Failure{written.error().message()};
  }
  return {};
}

}  // namespace vorandel_session::image_store::confined
