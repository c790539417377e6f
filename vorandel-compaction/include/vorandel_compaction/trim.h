#pragma once

// Shortening old tool results, and the transcript of messages that the summariser
// reads.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_ai/types.h"

namespace vorandel_compaction::trim {

// The first line of a shortened tool result.
inline constexpr std::string_view kTrimmedToolResultMarker = "[旧工具结果已裁剪]";
// The second line: the text's byte length and the preview's length in characters.
inline constexpr std::string_view kTrimmedToolResultInfo = "原始长度约 {} chars，仅保留前 {} chars 预览。";

// Characters of each tool result that compact() puts into a transcript.
inline constexpr std::size_t kTranscriptToolResultChars = 2000;

// A copy of `messages` in which the tool results of user messages before the
// `keep_recent_tool_results`-th last user turn are shortened (see trim_tool_result_text).
// Same length and order; a 0 count or limit changes nothing.
std::vector<vorandel_ai::types::Message> trim_old_tool_results(
    std::span<const vorandel_ai::types::Message> messages, std::size_t keep_recent_tool_results,
    std::size_t max_chars, std::size_t preview_chars);

struct TrimmedContent {
  vorandel_ai::types::ToolResultContent content;
  bool changed = false;
};

// A string, or a list of text blocks joined by line feeds, shortened as one text; a
// list holding an image is never shortened.
TrimmedContent trim_tool_result_content(const vorandel_ai::types::ToolResultContent& content,
                                        std::size_t max_chars, std::size_t preview_chars);

// Nothing when the text has at most `max_chars` bytes; otherwise the marker, the info
// line and, when not blank, the first `preview_chars` characters (trimmed) after an
// empty line.
std::optional<std::string> trim_tool_result_text(std::string_view text, std::size_t max_chars,
                                                 std::size_t preview_chars);

// The transcript: "User: …" and "Assistant: …" paragraphs separated by an empty line,
// each tool result cut to `max_tool_result_chars` characters; thinking is left out.
std::string render_messages_for_summary(std::span<const vorandel_ai::types::Message> messages,
                                        std::size_t max_tool_result_chars);

}  // namespace vorandel_compaction::trim
