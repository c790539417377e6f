#pragma once

// The wire records of one Gemini stream chunk, read strictly: unknown fields are ignored,
// null counts as absent, a known field given twice or of the wrong type fails the chunk.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_platform/json_reader.h"

namespace vorandel_ai::providers::google {

struct GeminiFunctionCall {
  std::string name;
  nlohmann::json args;  // null when absent
};

struct GeminiPart {
  std::optional<std::string> text;
  std::optional<GeminiFunctionCall> function_call;
};

struct GeminiContent {
  std::optional<std::vector<GeminiPart>> parts;
};

struct GeminiCandidate {
  std::optional<GeminiContent> content;
  std::optional<std::string> finish_reason;
};

struct GeminiUsage {
  std::optional<std::uint32_t> prompt_token_count;
  std::optional<std::uint32_t> candidates_token_count;
};

struct GeminiStreamChunk {
  std::optional<std::vector<GeminiCandidate>> candidates;
  std::optional<GeminiUsage> usage_metadata;
};

vorandel_platform::ReadResult<GeminiStreamChunk> read_stream_chunk(vorandel_platform::JsonView v);

}  // namespace vorandel_ai::providers::google
