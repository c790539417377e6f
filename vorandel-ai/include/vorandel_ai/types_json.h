#pragma once

// The JSON form of the conversation model. Writing gives nlohmann::json values
// (every object's keys in ascending byte order) and never fails; reading is strict
// and fails with the reader's exact texts ("missing field `text`",
// "data did not match any variant of untagged enum UserContent", ...).
//
//   nlohmann::json j = serialize(message);
//   ReadResult<Message> m = deserialize_message(j);           // or a JsonDocument's root
//   if (!m) report(m.error().message());

#include <nlohmann/json.hpp>

#include "vorandel_ai/types.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_ai::types {

// Optional fields are omitted when absent ("usage", "ref", the cache counts),
// "is_error" when false; "stop_reason" is always written, null when absent.
nlohmann::json serialize(const Message& message);
nlohmann::json serialize(const AssistantMessage& message);
nlohmann::json serialize(const TokenUsage& usage);
nlohmann::json serialize(const ToolSchema& schema);
nlohmann::json serialize(const ContentBlock& block);
nlohmann::json serialize(const UserContentBlock& block);
nlohmann::json serialize(const ToolResultContent& content);
nlohmann::json serialize(const ToolResultBlock& block);
nlohmann::json serialize(const ImageSource& source);

vorandel_platform::ReadResult<Message> deserialize_message(vorandel_platform::JsonView value);
vorandel_platform::ReadResult<ToolSchema> deserialize_tool_schema(vorandel_platform::JsonView value);
vorandel_platform::ReadResult<TokenUsage> deserialize_token_usage(vorandel_platform::JsonView value);

}  // namespace vorandel_ai::types

// So that records holding these types can read them with field(...).
template <>
struct vorandel_platform::JsonReader<vorandel_ai::types::Message> {
  static ReadResult<vorandel_ai::types::Message> read(JsonView v) {
    return vorandel_ai::types::deserialize_message(v);
  }
};
template <>
struct vorandel_platform::JsonReader<vorandel_ai::types::ToolSchema> {
  static ReadResult<vorandel_ai::types::ToolSchema> read(JsonView v) {
    return vorandel_ai::types::deserialize_tool_schema(v);
  }
};
