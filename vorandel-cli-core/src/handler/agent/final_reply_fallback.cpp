#include "handler/agent/final_reply_fallback.h"

#include <algorithm>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using vorandel_agent::types::AgentEndReason;
using vorandel_ai::types::ContentBlock;
using vorandel_ai::types::Message;
using vorandel_ai::types::UserContent;
using vorandel_ai::types::UserContentBlock;

constexpr std::size_t kRecentTextMessages = 5;
constexpr std::string_view kParagraphBreak = "\n\n";

bool is_blank(std::string_view text) { return vorandel_platform::trim(text).empty(); }

// The blocks of one kind joined with no separator.
template <class Block>
std::string joined(const std::vector<ContentBlock>& content, std::string Block::*field) {
  std::string text;
  for (const auto& block : content) {
    if (const auto* item = std::get_if<Block>(&block.value)) text += item->*field;
  }
  return text;
}

bool shows_something(const Message::Assistant& message) {
  return !is_blank(joined(message.content, &ContentBlock::Text::text)) ||
         !is_blank(joined(message.content, &ContentBlock::Thinking::thinking));
}

// Text and thinking in their order, one line feed between blocks.
std::string recent_text(const Message::Assistant& message) {
  std::string text;
  bool first = true;
  for (const auto& block : message.content) {
    const std::string* piece = nullptr;
    if (const auto* item = std::get_if<ContentBlock::Text>(&block.value)) piece = &item->text;
    if (const auto* item = std::get_if<ContentBlock::Thinking>(&block.value)) {
      piece = &item->thinking;
    }
    if (piece == nullptr) continue;
    if (!first) text += '\n';
    text += *piece;
    first = false;
  }
  return text;
}

// What the model said in its last few messages before its turns ran out, oldest first,
// paragraphs apart and trimmed.
std::string recent_texts(const std::vector<Message>& messages) {
  std::vector<std::string> texts;
  for (auto it = messages.rbegin(); it != messages.rend() && texts.size() < kRecentTextMessages;
       ++it) {
    const auto* assistant = std::get_if<Message::Assistant>(&it->value);
    if (assistant == nullptr) continue;
    std::string text = recent_text(*assistant);
    if (!is_blank(text)) texts.push_back(std::move(text));
  }
  std::reverse(texts.begin(), texts.end());
  std::string all;
  for (const auto& text : texts) {
    if (!all.empty()) all += kParagraphBreak;
    all += text;
  }
  return std::string(vorandel_platform::trim(all));
}

// The source named by a refused call's result ({"kind":"tool_blocked","source":...}), or
// nothing for any other block. The loop stores a refusal as a list of one text block;
// a history the host brings may hold it as a bare string: both are read.
std::optional<std::string> refusal_source(const UserContentBlock& block) {
  const auto* result = std::get_if<UserContentBlock::ToolResult>(&block.value);
  if (result == nullptr) return std::nullopt;
  const std::string* text = vorandel_ai::types::text_result_text(result->content);
  if (text == nullptr) return std::nullopt;
  auto content = vorandel_platform::parse_json_value(*text);
  if (!content) return std::nullopt;
  if (vorandel_platform::lenient_member<std::string>(*content, "kind") != "tool_blocked") {
    return std::nullopt;
  }
  return vorandel_platform::lenient_member<std::string>(*content, "source");
}

// The source of the last refusal in the conversation.
std::optional<std::string> last_refusal_source(const std::vector<Message>& messages) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    const auto* user = std::get_if<Message::User>(&it->value);
    if (user == nullptr) continue;
    const auto* blocks = std::get_if<UserContent::Blocks>(&user->content.value);
    if (blocks == nullptr) continue;
    for (const auto& block : *blocks) {
      if (auto source = refusal_source(block)) return source;
    }
  }
  return std::nullopt;
}

Message append_reply(std::vector<Message>& messages, std::string text) {
  Message reply{Message::Assistant{{ContentBlock{ContentBlock::Text{std::move(text)}}},
                                   vorandel_ai::types::StopReason::EndTurn,
                                   std::nullopt}};
  messages.push_back(reply);
  return reply;
}

}  // namespace

std::optional<Message> maybe_append_final_reply_fallback(std::vector<Message>& messages,
                                                         AgentEndReason end_reason,
                                                         const FinalReplyFallbackParams& params) {
  auto last_assistant = std::find_if(messages.rbegin(), messages.rend(), [](const Message& m) {
    return std::holds_alternative<Message::Assistant>(m.value);
  });
  if (last_assistant != messages.rend() &&
      shows_something(std::get<Message::Assistant>(last_assistant->value))) {
    return std::nullopt;
  }

  bool out_of_turns = end_reason == AgentEndReason::MaxTurns;
  if (out_of_turns) {
    if (std::string recent = recent_texts(messages); !recent.empty()) {
      std::string opening = params.max_turns_reply.value_or(std::string(kReachedMaxTurns));
      return append_reply(messages, opening + std::string(kParagraphBreak) + recent);
    }
  }

  // A call the user refused is answered by the host's own words for it, or by silence;
  // what a refusal by policy leaves behind is treated like any other silent end.
  auto source = last_refusal_source(messages);
  if (source && *source == vorandel_agent::types::tool_block_source_text(
                               vorandel_agent::types::ToolBlockSource::ExplicitHumanDeny)) {
    if (!params.blocked_explicit_reply) return std::nullopt;
    return append_reply(messages, *params.blocked_explicit_reply);
  }

  const auto& reply = out_of_turns ? params.max_turns_reply : params.empty_reply;
  if (!reply) return std::nullopt;
  return append_reply(messages, *reply);
}

}  // namespace vorandel_cli_core::handler::agent
