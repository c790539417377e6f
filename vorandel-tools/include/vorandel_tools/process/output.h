#pragma once

// What the model sees of a child's output: stdout then stderr, decoded, cut to
// its last 100 lines and 30,000 bytes with a marker counting the lines left
// out, then a note on how the child ended.
//
//   OutputTail out, err;            // fed chunk by chunk while the child runs
//   out.append(chunk);
//   ToolResult live = live_output(out, err);                  // progress updates
//   ToolResult done = finalize_output(out, err, exit_code, exit_code == 0);
//
// A tail keeps only what the result can show (the last bytes and the line
// count), so memory stays flat however much a child prints, and the text is
// byte for byte what truncating the whole output would give.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_tools/types.h"

namespace vorandel_tools::run_process {

inline constexpr std::size_t kMaxOutputLines = 100;
inline constexpr std::size_t kMaxOutputBytes = 30'000;
inline constexpr std::string_view kNoOutput = "(no output)";
inline constexpr std::string_view kKilledBySignal = "[Process killed by signal]";

// One stream of a child's output, bounded: its last bytes, its first bytes,
// and counts of everything seen.
class OutputTail {
 public:
  void append(std::string_view bytes);

  std::uint64_t total_bytes() const { return total_bytes_; }
  std::uint64_t line_feeds() const { return line_feeds_; }
  // The last bytes seen: the whole stream while it is short, else at least
  // kMaxOutputBytes plus a few bytes, enough to decode the shown tail exactly.
  std::string_view kept() const { return kept_; }
  // The stream's first bytes (up to 4 KiB), for a one-line summary in logs.
  std::string_view head() const { return head_; }
  // Whether kept() is the whole stream.
  bool complete() const { return total_bytes_ == kept_.size(); }

 private:
  std::string kept_;
  std::string head_;
  std::uint64_t total_bytes_ = 0;
  std::uint64_t line_feeds_ = 0;
};

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decode_process_output(std::string_view bytes);

// stdout and stderr decoded and joined without a separator, then, when that is
// over 100 lines (line feeds + 1) or 30,000 bytes: its last 100 lines, of
// those the last 30,000 bytes starting on a whole character, and in front
// "[... {n} lines truncated ...]" and a line feed when lines were dropped.
std::string assemble_output(const OutputTail& out, const OutputTail& err);

// The output so far, for progress updates: no note, never an error.
types::ToolResult live_output(const OutputTail& out, const OutputTail& err);

// The finished output: the assembled text, then "\n[Exit code: {n}]" for a
// non-zero exit code or "\n[Process killed by signal]" without one; "(no
// output)" when an exit left no text. `is_error` is !success.
types::ToolResult finalize_output(const OutputTail& out, const OutputTail& err,
                                  std::optional<int> exit_code, bool success);
types::ToolResult finalize_output(std::string_view out, std::string_view err,
                                  std::optional<int> exit_code, bool success);

// The note, a blank line, then the result's first text; a text item holding
// the note in front when the result has none.
types::ToolResult prepend_run_process_note(types::ToolResult result, std::string_view note);

}  // namespace vorandel_tools::run_process
