#pragma once

// The wire records of one chat-completions stream chunk, read strictly: unknown fields are
// ignored, a known field given twice or of the wrong type fails the whole chunk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_platform/json_reader.h"

namespace vorandel_ai::providers::openai {

struct OpenAIFunctionDelta {
  std::optional<std::string> name;
  std::optional<std::string> arguments;  // a fragment of the call's JSON arguments text
};

struct OpenAIToolCallDelta {
  std::uint32_t index = 0;
  std::optional<std::string> id;
  std::optional<OpenAIFunctionDelta> function;
};

struct OpenAIDelta {
  std::optional<std::string> content;
  std::optional<std::string> reasoning_content;
  std::optional<std::string> reasoning;
  std::optional<std::vector<OpenAIToolCallDelta>> tool_calls;
};

// Some services send reasoning as the whole text so far inside "message" instead of "delta".
struct OpenAIChoiceMessage {
  std::optional<std::string> reasoning;
  std::optional<std::string> reasoning_content;
};

struct OpenAIChoice {
  OpenAIDelta delta;
  std::optional<OpenAIChoiceMessage> message;
  std::optional<std::string> finish_reason;
};

struct OpenAIUsage {
  std::optional<std::uint32_t> prompt_tokens;
  std::optional<std::uint32_t> completion_tokens;
};

struct OpenAIStreamChunk {
  std::vector<OpenAIChoice> choices;
  std::optional<OpenAIUsage> usage;
};

vorandel_platform::ReadResult<OpenAIStreamChunk> read_stream_chunk(vorandel_platform::JsonView v);

}  // namespace vorandel_ai::providers::openai
