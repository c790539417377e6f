#pragma once

// Turns the chunks of one Gemini stream into StreamEvents and, at the end, into the finished
// AssistantMessage. Gemini sends every function call whole and without an id, so each call
// gets an id made up here, "gemini_call_" and a number. The numbers go on from the highest
// one in the conversation sent, so that the calls of later turns never reuse an earlier
// turn's id (a tool result is matched to its call by id).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "providers/google/chunk.h"
#include "vorandel_ai/stream.h"
#include "vorandel_ai/types.h"

namespace vorandel_ai::providers::google {

// The highest N of the "gemini_call_N" ids in the calls and results of `messages`; 0 when
// there is none.
std::uint64_t last_call_number(const std::vector<types::Message>& messages);

class StreamState {
 public:
  // The first call of the stream gets the number after `last_call_number`.
  explicit StreamState(std::uint64_t last_call_number = 0) : call_count_(last_call_number) {}

  std::vector<types::StreamEvent> process_chunk(const GeminiStreamChunk& chunk);
  types::AssistantMessage into_message() &&;

 private:
  void process_part(const GeminiPart& part, std::vector<types::StreamEvent>& events);

  std::vector<types::ContentBlock> content_;
  std::optional<std::string> finish_reason_;
  types::TokenUsage usage_;
  std::uint64_t call_count_ = 0;
};

}  // namespace vorandel_ai::providers::google
