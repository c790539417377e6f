/*
 * Builds JSON values from the message types, in the shapes that json_read.cpp reads back and
 * json_size.cpp measures. There is one serialize overload per type; the outer ones call the inner
 * ones, and std::visit picks the form for a variant. Unset optional members are left out with
 * their key, except stop_reason, which is written as null.
 */
#include <utility>

#include "types/overloaded.h"
#include "vorandel_ai/types_json.h"

namespace vorandel_ai::types {
namespace {

using nlohmann::json;

template <class Block>
json serialize_blocks(const std::vector<Block>& blocks) {
  // Starting from json::array() makes an empty vector come out as [], where a default json value
  // would be null.
  json list = json::array();
  for (const Block& block : blocks) list.push_back(serialize(block));
  return list;
}

json optional_stop_reason(const std::optional<StopReason>& reason) {
  // Both arms are wrapped in json so that the conditional has a single type.
  return reason ? json(stop_reason_text(*reason)) : json(nullptr);
}

}  // namespace

// A braced list of pairs that begin with a string becomes a JSON object, which is how the literals
// in this file work. The "type" member is the tag that the reader uses to choose the variant.
json serialize(const ToolResultBlock& block) {
  return std::visit(
      Overloaded{
          [](const ToolResultBlock::Text& b) { return json{{"text", b.text}, {"type", "text"}}; },
          [](const ToolResultBlock::Image& b) {
            return json{{"source", serialize(b.source)}, {"type", "image"}};
          },
      },
      block.value);
}

json serialize(const ImageSource& source) {
  json out{{"data", source.data}, {"media_type", media_type_text(source.media_type)},
           {"type", source.type}};
  // Added afterwards, so that an unset ref leaves no key behind.
  if (source.ref) out["ref"] = *source.ref;
  return out;
}

json serialize(const TokenUsage& usage) {
  json out{{"input_tokens", usage.input_tokens}, {"output_tokens", usage.output_tokens}};
  // An unset count stays out of the object, which keeps "not reported" apart from a reported zero.
  if (usage.cache_creation_input_tokens) {
    out["cache_creation_input_tokens"] = *usage.cache_creation_input_tokens;
  }
  if (usage.cache_read_input_tokens) out["cache_read_input_tokens"] = *usage.cache_read_input_tokens;
  return out;
}

json serialize(const ToolSchema& schema) {
  return json{{"description", schema.description},
              {"input_schema", schema.input_schema},
              {"name", schema.name}};
}

// Text becomes a bare JSON string and blocks become an array, with no tag to tell them apart. The
// parentheses in json(text) matter, as braces could make a one-element array.
json serialize(const ToolResultContent& content) {
  return std::visit(Overloaded{
                        [](const ToolResultContent::Text& text) { return json(text); },
                        [](const ToolResultContent::Blocks& blocks) {
                          return serialize_blocks(blocks);
                        },
                    },
                    content.value);
}

json serialize(const UserContentBlock& block) {
  return std::visit(
      Overloaded{
          [](const UserContentBlock::Text& b) { return json{{"text", b.text}, {"type", "text"}}; },
          [](const UserContentBlock::Image& b) {
            return json{{"source", serialize(b.source)}, {"type", "image"}};
          },
          [](const UserContentBlock::ToolResult& b) {
            json out{{"content", serialize(b.content)},
                     {"tool_use_id", b.tool_use_id},
                     {"type", "tool_result"}};
            // Written only when true; the reader has is_error as a defaulted field for this
            // reason.
            if (b.is_error) out["is_error"] = true;
            return out;
          },
      },
      block.value);
}

json serialize(const ContentBlock& block) {
  return std::visit(
      Overloaded{
          [](const ContentBlock::Text& b) { return json{{"text", b.text}, {"type", "text"}}; },
          [](const ContentBlock::Image& b) {
            return json{{"source", serialize(b.source)}, {"type", "image"}};
          },
          [](const ContentBlock::ToolUse& b) {
            // input goes in as a nested JSON value, not as a string that holds JSON.
            return json{{"id", b.id}, {"input", b.input}, {"name", b.name}, {"type", "tool_use"}};
          },
          [](const ContentBlock::Thinking& b) {
            return json{{"thinking", b.thinking}, {"type", "thinking"}};
          },
          [](const ContentBlock::RedactedThinking& b) {
            return json{{"data", b.data}, {"type", "redacted_thinking"}};
          },
      },
      block.value);
}

// Unlike the assistant form of Message below, this one carries no role, so deserialize_message,
// which needs the role as its tag, is not its counterpart.
json serialize(const AssistantMessage& message) {
  json out{{"content", serialize_blocks(message.content)},
           {"stop_reason", optional_stop_reason(message.stop_reason)}};
  if (message.usage) out["usage"] = serialize(*message.usage);
  return out;
}

json serialize(const Message& message) {
  return std::visit(
      Overloaded{
          [](const Message::User& m) {
            // Like tool result content, user content is either a string or an array of blocks.
            json content = std::visit(Overloaded{
                                          [](const UserContent::Text& text) { return json(text); },
                                          [](const UserContent::Blocks& blocks) {
                                            return serialize_blocks(blocks);
                                          },
                                      },
                                      m.content.value);
            return json{{"content", std::move(content)}, {"role", "user"}};
          },
          [](const Message::Assistant& m) {
            // stop_reason has its key even when unset; compact_json_size counts on that and adds 4
            // bytes for the null.
            json out{{"content", serialize_blocks(m.content)},
                     {"role", "assistant"},
                     {"stop_reason", optional_stop_reason(m.stop_reason)}};
            if (m.usage) out["usage"] = serialize(*m.usage);
            return out;
          },
      },
      message.value);
}

}  // namespace vorandel_ai::types
