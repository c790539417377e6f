#include "runtime/stdio/line_reader.h"

#include <unistd.h>

#include <cerrno>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::runtime::stdio {
namespace {

LineRead checked(std::string line) {
  if (!vorandel_platform::is_valid_utf8(line)) {
    return {LineRead::Error{std::string(vorandel_platform::kInvalidUtf8Text)}};
  }
  return {LineRead::Line{std::move(line)}};
}

}  // namespace

LineRead LineReader::next() {
  while (true) {
    std::size_t newline = pending_.find('\n', scanned_);
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      scanned_ = 0;
      return checked(std::move(line));
    }
    scanned_ = pending_.size();
    if (at_end_) {
      if (pending_.empty()) return {LineRead::End{}};
      std::string line = std::move(pending_);
      pending_.clear();
      scanned_ = 0;
      return checked(std::move(line));
    }
    char buffer[kBufferSize];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {LineRead::Error{vorandel_platform::io_error_from_errno(errno).message()}};
    }
    if (n == 0) {
      at_end_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace vorandel_cli_core::runtime::stdio
