/*
 * Shortens text for output and words the notes about it. truncate_head keeps whole lines from the
 * start within a line and a byte limit and records which limit stopped it. clip_line_for_display
 * instead cuts the middle out of one long line.
 */
#include "vorandel_tools/util/truncate.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vorandel_platform/text.h"

namespace vorandel_tools::util::truncate {

TruncationResult truncate_head(std::string_view text, std::size_t max_lines,
                               std::size_t max_bytes) {
  TruncationResult result;
  result.total_bytes = text.size();
  result.max_lines = max_lines;
  result.max_bytes = max_bytes;
  // Text without a newline is one line, and a trailing newline adds an empty one: "a\n" counts as
  // 2.
  result.total_lines = 1;
  for (char c : text) {
    if (c == '\n') ++result.total_lines;
  }

  std::size_t used = 0;
  std::size_t kept_end = 0;  // byte offset in `text` where the kept lines end
  std::size_t line_start = 0;
  for (std::size_t i = 0;; ++i) {
    if (i == max_lines) {
      result.truncated = true;
      result.truncated_by = TruncatedBy::Lines;
      break;
    }
    const std::size_t newline = text.find('\n', line_start);
    const bool last = newline == std::string_view::npos;
    const std::size_t line_end = last ? text.size() : newline;
    // A line's newline counts against max_bytes. For "ab\ncd" the first line costs 3 bytes and the
    // second 2, so a limit of 4 keeps just "ab".
    const std::size_t size = used + (line_end - line_start) + (last ? 0 : 1);
    if (size > max_bytes) {
      result.truncated = true;
      result.truncated_by = TruncatedBy::Bytes;
      result.first_line_exceeds_limit = i == 0;
      break;
    }
    used = size;
    kept_end = line_end;
    ++result.output_lines;
    if (last) break;
    line_start = newline + 1;
  }
  result.output_bytes = used;
  result.content.assign(text.substr(0, kept_end));
  return result;
}

ClippedLine clip_line_for_display(std::string_view line) {
  constexpr std::size_t kHead = 700;
  constexpr std::size_t kTail = 300;
  const std::size_t chars = vorandel_platform::char_count(line);
  if (chars <= kClipMaxChars) return {std::string(line), false};
  std::string text(vorandel_platform::first_chars(line, kHead));
  std::size_t tail_start = 0;
  // Steps by characters so the tail starts on a character boundary. The subtraction needs
  // kClipMaxChars to be at least kTail, or it could wrap.
  for (std::size_t skipped = 0; skipped < chars - kTail; ++skipped) {
    vorandel_platform::next_char(line, tail_start);
  }
  text += " \u2026[line clipped]\u2026 ";
  text += line.substr(tail_start);
  return {std::move(text), true};
}

std::string format_size(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{}B", bytes);
  // Whole-number division rounds down: 2047 bytes give "1KB".
  if (bytes < 1024 * 1024) return fmt::format("{}KB", bytes / 1024);
  return fmt::format("{:.1f}MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

void append_notes(std::string& text, const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  text += "\n\n[";
  text += fmt::format("{}", fmt::join(notes, ". "));
  text += "]";
}

}  // namespace vorandel_tools::util::truncate
