/*
 * Shortens old tool results and renders messages as a plain text transcript. Shortening works from
 * the outside in: trim_old_tool_results picks the messages, and the content and text steps decide
 * by size, reporting no change when the text fits. The transcript has limits of its own and reads
 * whatever messages it is given, so it does not depend on shortening having run.
 */
#include "vorandel_compaction/trim.h"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "message_kinds.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_compaction::trim {
namespace {

namespace ai = vorandel_ai::types;
using vorandel_platform::first_chars;
using vorandel_platform::trim;

// Characters of a tool call's input that a transcript shows.
constexpr std::size_t kTranscriptToolInputChars = 500;

// Edits the message in place. Assistant messages and plain strings hold no tool results and are
// left as they are, as are text and image blocks.
void trim_tool_results_of(ai::Message& message, std::size_t max_chars, std::size_t preview_chars) {
  auto* user = std::get_if<ai::Message::User>(&message.value);
  auto* blocks = user ? std::get_if<ai::UserContent::Blocks>(&user->content.value) : nullptr;
  if (!blocks) return;
  for (auto& block : *blocks) {
    auto* result = std::get_if<ai::UserContentBlock::ToolResult>(&block.value);
    if (!result) continue;
    TrimmedContent trimmed = trim_tool_result_content(result->content, max_chars, preview_chars);
    if (trimmed.changed) result->content = std::move(trimmed.content);
  }
}

// Blank blocks are skipped here, so they leave no empty lines in the transcript.
void append_line(std::string& out, std::string_view line) {
  if (line.empty()) return;
  if (!out.empty()) out += '\n';
  out.append(line);
}

std::string render_user(const ai::Message::User& user, std::size_t max_tool_result_chars) {
  if (const auto* text = std::get_if<ai::UserContent::Text>(&user.content.value)) {
    return std::string(trim(*text));
  }
  std::string out;
  for (const auto& block : std::get<ai::UserContent::Blocks>(user.content.value)) {
    if (const auto* text = std::get_if<ai::UserContentBlock::Text>(&block.value)) {
      append_line(out, trim(text->text));
    } else if (const auto* image = std::get_if<ai::UserContentBlock::Image>(&block.value)) {
      append_line(out, fmt::format("[image:{}]", ai::media_type_text(image->source.media_type)));
    } else {
      // The prefix makes this line non-empty even for an empty result, so the message still shows
      // up in the transcript.
      const auto& result = std::get<ai::UserContentBlock::ToolResult>(block.value);
      std::string text = ai::as_text(result.content);
      append_line(out, fmt::format("[tool_result:{}] {}", result.tool_use_id,
                                   first_chars(text, max_tool_result_chars)));
    }
  }
  return out;
}

std::string render_assistant(const ai::Message::Assistant& assistant) {
  std::string out;
  for (const auto& block : assistant.content) {
    if (const auto* text = std::get_if<ai::ContentBlock::Text>(&block.value)) {
      append_line(out, trim(text->text));
    } else if (std::holds_alternative<ai::ContentBlock::Image>(block.value)) {
      append_line(out, "[image]");
    } else if (const auto* use = std::get_if<ai::ContentBlock::ToolUse>(&block.value)) {
      // The input is cut after it is written as JSON, so a long one can end in the middle of a
      // value: it is for reading, not parsing.
      std::string input = vorandel_platform::write_json(use->input);
      append_line(out, fmt::format("[tool_use:{}] {}", use->name,
                                   first_chars(input, kTranscriptToolInputChars)));
    }
    // Thinking stays out: it is the model's scratch work, not the conversation.
  }
  return out;
}

}  // namespace

std::vector<ai::Message> trim_old_tool_results(std::span<const ai::Message> messages,
                                               std::size_t keep_recent_tool_results,
                                               std::size_t max_chars,
                                               std::size_t preview_chars) {
  // The copy keeps the length and order of the input, so an index found in one list is valid in
  // the other.
  std::vector<ai::Message> out(messages.begin(), messages.end());
  // Zero turns shortening off; it does not mean that no turn is spared or no text allowed.
  if (keep_recent_tool_results == 0 || max_chars == 0) return out;

  std::vector<std::size_t> user_turns;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (is_user_turn(messages[i])) user_turns.push_back(i);
  }
  // This also keeps the unsigned subtraction below in range.
  if (user_turns.size() <= keep_recent_tool_results) return out;

  // The tool results of the newest turns stay whole: the model is still working on them.
  std::size_t boundary = user_turns[user_turns.size() - keep_recent_tool_results];
  // With user turns at 0, 3, 6 and 7 and two of them spared, the boundary is 6: results in
  // messages 0 to 5 are shortened.
  for (std::size_t i = 0; i < boundary; ++i) trim_tool_results_of(out[i], max_chars, preview_chars);
  return out;
}

// Keeps the form of the content: a string stays a string, and a shortened block list becomes a
// list with one text block.
TrimmedContent trim_tool_result_content(const ai::ToolResultContent& content,
                                        std::size_t max_chars, std::size_t preview_chars) {
  if (const auto* text = std::get_if<ai::ToolResultContent::Text>(&content.value)) {
    if (auto trimmed = trim_tool_result_text(*text, max_chars, preview_chars)) {
      return {ai::ToolResultContent{std::move(*trimmed)}, true};
    }
    return {content, false};
  }
  const auto& blocks = std::get<ai::ToolResultContent::Blocks>(content.value);
  bool all_text = std::all_of(blocks.begin(), blocks.end(), [](const ai::ToolResultBlock& block) {
    return std::holds_alternative<ai::ToolResultBlock::Text>(block.value);
  });
  if (!all_text) return {content, false};  // an image keeps its text beside it
  // The limit is held against the text of the whole list and not each block, so several small
  // blocks can be shortened together.
  if (auto trimmed = trim_tool_result_text(ai::as_text(content), max_chars, preview_chars)) {
    ai::ToolResultContent::Blocks one{ai::ToolResultBlock{ai::ToolResultBlock::Text{*trimmed}}};
    return {ai::ToolResultContent{std::move(one)}, true};
  }
  return {content, false};
}

std::optional<std::string> trim_tool_result_text(std::string_view text, std::size_t max_chars,
                                                 std::size_t preview_chars) {
  // The size is in bytes: with a limit of 4000, a text of 4000 stays whole and one of 4001 is
  // shortened.
  if (text.size() <= max_chars) return std::nullopt;
  std::string_view preview = trim(first_chars(text, preview_chars));
  std::string out(kTrimmedToolResultMarker);
  out += '\n';
  // For 5000 bytes and a preview of 200 the format receives 5000 and 200.
  out += fmt::format(fmt::runtime(kTrimmedToolResultInfo), text.size(),
                     std::min(text.size(), preview_chars));
  // A preview of white space alone leaves just the marker and the info line.
  if (!preview.empty()) {
    out += "\n\n";
    out.append(preview);
  }
  return out;
}

// The speaker stands before the first line of a message only. Tool results travel in user messages
// and so appear under "User: ".
std::string render_messages_for_summary(std::span<const ai::Message> messages,
                                        std::size_t max_tool_result_chars) {
  std::string out;
  for (const auto& message : messages) {
    std::string body;
    std::string_view speaker;
    if (const auto* user = std::get_if<ai::Message::User>(&message.value)) {
      body = render_user(*user, max_tool_result_chars);
      speaker = "User: ";
    } else {
      body = render_assistant(std::get<ai::Message::Assistant>(message.value));
      speaker = "Assistant: ";
    }
    // Reached by a message of blank text or of thinking alone. The separator below depends on out,
    // so a skipped message leaves no gap.
    if (body.empty()) continue;
    if (!out.empty()) out += "\n\n";
    out.append(speaker);
    out.append(body);
  }
  return out;
}

}  // namespace vorandel_compaction::trim
