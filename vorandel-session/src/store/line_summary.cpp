#include "store/line_summary.h"

#include <cstring>

#include "vorandel_platform/text.h"

namespace vorandel_session::store::detail {

bool LineSummarizer::take(std::string_view bytes) {
  if (!vorandel_platform::is_valid_utf8(bytes)) return false;
  while (true) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      take_line_part(bytes);
      return true;
    }
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    take_line_part(bytes.substr(0, end));
    end_line();
    bytes.remove_prefix(end + 1);
  }
}

LineSummary LineSummarizer::finish() && {
  end_line();  // a last line without its line feed
  return std::move(summary_);
}

void LineSummarizer::take_line_part(std::string_view part) {
  if (!line_counted_) {
    // White space at the start of a line is trimmed off, and a line of nothing else is blank.
    std::size_t at = 0;
    while (at < part.size()) {
      std::size_t next = at;
      if (!vorandel_platform::is_white_space(vorandel_platform::next_char(part, next))) break;
      at = next;
    }
    if (at == part.size()) return;
    part.remove_prefix(at);
    line_counted_ = true;
    ++summary_.count;
    if (!header_begun_) {
      header_begun_ = true;
      header_.emplace();
    }
  }
  if (header_) header_->take(part);
}

void LineSummarizer::end_line() {
  if (header_) {
    summary_.header_ts = header_->finish();
    header_.reset();
  }
  line_counted_ = false;
}

std::size_t unfinished_char_bytes(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const std::size_t start = vorandel_platform::floor_char_boundary(bytes, bytes.size() - 1);
  const int length = vorandel_platform::utf8_sequence_length(bytes, start);
  // Cut short by the end of the bytes (not by a byte that cannot continue it).
  if (length < 0 && start + static_cast<std::size_t>(-length) >= bytes.size()) {
    return bytes.size() - start;
  }
  return 0;
}

}  // namespace vorandel_session::store::detail
