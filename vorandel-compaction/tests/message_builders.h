/*
 * Wraps strings and blocks into the nested message types, so that test tables stay short. Block
 * builders make the pieces, and message builders put them under the user or assistant role. A tool
 * call and its result are paired only by the caller giving both the same id.
 */
#pragma once

// Short builders for the messages of compaction tests.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_ai/types.h"

namespace vorandel_compaction::testing {

namespace ai = vorandel_ai::types;

inline ai::Message user(std::string text) { return {ai::Message::User{{std::move(text)}}}; }

// Stores the block alternative even for a single block, whereas user() stores a plain string. The
// cut point test tells tool results from typed turns by that difference.
inline ai::Message user_blocks(std::vector<ai::UserContentBlock> blocks) {
  return {ai::Message::User{{std::move(blocks)}}};
}

inline ai::UserContentBlock text_block(std::string text) {
  return {ai::UserContentBlock::Text{std::move(text)}};
}

inline ai::UserContentBlock image_block(ai::ImageMediaType type = ai::ImageMediaType::Png) {
  return {ai::UserContentBlock::Image{ai::ImageSource{"base64", type, "AAAA", {}}}};
}

inline ai::UserContentBlock result_block(std::string id, ai::ToolResultContent content) {
  return {ai::UserContentBlock::ToolResult{std::move(id), std::move(content), false}};
}

inline ai::UserContentBlock result_block(std::string id, std::string text) {
  // Naming ToolResultContent selects the overload above; a bare string would match this overload
  // again and recurse without end.
  return result_block(std::move(id), ai::ToolResultContent{std::move(text)});
}

// A user message holding one tool result.
inline ai::Message tool_result(std::string id, std::string text) {
  return user_blocks({result_block(std::move(id), std::move(text))});
}

inline ai::Message assistant(std::vector<ai::ContentBlock> blocks) {
  return {ai::Message::Assistant{std::move(blocks), {}, {}}};
}

inline ai::ContentBlock text(std::string text) { return {ai::ContentBlock::Text{std::move(text)}}; }

inline ai::ContentBlock tool_use(std::string id, std::string name, nlohmann::json input) {
  return {ai::ContentBlock::ToolUse{std::move(id), std::move(name), std::move(input)}};
}

inline ai::Message assistant_text(std::string reply) { return assistant({text(std::move(reply))}); }

// An assistant message asking for one tool call.
inline ai::Message tool_call(std::string id, std::string name, nlohmann::json input) {
  return assistant({tool_use(std::move(id), std::move(name), std::move(input))});
}

}  // namespace vorandel_compaction::testing
