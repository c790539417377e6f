#pragma once

// The events of an Anthropic Messages stream, one per SSE payload, and their strict
// reader. Keys not listed here are ignored; a missing required key, a key given
// twice or a value of the wrong type makes the payload unreadable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "vorandel_platform/json_reader.h"

namespace vorandel_ai::providers::anthropic {

struct AnthropicUsage {
  std::optional<std::uint32_t> input_tokens;
  std::optional<std::uint32_t> output_tokens;
  std::optional<std::uint32_t> cache_creation_input_tokens;
  std::optional<std::uint32_t> cache_read_input_tokens;
};

struct AnthropicMessageStart {
  std::optional<AnthropicUsage> usage;
};

struct AnthropicContentBlock {
  std::string type;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<nlohmann::json> input;  // null counts as absent
};

struct AnthropicDelta {
  std::string type;
  std::optional<std::string> text;
  std::optional<std::string> thinking;
  std::optional<std::string> partial_json;
};

struct AnthropicMessageDeltaPayload {
  std::optional<std::string> stop_reason;
};

struct AnthropicUsageDelta {
  std::optional<std::uint32_t> output_tokens;
};

struct AnthropicError {
  std::optional<std::string> message;
};

struct AnthropicEvent {
  struct MessageStart {
    AnthropicMessageStart message;
  };
  struct ContentBlockStart {
    std::uint32_t index = 0;
    AnthropicContentBlock content_block;
  };
  struct ContentBlockDelta {
    std::uint32_t index = 0;
    AnthropicDelta delta;
  };
  struct ContentBlockStop {
    std::uint32_t index = 0;
  };
  struct MessageDelta {
    AnthropicMessageDeltaPayload delta;
    std::optional<AnthropicUsageDelta> usage;
  };
  struct MessageStop {};
  struct Error {
    AnthropicError error;
  };
  struct Ping {};

  std::variant<MessageStart, ContentBlockStart, ContentBlockDelta, ContentBlockStop, MessageDelta,
               MessageStop, Error, Ping>
      value;
};

vorandel_platform::ReadResult<AnthropicEvent> read_anthropic_event(vorandel_platform::JsonView value);

// Parses one payload's data and reads it as an event.
vorandel_platform::ReadResult<AnthropicEvent> parse_anthropic_event(std::string_view data);

}  // namespace vorandel_ai::providers::anthropic
