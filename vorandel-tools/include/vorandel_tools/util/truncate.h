#pragma once

// Cutting tool output down to what a model should see, and the short size texts
// that the notes about such cuts use.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::util::truncate {

enum class TruncatedBy { None, Lines, Bytes };

struct TruncationResult {
  std::string content;        // the kept lines joined with "\n"
  std::size_t total_lines = 0;
  std::size_t total_bytes = 0;
  std::size_t output_lines = 0;
  std::size_t output_bytes = 0;  // kept bytes plus one "\n" after each kept non-final line
  std::size_t max_lines = 0;
  std::size_t max_bytes = 0;
  bool truncated = false;
  bool first_line_exceeds_limit = false;
  TruncatedBy truncated_by = TruncatedBy::None;
};

// Keeps the longest run of whole leading lines that fits both limits (both
// inclusive). Pass SIZE_MAX as `max_lines` when only the byte limit matters.
TruncationResult truncate_head(std::string_view text, std::size_t max_lines,
                               std::size_t max_bytes);

struct ClippedLine {
  std::string text;
  bool clipped = false;
};

// A line of more than 1000 characters (scalar values) becomes its first 700,
// " …[line clipped]… " and its last 300; shorter lines come back unchanged.
ClippedLine clip_line_for_display(std::string_view line);
inline constexpr std::size_t kClipMaxChars = 1000;

// "512B", "16KB", "1.5MB".
std::string format_size(std::uint64_t bytes);

// Appends the bracketed note list that every tool uses after cut output:
// "\n\n[" + notes joined with ". " + "]". Nothing is appended without notes.
void append_notes(std::string& text, const std::vector<std::string>& notes);

}  // namespace vorandel_tools::util::truncate
