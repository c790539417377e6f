/*
 * Translates the conversation model into the URL, headers and JSON body of a chat-completions
 * request. build_request_body walks the messages in order with a list of pending tool call ids: an
 * assistant message fills it, matching tool results take entries out, and what is left is answered
 * with filler text before the next assistant or user message goes in. This keeps the answers to a
 * call directly behind the assistant message that made it.
 */
#include "providers/openai/request.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "provider/request_headers.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::openai {
namespace {

using nlohmann::json;
using provider::ProviderKind;
using types::ContentBlock;
using types::Message;
using types::UserContent;
using types::UserContentBlock;

constexpr std::uint32_t kDefaultMaxTokens = 8192;
constexpr std::string_view kOpenAIBase = "https://api.openai.com";
constexpr std::string_view kOpenRouterBase = "https://openrouter.ai/api";

// Strips every slash at the end, so "host/v1//" becomes "host/v1" and endpoint_url can compare the
// suffix; a text of slashes alone ends up empty.
std::string trim_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

json tool_call_json(const ContentBlock::ToolUse& call) {
  // The protocol carries the arguments as a string holding JSON text, not as a nested object, so
  // the input is serialised here and then escaped again as part of the body.
  return json{
      {"function", {{"arguments", vorandel_platform::write_json(call.input)}, {"name", call.name}}},
      {"id", call.id},
      {"type", "function"}};
}

json assistant_message(ProviderKind kind, const Message::Assistant& message) {
  std::string text;
  std::string reasoning;
  json tool_calls = json::array();
  // Text blocks are joined without a separator, and so are thinking blocks. The order between
  // text, thinking and calls is lost, because the message has one field for each; the calls keep
  // their order among themselves.
  for (const ContentBlock& block : message.content) {
    if (const auto* t = std::get_if<ContentBlock::Text>(&block.value)) text += t->text;
    if (const auto* t = std::get_if<ContentBlock::Thinking>(&block.value)) reasoning += t->thinking;
    if (const auto* call = std::get_if<ContentBlock::ToolUse>(&block.value)) {
      tool_calls.push_back(tool_call_json(*call));
    }
  }
  // A message made of tool calls alone gets a null content rather than an empty string.
  json out{{"content", text.empty() ? json(nullptr) : json(text)}, {"role", "assistant"}};
  if (!reasoning.empty()) {
    out["reasoning"] = reasoning;
    // Only the generic compatible endpoints read the reasoning back under this name.
    if (kind == ProviderKind::OpenAICompatible) out["reasoning_content"] = reasoning;
  }
  if (!tool_calls.empty()) out["tool_calls"] = std::move(tool_calls);
  return out;
}

json image_part(const types::ImageSource& source) {
  std::string url = "data:";
  url += types::media_type_text(source.media_type);
  url += ";base64,";
  url += source.data;
  return json{{"image_url", {{"url", std::move(url)}}}, {"type", "image_url"}};
}

void append_tool_call_ids(const Message::Assistant& message, std::vector<std::string>& pending) {
  for (const ContentBlock& block : message.content) {
    if (const auto* call = std::get_if<ContentBlock::ToolUse>(&block.value)) {
      pending.push_back(call->id);
    }
  }
}

// Tool results go out as "tool" messages right after the call they answer; a result for a
// call that is not pending (unknown, or already answered) would be rejected by the service,
// so it is dropped.
void append_user_blocks(const UserContent::Blocks& blocks, std::vector<std::string>& pending,
                        json& messages) {
  // Two lists, because the tool messages must come before the user's own parts whatever order the
  // blocks have. With calls A and B pending, the blocks [text, result A] become the tool message
  // for A, the filler for B, then the user message with the text.
  json parts = json::array();
  json tool_messages = json::array();
  for (const UserContentBlock& block : blocks) {
    if (const auto* t = std::get_if<UserContentBlock::Text>(&block.value)) {
      parts.push_back(json{{"text", t->text}, {"type", "text"}});
    } else if (const auto* image = std::get_if<UserContentBlock::Image>(&block.value)) {
      parts.push_back(image_part(image->source));
    } else {
      const auto& result = std::get<UserContentBlock::ToolResult>(block.value);
      auto found = std::find(pending.begin(), pending.end(), result.tool_use_id);
      if (found == pending.end()) continue;
      // Once its id is gone, a second result for the same call counts as unknown, so a call is not
      // answered twice.
      pending.erase(found);
      tool_messages.push_back(json{{"content", types::as_text(result.content)},
                                   {"role", "tool"},
                                   {"tool_call_id", result.tool_use_id}});
    }
  }
  for (json& message : tool_messages) messages.push_back(std::move(message));
  // Has to run before the user message is appended; otherwise that message would stand between the
  // calls and their remaining answers.
  flush_missing_tool_results(pending, messages);
  // A turn that held nothing but tool results adds no empty user message.
  if (!parts.empty()) messages.push_back(json{{"content", std::move(parts)}, {"role", "user"}});
}

json tool_definition(const types::ToolSchema& schema) {
  return json{{"function",
               {{"description", schema.description},
                {"name", schema.name},
                {"parameters", schema.input_schema}}},
              {"type", "function"}};
}

}  // namespace

std::string default_base_url(ProviderKind kind) {
  switch (kind) {
    case ProviderKind::OpenAI:
      return std::string(kOpenAIBase);
    case ProviderKind::OpenRouter:
      return std::string(kOpenRouterBase);
    default:
      return {};
  }
}

std::string endpoint_url(const provider::ProviderConfig& config) {
  std::string base = trim_trailing_slashes(
      config.base_url ? *config.base_url : default_base_url(config.provider_type));
  const std::string_view view(base);
  // The OpenRouter default ends in "/api" and so gets "/api/v1/chat/completions", while a
  // configured "host/v1/" becomes "host/v1/chat/completions" without a second "/v1".
  if (view.size() >= 3 && view.substr(view.size() - 3) == "/v1") return base + "/chat/completions";
  return base + "/v1/chat/completions";
}

provider::HeaderList build_headers(const provider::ProviderConfig& config) {
  provider::HeaderList headers;
  provider::put_header(headers, "content-type", "application/json");
  std::string authorization = "Bearer " + config.api_key;
  // A key that cannot be a header value is left out; the server then answers 401.
  if (!provider::has_control_byte(authorization)) {
    provider::put_header(headers, "authorization", std::move(authorization));
  }
  // Applied last so that a configured header can replace either of the two set above.
  provider::apply_extra_headers(headers, config.extra_headers);
  return headers;
}

void flush_missing_tool_results(std::vector<std::string>& pending, json& messages) {
  // Adds nothing for an empty list, so callers need no check of their own. The ids are moved out
  // here, which leaves the entries unusable until clear() removes them.
  for (std::string& id : pending) {
    messages.push_back(json{
        {"content", kMissingToolResultText}, {"role", "tool"}, {"tool_call_id", std::move(id)}});
  }
  pending.clear();
}

json build_request_body(ProviderKind kind, const types::StreamOptions& options) {
  json messages = json::array();
  std::vector<std::string> pending;
  if (options.system) messages.push_back(json{{"content", *options.system}, {"role", "system"}});
  for (const Message& message : options.messages) {
    if (const auto* assistant = std::get_if<Message::Assistant>(&message.value)) {
      flush_missing_tool_results(pending, messages);
      messages.push_back(assistant_message(kind, *assistant));
      // Must follow the flush above: ids added before it would get their filler ahead of the
      // assistant message that makes the calls.
      append_tool_call_ids(*assistant, pending);
      continue;
    }
    const UserContent& content = std::get<Message::User>(message.value).content;
    if (const auto* text = std::get_if<UserContent::Text>(&content.value)) {
      flush_missing_tool_results(pending, messages);
      messages.push_back(json{{"content", *text}, {"role", "user"}});
    } else {
      append_user_blocks(std::get<UserContent::Blocks>(content.value), pending, messages);
    }
  }
  // Covers a conversation whose last message leaves calls unanswered.
  flush_missing_tool_results(pending, messages);

  // With include_usage the service reports token counts in the stream, which
  // StreamState::process_chunk picks up; it accepts a chunk that has usage but no choices.
  json body{{"max_tokens", options.max_tokens.value_or(kDefaultMaxTokens)},
            {"messages", std::move(messages)},
            {"model", options.model},
            {"stream", true},
            {"stream_options", {{"include_usage", true}}}};
  if (options.temperature)
    body["temperature"] = vorandel_platform::float_json(*options.temperature);
  // A missing list and an empty one are treated alike: the body then has no "tools" key.
  if (options.tools && !options.tools->empty()) {
    json tools = json::array();
    for (const types::ToolSchema& schema : *options.tools) tools.push_back(tool_definition(schema));
    body["tools"] = std::move(tools);
  }
  return body;
}

}  // namespace vorandel_ai::providers::openai
