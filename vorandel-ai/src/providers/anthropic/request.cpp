#include "providers/anthropic/request.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "provider/http_event_stream.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_ai::providers::anthropic {
namespace {

using nlohmann::json;
using types::ContentBlock;
using types::ImageSource;
using types::Message;
using types::ToolResultBlock;
using types::ToolResultContent;
using types::UserContent;
using types::UserContentBlock;

// The API refuses members it does not document ("Extra inputs are not permitted"), so
// every wire object is built member by member instead of from the stored JSON form:
// the image store's "ref", an assistant message's "stop_reason" and "usage" stay home.

json wire_source(const ImageSource& source) {
  return json{{"data", source.data},
              {"media_type", types::media_type_text(source.media_type)},
              {"type", source.type}};
}

json wire_image(const ImageSource& source) {
  return json{{"source", wire_source(source)}, {"type", "image"}};
}

json wire_text(const std::string& text) { return json{{"text", text}, {"type", "text"}}; }

// The API refuses a text block that holds only white space ("text content blocks must
// contain non-whitespace text"), and one such block in the history would fail every
// later request of the conversation. Such blocks say nothing; they are left out.
bool is_blank(const std::string& text) { return vorandel_platform::trim(text).empty(); }

json wire_tool_result_content(const ToolResultContent& content) {
  if (auto* text = std::get_if<ToolResultContent::Text>(&content.value)) return *text;
  json blocks = json::array();
  for (const ToolResultBlock& block : std::get<ToolResultContent::Blocks>(content.value)) {
    if (auto* text = std::get_if<ToolResultBlock::Text>(&block.value)) {
      if (!is_blank(text->text)) blocks.push_back(wire_text(text->text));
    } else {
      blocks.push_back(wire_image(std::get<ToolResultBlock::Image>(block.value).source));
    }
  }
  return blocks;
}

std::optional<json> wire_user_block(const UserContentBlock& block) {
  if (auto* text = std::get_if<UserContentBlock::Text>(&block.value)) {
    if (is_blank(text->text)) return std::nullopt;
    return wire_text(text->text);
  }
  if (auto* image = std::get_if<UserContentBlock::Image>(&block.value)) {
    return wire_image(image->source);
  }
  const auto& result = std::get<UserContentBlock::ToolResult>(block.value);
  json out{{"content", wire_tool_result_content(result.content)},
           {"tool_use_id", result.tool_use_id},
           {"type", "tool_result"}};
  if (result.is_error) out["is_error"] = true;
  return out;
}

// Nothing for a thinking block: the API requires the signature it was streamed with,
// which the conversation does not keep, and rejects the block without one.
std::optional<json> wire_assistant_block(const ContentBlock& block) {
  return std::visit(
      [](const auto& b) -> std::optional<json> {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, ContentBlock::Text>) {
          if (is_blank(b.text)) return std::nullopt;
          return wire_text(b.text);
        } else if constexpr (std::is_same_v<B, ContentBlock::Image>) {
          return wire_image(b.source);
        } else if constexpr (std::is_same_v<B, ContentBlock::ToolUse>) {
          return json{{"id", b.id}, {"input", b.input}, {"name", b.name}, {"type", "tool_use"}};
        } else if constexpr (std::is_same_v<B, ContentBlock::RedactedThinking>) {
          return json{{"data", b.data}, {"type", "redacted_thinking"}};
        } else {
          return std::nullopt;
        }
      },
      block.value);
}

}  // namespace

std::optional<json> wire_message(const Message& message) {
  if (auto* user = std::get_if<Message::User>(&message.value)) {
    if (auto* text = std::get_if<UserContent::Text>(&user->content.value)) {
      return json{{"content", *text}, {"role", "user"}};
    }
    const auto& content = std::get<UserContent::Blocks>(user->content.value);
    json blocks = json::array();
    for (const UserContentBlock& block : content) {
      if (std::optional<json> wire = wire_user_block(block)) blocks.push_back(std::move(*wire));
    }
    // Left with nothing, the message would be refused as empty and says nothing.
    if (blocks.empty() && !content.empty()) return std::nullopt;
    return json{{"content", std::move(blocks)}, {"role", "user"}};
  }
  const auto& content = std::get<Message::Assistant>(message.value).content;
  json blocks = json::array();
  for (const ContentBlock& block : content) {
    if (std::optional<json> wire = wire_assistant_block(block)) blocks.push_back(std::move(*wire));
  }
  // A turn that held only thinking or blank text would be refused as empty, and
  // carries nothing the model could use.
  if (blocks.empty() && !content.empty()) return std::nullopt;
  return json{{"content", std::move(blocks)}, {"role", "assistant"}};
}

std::string request_url(const provider::ProviderConfig& config) {
  return provider::endpoint_url(config.base_url, kDefaultEndpoint, kMessagesPath);
}

provider::HeaderList build_headers(const provider::ProviderConfig& config) {
  provider::HeaderList headers;
  // A key with a control byte cannot be a header value; the request goes out without
  // it and the API answers 401, which tells the user more than a refused request.
  if (!provider::has_control_byte(config.api_key)) {
    provider::put_header(headers, "x-api-key", config.api_key);
  }
  provider::put_header(headers, "anthropic-version", std::string(kApiVersion));
  provider::put_header(headers, "content-type", "application/json");
  provider::apply_extra_headers(headers, config.extra_headers);
  return headers;
}

json build_request_body(const types::StreamOptions& options) {
  const std::uint32_t max_tokens = options.max_tokens.value_or(kDefaultMaxTokens);
  json messages = json::array();
  for (const Message& message : options.messages) {
    if (std::optional<json> wire = wire_message(message)) messages.push_back(std::move(*wire));
  }
  json body{{"max_tokens", max_tokens},
            {"messages", std::move(messages)},
            {"model", options.model},
            {"stream", true}};
  if (options.system) body["system"] = *options.system;
  if (options.tools && !options.tools->empty()) {
    json tools = json::array();
    for (const types::ToolSchema& tool : *options.tools) {
      tools.push_back(json{{"description", tool.description},
                           {"input_schema", tool.input_schema},
                           {"name", tool.name}});
    }
    body["tools"] = std::move(tools);
  }
  if (options.thinking_budget) {
    // Thinking refuses a temperature and needs max_tokens above its budget.
    const std::uint32_t budget = *options.thinking_budget;
    body["thinking"] = json{{"budget_tokens", budget}, {"type", "enabled"}};
    const std::uint64_t needed = std::uint64_t{budget} + kThinkingHeadroom;
    if (max_tokens < needed) {
      body["max_tokens"] = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(needed, std::numeric_limits<std::uint32_t>::max()));
    }
  } else if (options.temperature) {
    body["temperature"] = vorandel_platform::float_json(*options.temperature);
  }
  return body;
}

}  // namespace vorandel_ai::providers::anthropic
