/*
 * Sorts messages by looking through two nested variants, the role and then the form of a user's
 * content. The two user kinds exclude each other, and a user message with an empty block list is
 * neither.
 */
#include "message_kinds.h"

#include <algorithm>
#include <variant>

namespace vorandel_compaction {
namespace {

namespace ai = vorandel_ai::types;

// Null both for an assistant message and for a user's plain string.
const ai::UserContent::Blocks* user_blocks(const ai::Message& message) {
  const auto* user = std::get_if<ai::Message::User>(&message.value);
  return user ? std::get_if<ai::UserContent::Blocks>(&user->content.value) : nullptr;
}

bool is_tool_result(const ai::UserContentBlock& block) {
  return std::holds_alternative<ai::UserContentBlock::ToolResult>(block.value);
}

}  // namespace

bool is_user_turn(const ai::Message& message) {
  const auto* user = std::get_if<ai::Message::User>(&message.value);
  if (!user) return false;
  const auto* blocks = std::get_if<ai::UserContent::Blocks>(&user->content.value);
  // all_of holds for an empty list, so a message of no blocks fails here. One text beside a tool
  // result is enough to make a turn.
  return !blocks || !std::all_of(blocks->begin(), blocks->end(), is_tool_result);
}

bool is_tool_result_message(const ai::Message& message) {
  const auto* blocks = user_blocks(message);
  return blocks && !blocks->empty() && std::all_of(blocks->begin(), blocks->end(), is_tool_result);
}

bool is_tool_call_message(const ai::Message& message) {
  const auto* assistant = std::get_if<ai::Message::Assistant>(&message.value);
  return assistant &&
         std::any_of(assistant->content.begin(), assistant->content.end(), [](const auto& block) {
           return std::holds_alternative<ai::ContentBlock::ToolUse>(block.value);
         });
}

}  // namespace vorandel_compaction
