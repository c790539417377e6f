/*
 * Translates the conversation model into a Gemini request: URL, headers and JSON body.
 * build_request_body walks the messages in order, turning assistant messages into "model" entries
 * through model_parts and user messages into "user" entries through user_parts. Tool results need
 * the tool's name, so user_parts gets the whole conversation and tool_name_for searches it.
 * Settings, system text and tools are added after the messages.
 */
#include "providers/google/request.h"

#include <cstdint>
#include <utility>
#include <variant>

#include "provider/http_event_stream.h"
#include "provider/request_headers.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_ai::providers::google {
namespace {

using nlohmann::json;
using types::ContentBlock;
using types::Message;
using types::UserContent;
using types::UserContentBlock;

constexpr std::uint32_t kDefaultMaxTokens = 8192;

// Everything but the unreserved characters of RFC 3986 is escaped, so that a model name can
// neither leave its path segment ("/", "..", "?", "#") nor meet the ":method" suffix.
std::string percent_encode_segment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A model "a/b" becomes "a%2Fb" and so remains one segment.
    if (vorandel_platform::is_url_unreserved(c)) {
      out += c;
    } else {
      // `char` may be signed; the cast gives the byte's value from 0 to 255, which matters for
      // non-ASCII names.
      vorandel_platform::append_percent_encoded(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

// Gemini identifies a function response by the tool's name, not by the call's id: the
// name of the first call with that id anywhere in the conversation, else the id itself.
std::string tool_name_for(const std::vector<Message>& messages, const std::string& tool_use_id) {
  // Runs once per tool result and scans from the first message, so if two calls share an id the
  // earlier name wins.
  for (const Message& message : messages) {
    const auto* assistant = std::get_if<Message::Assistant>(&message.value);
    if (!assistant) continue;
    for (const ContentBlock& block : assistant->content) {
      const auto* call = std::get_if<ContentBlock::ToolUse>(&block.value);
      if (call && call->id == tool_use_id) return call->name;
    }
  }
  return tool_use_id;
}

json image_part(const types::ImageSource& source) {
  // nlohmann reads a brace list made up of pairs that start with a string as an object, so each
  // inner pair here is a member, not an array.
  return json{{"inlineData",
               {{"data", source.data}, {"mimeType", types::media_type_text(source.media_type)}}}};
}

json user_parts(const std::vector<Message>& messages, const UserContent::Blocks& blocks) {
  json parts = json::array();
  for (const UserContentBlock& block : blocks) {
    if (const auto* text = std::get_if<UserContentBlock::Text>(&block.value)) {
      parts.push_back(json{{"text", text->text}});
    } else if (const auto* image = std::get_if<UserContentBlock::Image>(&block.value)) {
      parts.push_back(image_part(image->source));
    } else {
      // Tool results are the one kind left at this point. A new block kind without its own branch
      // would make std::get throw std::bad_variant_access.
      const auto& result = std::get<UserContentBlock::ToolResult>(block.value);
      parts.push_back(json{{"functionResponse",
                            {{"name", tool_name_for(messages, result.tool_use_id)},
                             {"response", {{"content", types::as_text(result.content)}}}}}});
    }
  }
  return parts;
}

// Blocks that are neither text nor a tool call, such as thinking, match no branch and are dropped.
// The result may therefore be an empty array, which build_request_body has to handle.
json model_parts(const Message::Assistant& message) {
  json parts = json::array();
  for (const ContentBlock& block : message.content) {
    if (const auto* text = std::get_if<ContentBlock::Text>(&block.value)) {
      // Empty text blocks carry nothing for the model and would otherwise become parts of their
      // own.
      if (!text->text.empty()) parts.push_back(json{{"text", text->text}});
    } else if (const auto* call = std::get_if<ContentBlock::ToolUse>(&block.value)) {
      parts.push_back(json{{"functionCall", {{"args", call->input}, {"name", call->name}}}});
    }
  }
  return parts;
}

}  // namespace

std::string endpoint_url(const std::optional<std::string>& base_url, std::string_view model) {
  // The colon before the method is added after the encoding. One inside the model name is escaped,
  // so this stays the only literal colon in the path.
  return provider::endpoint_url(
      base_url, kDefaultBaseUrl,
      "/v1beta/models/" + percent_encode_segment(model) + ":streamGenerateContent?alt=sse");
}

provider::HeaderList build_headers(const std::string& api_key) {
  std::vector<vorandel_platform::HttpHeader> headers{{"content-type", "application/json"}};
  if (!provider::has_control_byte(api_key)) headers.push_back({"x-goog-api-key", api_key});
  return headers;
}

json build_request_body(const types::StreamOptions& options) {
  json contents = json::array();
  for (const Message& message : options.messages) {
    if (const auto* assistant = std::get_if<Message::Assistant>(&message.value)) {
      json parts = model_parts(*assistant);
      // An assistant message of thinking blocks alone yields no parts and gets no entry, rather
      // than one with an empty list.
      if (!parts.empty()) contents.push_back(json{{"parts", std::move(parts)}, {"role", "model"}});
      continue;
    }
    const UserContent& content = std::get<Message::User>(message.value).content;
    json parts = json::array();
    if (const auto* text = std::get_if<UserContent::Text>(&content.value)) {
      // A plain text message always yields one part, even for an empty string, so the emptiness
      // check below can only drop messages given as blocks.
      parts.push_back(json{{"text", *text}});
    } else {
      // The full message list goes along because the call a result answers stands in another
      // message.
      parts = user_parts(options.messages, std::get<UserContent::Blocks>(content.value));
    }
    if (!parts.empty()) contents.push_back(json{{"parts", std::move(parts)}, {"role", "user"}});
  }

  json generation{{"maxOutputTokens", options.max_tokens.value_or(kDefaultMaxTokens)}};
  if (options.temperature) {
    generation["temperature"] = vorandel_platform::float_json(*options.temperature);
  }
  json body{{"contents", std::move(contents)}, {"generationConfig", std::move(generation)}};
  if (options.system) {
    json text_part{{"text", *options.system}};
    body["systemInstruction"] = json{{"parts", json::array({std::move(text_part)})}};
  }
  // An empty tool list is treated like none: the body gets no "tools" member.
  if (options.tools && !options.tools->empty()) {
    json declarations = json::array();
    for (const types::ToolSchema& schema : *options.tools) {
      declarations.push_back(json{{"description", schema.description},
                                  {"name", schema.name},
                                  {"parameters", schema.input_schema}});
    }
    // All functions share a single "tools" element: two schemas give one element with two
    // declarations. json::array states the outer array outright instead of leaving it to
    // brace-list deduction.
    body["tools"] = json::array({json{{"functionDeclarations", std::move(declarations)}}});
  }
  return body;
}

}  // namespace vorandel_ai::providers::google
