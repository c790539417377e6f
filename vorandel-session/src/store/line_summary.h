#pragma once

// What the listing shows of a session file's lines, summed up from the file's bytes piece by
// piece: how many lines are not blank, and the time stamp of the first of them when it reads
// as a record header. It keeps no line, so that a line as long as a huge file costs the
// listing no more memory than a short one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/record_header_stream.h"

namespace vorandel_session::store::detail {

struct LineSummary {
  std::uint64_t count = 0;               // lines with more than white space
  std::optional<std::string> header_ts;  // of the first such line, when it is a header
};

class LineSummarizer {
 public:
  // The file's next bytes, in whole characters (see unfinished_char_bytes); false when they
  // are not UTF-8, which fails the whole file.
  bool take(std::string_view bytes);
  // After the file's last bytes.
  LineSummary finish() &&;

 private:
  void take_line_part(std::string_view part);
  void end_line();

  LineSummary summary_;
  bool line_counted_ = false;                 // the current line has more than white space
  bool header_begun_ = false;                 // the first such line has been met
  std::optional<RecordHeaderReader> header_;  // while that line is read
};

// How many bytes at the end of `bytes` begin a character whose other bytes are still to come
// (0 to 3): they go with the next piece.
std::size_t unfinished_char_bytes(std::string_view bytes);

}  // namespace vorandel_session::store::detail
