#pragma once

// Turns the chunks of one Gemini stream into StreamEvents and, at the end, into the finished
// AssistantMessage. Gemini sends every function call whole and without an id, so each call
// gets an id made up here: "gemini_call_1", "gemini_call_2", ... counted per stream.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "providers/google/chunk.h"
#include "vorandel_ai/stream.h"
#include "vorandel_ai/types.h"

namespace vorandel_ai::providers::google {

class StreamState {
 public:
  std::vector<types::StreamEvent> process_chunk(const GeminiStreamChunk& chunk);
  types::AssistantMessage into_message() &&;

 private:
  void process_part(const GeminiPart& part, std::vector<types::StreamEvent>& events);

  std::vector<types::ContentBlock> content_;
  std::optional<std::string> finish_reason_;
  types::TokenUsage usage_;
  std::uint32_t call_count_ = 0;
};

}  // namespace vorandel_ai::providers::google
