#pragma once

// The conversation model: plain values that every conversation is made of.
// Their JSON form (see types_json.h) is the storage format of sessions, the wire
// format towards the host and, unchanged, the Anthropic "messages"/"tools" form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/variant.h"

namespace vorandel_ai::types {

enum class ImageMediaType : std::uint8_t { Jpeg, Png, Gif, Webp };

// "image/jpeg" and so on: the JSON form and the MIME type.
std::string_view media_type_text(ImageMediaType type);

struct ImageSource {
  std::string type;  // "base64" for inline data; any other word is kept as it is
  ImageMediaType media_type = ImageMediaType::Png;
  std::string data;
  std::optional<std::string> ref;  // set by the session image store

  bool operator==(const ImageSource&) const = default;
};

enum class StopReason : std::uint8_t { EndTurn, ToolUse, MaxTokens, StopSequence };

std::string_view stop_reason_text(StopReason reason);

struct TokenUsage {
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
  std::optional<std::uint32_t> cache_creation_input_tokens;
  std::optional<std::uint32_t> cache_read_input_tokens;

  bool operator==(const TokenUsage&) const = default;
};

// One block of a tool result, tagged by "type".
struct ToolResultBlock {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Image {
    ImageSource source;
    bool operator==(const Image&) const = default;
  };
  std::variant<Text, Image> value;

  bool operator==(const ToolResultBlock&) const = default;
};

// A tool result's content: a bare string or a bare list of blocks (no tag in JSON). Its
// copy may run out of memory (a huge text) without harm.
struct ToolResultContent {
  using Text = std::string;
  using Blocks = std::vector<ToolResultBlock>;
  vorandel_platform::CopySafeVariant<Text, Blocks> value;

  bool operator==(const ToolResultContent&) const = default;
};

// The texts of the content joined by one line feed; images are skipped.
std::string as_text(const ToolResultContent& content);

// The text of a text result: a bare string, or a list of exactly one text block (the
// form the agent loop gives every result). Nothing for any other content.
const std::string* text_result_text(const ToolResultContent& content);

// One block of user content, tagged by "type".
struct UserContentBlock {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Image {
    ImageSource source;
    bool operator==(const Image&) const = default;
  };
  struct ToolResult {
    std::string tool_use_id;
    ToolResultContent content;
    bool is_error = false;
    bool operator==(const ToolResult&) const = default;
  };
  std::variant<Text, Image, ToolResult> value;

  bool operator==(const UserContentBlock&) const = default;
};

// What a user message says: a bare string or a bare list of blocks (no tag in JSON). Its
// copy may run out of memory (a huge message) without harm.
struct UserContent {
  using Text = std::string;
  using Blocks = std::vector<UserContentBlock>;
  vorandel_platform::CopySafeVariant<Text, Blocks> value;

  bool operator==(const UserContent&) const = default;
};

// How deeply arrays and objects may nest in the input of a tool call that a model sends.
// Deeper input is refused when the call arrives, as unreadable arguments are: every place
// the input goes (session lines, event lines, later model requests) adds a few levels of its
// own, and each must still be readable.
inline constexpr int kMaxToolInputDepth = 64;

// One block of assistant content, tagged by "type".
struct ContentBlock {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Image {
    ImageSource source;
    bool operator==(const Image&) const = default;
  };
  struct ToolUse {
    std::string id;
    std::string name;
    nlohmann::json input;  // any value, null included, kept unchanged (kMaxToolInputDepth)
    bool operator==(const ToolUse&) const = default;
  };
  struct Thinking {
    std::string thinking;
    bool operator==(const Thinking&) const = default;
  };
  struct RedactedThinking {
    std::string data;
    bool operator==(const RedactedThinking&) const = default;
  };
  std::variant<Text, Image, ToolUse, Thinking, RedactedThinking> value;

  bool operator==(const ContentBlock&) const = default;
};

// One conversation message, tagged by "role".
struct Message {
  struct User {
    UserContent content;
    bool operator==(const User&) const = default;
  };
  struct Assistant {
    std::vector<ContentBlock> content;
    std::optional<StopReason> stop_reason;
    std::optional<TokenUsage> usage;
    bool operator==(const Assistant&) const = default;
  };
  std::variant<User, Assistant> value;

  bool operator==(const Message&) const = default;
};

// A provider's finished answer; the same fields as Message::Assistant.
struct AssistantMessage {
  std::vector<ContentBlock> content;
  std::optional<StopReason> stop_reason;
  std::optional<TokenUsage> usage;

  bool operator==(const AssistantMessage&) const = default;
};

Message to_message(AssistantMessage message);

// One tool as offered to a model.
struct ToolSchema {
  std::string name;
  std::string description;
  nlohmann::json input_schema;  // the JSON Schema of the arguments, kept unchanged

  bool operator==(const ToolSchema&) const = default;
};

}  // namespace vorandel_ai::types
