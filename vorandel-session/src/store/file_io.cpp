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

vorandel_platform::Status append_to_file(const std::filesystem::path& path,
                                         std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return Failure{io_error_from_errno(errno).message};
  if (auto written = vorandel_platform::write_all(fd.get(), bytes); !written) {
    return Failure{std::move(written).error().message};
  }
  if (!fd.close()) return Failure{io_error_from_errno(errno).message};
  return {};
}

vorandel_platform::Result<std::optional<std::string>> read_text_file(
    const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Failure{io_error_from_errno(errno).message};
  }
  // Sized from fstat up front: sessions reach tens of megabytes, and growing the buffer
  // chunk by chunk costs copies and fresh pages on every step.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure{io_error_from_errno(errno).message};
  auto text = vorandel_platform::read_fd(fd.get(), SIZE_MAX, static_cast<std::size_t>(st.st_size));
  if (!text) return Failure{std::move(text).error().message};
  if (!vorandel_platform::is_valid_utf8(*text)) return Failure{std::string(kInvalidUtf8Text)};
  return std::optional<std::string>(std::move(*text));
}

}  // namespace vorandel_session::store::detail
