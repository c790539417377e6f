/*
 * Rebuilds a reply's content so that tool calls written into its text become tool use blocks in
 * the place where they stood. Text blocks are cut around each wrapper and the inside is handed to
 * parse_fallback_tool_uses; other blocks are copied as they are. The rebuilt content replaces the
 * old one only if at least one call came out of it.
 */
#include <algorithm>

#include "patterns.h"
#include "vorandel_agent/fallback_tool_calls.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;

bool is_tool_use(const ai::ContentBlock& block) {
  return std::holds_alternative<ai::ContentBlock::ToolUse>(block.value);
}

void append_text(std::vector<ai::ContentBlock>& out, std::string_view text) {
  if (!text.empty()) out.push_back({ai::ContentBlock::Text{std::string(text)}});
}

// Splits one text block around its wrappers; returns the number of tool uses made.
std::size_t split_text_block(const std::string& text, std::vector<ai::ContentBlock>& out) {
  // An empty block is kept as it is, since append_text would drop it.
  if (text.empty()) {
    out.push_back({ai::ContentBlock::Text{text}});
    return 0;
  }
  std::size_t created = 0;
  std::size_t end = 0;
  // end is where the last wrapper stopped: for ab[TOOL_CALL]x[/TOOL_CALL]cd the match spans 2 to
  // 26, so ab goes out before it and cd after the loop.
  for (const auto& match : fallback_patterns::wrapper().find_all(text)) {
    std::string_view whole(text.data() + match.start, match.end - match.start);
    append_text(out, std::string_view(text).substr(end, match.start - end));
    end = match.end;
    std::string_view inner = match.groups[1] ? *match.groups[1]
                             : match.groups[2] ? *match.groups[2]
                                               : std::string_view();
    auto uses = parse_fallback_tool_uses(inner);
    if (uses.empty()) {
      append_text(out, whole);  // not a call after all: keep it as the model wrote it
      continue;
    }
    created += uses.size();
    std::move(uses.begin(), uses.end(), std::back_inserter(out));
  }
  append_text(out, std::string_view(text).substr(end));
  return created;
}

}  // namespace

ai::AssistantMessage normalize_assistant_tool_calls(ai::AssistantMessage message) {
  // A reply that already has a tool use block is left alone, even if its text holds wrappers too.
  if (std::any_of(message.content.begin(), message.content.end(), is_tool_use)) return message;

  std::vector<ai::ContentBlock> content;
  std::size_t created = 0;
  for (const auto& block : message.content) {
    if (const auto* text = std::get_if<ai::ContentBlock::Text>(&block.value)) {
      created += split_text_block(text->text, content);
    } else {
      content.push_back(block);
    }
  }
  if (created == 0) return message;
  message.content = std::move(content);
  message.stop_reason = ai::StopReason::ToolUse;
  return message;
}

}  // namespace vorandel_agent::agent_loop
