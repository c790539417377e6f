#include "runtime/stdio/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::runtime::stdio {
namespace {

// Longer lines are handed over in the reader's own buffer instead of being copied out.
constexpr std::size_t kHandOverLength = 64 * 1024;

LineRead checked(std::string line) {
  if (!vorandel_platform::is_valid_utf8(line)) {
    return {LineRead::Error{std::string(vorandel_platform::kInvalidUtf8Text)}};
  }
  return {LineRead::Line{std::move(line)}};
}

}  // namespace

std::string LineReader::take_line(std::size_t end, std::size_t next) {
  std::string line;
  if (start_ == 0 && end >= kHandOverLength) {
    // A long line fills the buffer from its start: the buffer becomes the line, and only
    // what was read after it (less than one read) is copied into a new one.
    std::string rest = pending_.substr(next);
    line = std::move(pending_);
    line.resize(end);
    pending_ = std::move(rest);
    start_ = 0;
  } else {
    line.assign(pending_, start_, end - start_);
    start_ = next;
  }
  scanned_ = start_;
  return line;
}

LineRead LineReader::skip_line() {
  std::string().swap(pending_);  // its memory goes back first
  start_ = 0;
  scanned_ = 0;
  char buffer[kBufferSize];
  while (true) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {LineRead::Error{vorandel_platform::io_error_from_errno(errno).message()}};
    }
    if (n == 0) {
      at_end_ = true;
      return {LineRead::TooLarge{}};
    }
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    if (const std::size_t newline = chunk.find('\n'); newline != std::string_view::npos) {
      pending_.assign(chunk.substr(newline + 1));
      return {LineRead::TooLarge{}};
    }
  }
}

LineRead LineReader::next() {
  while (true) {
    std::size_t newline = pending_.find('\n', scanned_);
    if (newline != std::string::npos) return checked(take_line(newline, newline + 1));
    scanned_ = pending_.size();
    if (at_end_) {
      if (start_ == pending_.size()) return {LineRead::End{}};
      return checked(take_line(pending_.size(), pending_.size()));
    }
    if (start_ > 0) {  // drop the lines handed out before reading on
      pending_.erase(0, start_);
      scanned_ -= start_;
      start_ = 0;
    }
    const std::size_t filled = pending_.size();
    try {
      pending_.resize(filled + kBufferSize);  // read straight into the buffer's end
    } catch (const std::bad_alloc&) {
      return skip_line();
    }
    ssize_t n = ::read(fd_, pending_.data() + filled, kBufferSize);
    pending_.resize(filled + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {LineRead::Error{vorandel_platform::io_error_from_errno(errno).message()}};
    }
    if (n == 0) at_end_ = true;
  }
}

}  // namespace vorandel_cli_core::runtime::stdio
