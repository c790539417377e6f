#pragma once

// Reads a descriptor line by line through an 8 KiB buffer. Lines have no length
// limit but memory: a line too large to hold is skipped up to its line feed and
// reported as such, and reading goes on after it. The line feed is not part of the
// line; a last line without one still counts. A line that is not valid UTF-8 is a
// read error, like a failed read.

#include <string>
#include <variant>

namespace vorandel_cli_core::runtime::stdio {

struct LineRead {
  struct Line { std::string text; };
  struct TooLarge {};
  struct End {};
  struct Error { std::string message; };
  std::variant<Line, TooLarge, End, Error> outcome;
};

class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit LineReader(int fd) : fd_(fd) {}
  LineRead next();

 private:
  // Hands out pending_[start_, end) and moves on to `next`.
  std::string take_line(std::size_t end, std::size_t next);
  // Drops the line being read, which memory could not hold, and reads on past its line feed.
  LineRead skip_line();

  int fd_;
  std::string pending_;      // bytes read; those before start_ are handed out already
  std::size_t start_ = 0;    // where the next line starts
  std::size_t scanned_ = 0;  // pending_[start_, scanned_) holds no line feed
  bool at_end_ = false;
};

}  // namespace vorandel_cli_core::runtime::stdio
