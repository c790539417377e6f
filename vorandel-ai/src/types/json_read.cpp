/*
 * Reads JSON values into the message types and reports a mismatch as a failed ReadResult. Plain
 * structs go through read_struct, variants through read_tagged on their "type" or "role" member,
 * and content that is either a string or a list through read_untagged. Readers for nested values
 * are passed as function pointers, so a message is read from the outside in: role, content,
 * blocks, image source. The names accepted here mirror those written by json_write.cpp, and the
 * two have to change together.
 */
#include <utility>

#include "vorandel_ai/types_json.h"

namespace vorandel_ai::types {
namespace {

using vorandel_platform::defaulted_field;
using vorandel_platform::Failure;
using vorandel_platform::field;
using vorandel_platform::finish;
using vorandel_platform::JsonView;
using vorandel_platform::list_of;
using vorandel_platform::optional_field;
using vorandel_platform::ReadResult;
using vorandel_platform::ReadStatus;

// These four names are the ones media_type_text gives back, so a new media type needs an entry in
// both places.
ReadResult<ImageMediaType> read_media_type(JsonView v) {
  return vorandel_platform::read_enum<ImageMediaType>(v, {{"image/jpeg", ImageMediaType::Jpeg},
                                                          {"image/png", ImageMediaType::Png},
                                                          {"image/gif", ImageMediaType::Gif},
                                                          {"image/webp", ImageMediaType::Webp}});
}

// Counterpart of stop_reason_text; a name missing here could be written but not read back.
ReadResult<StopReason> read_stop_reason(JsonView v) {
  return vorandel_platform::read_enum<StopReason>(v, {{"end_turn", StopReason::EndTurn},
                                                      {"tool_use", StopReason::ToolUse},
                                                      {"max_tokens", StopReason::MaxTokens},
                                                      {"stop_sequence", StopReason::StopSequence}});
}

// The fields bind to members of the local source, which is why it is moved out only in finish,
// after read_struct has filled it. ref may be missing, since serialize leaves it out when unset.
ReadResult<ImageSource> read_image_source(JsonView v) {
  ImageSource source;
  ReadStatus status = vorandel_platform::read_struct(
      v, "ImageSource",
      {field("type", source.type), field("media_type", source.media_type, &read_media_type),
       field("data", source.data), optional_field("ref", source.ref)});
  return finish(std::move(status), std::move(source));
}

ReadResult<ToolResultBlock> read_tool_result_block(JsonView v) {
  auto tagged = vorandel_platform::read_tagged(v, "ToolResultBlock", "type", {"text", "image"});
  // The tag failure is passed on first, because index and read_fields exist only on a successful
  // result.
  if (!tagged) return Failure{std::move(tagged).error()};
  // index is the position in the tag list given to read_tagged: 0 is "text", 1 is "image".
  // Reordering that list means reordering these branches.
  if (tagged->index == 0) {
    ToolResultBlock::Text text;
    ReadStatus status = tagged->read_fields("Text", {field("text", text.text)});
    return finish(std::move(status), ToolResultBlock{std::move(text)});
  }
  ToolResultBlock::Image image;
  ReadStatus status =
      tagged->read_fields("Image", {field("source", image.source, &read_image_source)});
  return finish(std::move(status), ToolResultBlock{std::move(image)});
}

// Tool output comes in two shapes. The string "ok" becomes the text alternative, while
// [{"type":"text","text":"ok"}] becomes a list of blocks.
ReadResult<ToolResultContent> read_tool_result_content(JsonView v) {
  return vorandel_platform::read_untagged<ToolResultContent>(
      v, "ToolResultContent",
      [](JsonView text) -> ReadResult<ToolResultContent> {
        auto s = vorandel_platform::read_string(text);
        if (!s) return Failure{std::move(s).error()};
        return ToolResultContent{std::move(*s)};
      },
      [](JsonView blocks) -> ReadResult<ToolResultContent> {
        // One bad block fails the whole list, and its error is passed on unchanged.
        auto list = vorandel_platform::read_list(blocks, &read_tool_result_block);
        if (!list) return Failure{std::move(list).error()};
        return ToolResultContent{std::move(*list)};
      });
}

ReadResult<UserContentBlock> read_user_content_block(JsonView v) {
  auto tagged = vorandel_platform::read_tagged(v, "UserContentBlock", "type",
                                               {"text", "image", "tool_result"});
  if (!tagged) return Failure{std::move(tagged).error()};
  // Cases follow the order of the tag list above; a tag added to the list without a case would
  // land in default and be read as a tool result.
  switch (tagged->index) {
    case 0: {
      UserContentBlock::Text text;
      ReadStatus status = tagged->read_fields("Text", {field("text", text.text)});
      return finish(std::move(status), UserContentBlock{std::move(text)});
    }
    case 1: {
      UserContentBlock::Image image;
      ReadStatus status =
          tagged->read_fields("Image", {field("source", image.source, &read_image_source)});
      return finish(std::move(status), UserContentBlock{std::move(image)});
    }
    // Index 2, "tool_result". is_error is a defaulted field because serialize writes it only when
    // it is true.
    default: {
      UserContentBlock::ToolResult result;
      ReadStatus status = tagged->read_fields(
          "ToolResult", {field("tool_use_id", result.tool_use_id),
                         field("content", result.content, &read_tool_result_content),
                         defaulted_field("is_error", result.is_error)});
      return finish(std::move(status), UserContentBlock{std::move(result)});
    }
  }
}

// Same two shapes as tool result content, but the list items are user blocks, so they may also be
// tool results that hold blocks of their own.
ReadResult<UserContent> read_user_content(JsonView v) {
  return vorandel_platform::read_untagged<UserContent>(
      v, "UserContent",
      [](JsonView text) -> ReadResult<UserContent> {
        auto s = vorandel_platform::read_string(text);
        if (!s) return Failure{std::move(s).error()};
        return UserContent{std::move(*s)};
      },
      [](JsonView blocks) -> ReadResult<UserContent> {
        auto list = vorandel_platform::read_list(blocks, &read_user_content_block);
        if (!list) return Failure{std::move(list).error()};
        return UserContent{std::move(*list)};
      });
}

// Blocks of an assistant message. The five tags give indexes 0 to 4, and the last one is taken by
// default.
ReadResult<ContentBlock> read_content_block(JsonView v) {
  auto tagged = vorandel_platform::read_tagged(
      v, "ContentBlock", "type", {"text", "image", "tool_use", "thinking", "redacted_thinking"});
  if (!tagged) return Failure{std::move(tagged).error()};
  switch (tagged->index) {
    case 0: {
      ContentBlock::Text text;
      ReadStatus status = tagged->read_fields("Text", {field("text", text.text)});
      return finish(std::move(status), ContentBlock{std::move(text)});
    }
    case 1: {
      ContentBlock::Image image;
      ReadStatus status =
          tagged->read_fields("Image", {field("source", image.source, &read_image_source)});
      return finish(std::move(status), ContentBlock{std::move(image)});
    }
    // input is kept as JSON and not read into a type, since its shape depends on the tool.
    case 2: {
      ContentBlock::ToolUse call;
      ReadStatus status = tagged->read_fields(
          "ToolUse", {field("id", call.id), field("name", call.name), field("input", call.input)});
      return finish(std::move(status), ContentBlock{std::move(call)});
    }
    case 3: {
      ContentBlock::Thinking thinking;
      ReadStatus status = tagged->read_fields("Thinking", {field("thinking", thinking.thinking)});
      return finish(std::move(status), ContentBlock{std::move(thinking)});
    }
    // Index 4, "redacted_thinking". data is a defaulted field here, unlike the text of the other
    // blocks.
    default: {
      ContentBlock::RedactedThinking redacted;
      ReadStatus status =
          tagged->read_fields("RedactedThinking", {defaulted_field("data", redacted.data)});
      return finish(std::move(status), ContentBlock{std::move(redacted)});
    }
  }
}

}  // namespace

// Also serves as the nested reader for the usage member of an assistant message. The two cache
// counts are optional and separate from the plain counts.
ReadResult<TokenUsage> deserialize_token_usage(JsonView v) {
  TokenUsage usage;
  ReadStatus status = vorandel_platform::read_struct(
      v, "TokenUsage",
      {field("input_tokens", usage.input_tokens), field("output_tokens", usage.output_tokens),
       optional_field("cache_creation_input_tokens", usage.cache_creation_input_tokens),
       optional_field("cache_read_input_tokens", usage.cache_read_input_tokens)});
  return finish(std::move(status), std::move(usage));
}

// input_schema is carried as JSON, so its content is not checked here.
ReadResult<ToolSchema> deserialize_tool_schema(JsonView v) {
  ToolSchema schema;
  ReadStatus status = vorandel_platform::read_struct(
      v, "ToolSchema",
      {field("name", schema.name), field("description", schema.description),
       field("input_schema", schema.input_schema)});
  return finish(std::move(status), std::move(schema));
}

// The role acts as the tag and picks the variant. User content may be a string or a list, while
// assistant content has to be a list of blocks.
ReadResult<Message> deserialize_message(JsonView v) {
  auto tagged = vorandel_platform::read_tagged(v, "Message", "role", {"user", "assistant"});
  if (!tagged) return Failure{std::move(tagged).error()};
  if (tagged->index == 0) {
    Message::User user;
    ReadStatus status =
        tagged->read_fields("User", {field("content", user.content, &read_user_content)});
    return finish(std::move(status), Message{std::move(user)});
  }
  Message::Assistant assistant;
  // list_of turns the reader for one block into a reader for the list. Both stop_reason and usage
  // are optional: the writer gives null for an unset stop reason and leaves out unset usage.
  ReadStatus status = tagged->read_fields(
      "Assistant", {field("content", assistant.content, list_of(&read_content_block)),
                    optional_field("stop_reason", assistant.stop_reason, &read_stop_reason),
                    optional_field("usage", assistant.usage, &deserialize_token_usage)});
  return finish(std::move(status), Message{std::move(assistant)});
}

}  // namespace vorandel_ai::types
