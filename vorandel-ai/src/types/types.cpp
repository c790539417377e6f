/*
 * Gives the enums their wire names, extracts text from tool results and wraps a finished assistant
 * message as a Message.
 */
#include "vorandel_ai/types.h"

#include <utility>

namespace vorandel_ai::types {

std::string_view media_type_text(ImageMediaType type) {
  switch (type) {
    case ImageMediaType::Jpeg: return "image/jpeg";
    case ImageMediaType::Png: return "image/png";
    case ImageMediaType::Gif: return "image/gif";
    case ImageMediaType::Webp: return "image/webp";
  }
  // Reached only for a value outside the enumerators.
  return "image/png";
}

std::string_view stop_reason_text(StopReason reason) {
  switch (reason) {
    case StopReason::EndTurn: return "end_turn";
    case StopReason::ToolUse: return "tool_use";
    case StopReason::MaxTokens: return "max_tokens";
    case StopReason::StopSequence: return "stop_sequence";
  }
  return "end_turn";
}

// Plain text is returned as it is; otherwise the text blocks are joined with line feeds and images
// are skipped. The blocks "a", image, "b" give "a\nb", and a list without text gives an empty
// string.
std::string as_text(const ToolResultContent& content) {
  if (const auto* text = std::get_if<ToolResultContent::Text>(&content.value)) return *text;
  std::string joined;
  bool first = true;
  for (const ToolResultBlock& block : std::get<ToolResultContent::Blocks>(content.value)) {
    const auto* text = std::get_if<ToolResultBlock::Text>(&block.value);
    if (!text) continue;
    if (!first) joined += '\n';
    joined += text->text;
    first = false;
  }
  return joined;
}

// Returns a pointer into content, valid while content is alive and unchanged. It is null unless
// the content is plain text or exactly one text block.
const std::string* text_result_text(const ToolResultContent& content) {
  if (const auto* text = std::get_if<ToolResultContent::Text>(&content.value)) return text;
  const auto& blocks = std::get<ToolResultContent::Blocks>(content.value);
  if (blocks.size() != 1) return nullptr;
  const auto* text = std::get_if<ToolResultBlock::Text>(&blocks.front().value);
  return text != nullptr ? &text->text : nullptr;
}

Message to_message(AssistantMessage message) {
  return Message{Message::Assistant{std::move(message.content), message.stop_reason,
                                    message.usage}};
}

}  // namespace vorandel_ai::types
