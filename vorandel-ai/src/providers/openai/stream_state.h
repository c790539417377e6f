#pragma once

// Turns the chunks of one chat-completions stream into StreamEvents and, at the end, into
// the finished AssistantMessage. Pure data handling: no I/O, no errors.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/openai/chunk.h"
#include "vorandel_ai/stream.h"
#include "vorandel_ai/types.h"

namespace vorandel_ai::providers::openai {

// One tool call under construction, gathered from the deltas that share its index.
struct ToolCallAccumulator {
  std::string id;    // the first delta's id, else "call_{index}"; never changes
  std::string name;  // the first non-empty name
  std::string arguments;
  bool started_sent = false;
  bool named_sent = false;
};

class StreamState {
 public:
  std::vector<types::StreamEvent> process_chunk(const OpenAIStreamChunk& chunk);
  types::AssistantMessage into_message() &&;

  // The thinking block's index in blocks_, creating it at the front when there is none.
  std::size_t ensure_thinking_block_index();
  // Appends a non-empty reasoning text to the thinking block and to reasoning_so_far_.
  void append_thinking_delta(std::string_view text);

 private:
  void process_reasoning(const OpenAIChoice& choice, std::vector<types::StreamEvent>& events);
  void process_snapshot(const std::string& snapshot, std::vector<types::StreamEvent>& events);
  void process_tool_call(const OpenAIToolCallDelta& delta, std::vector<types::StreamEvent>& events);
  std::string& thinking_text();

  std::optional<std::size_t> thinking_block_index_;
  std::string reasoning_so_far_;
  std::vector<types::ContentBlock> blocks_;
  std::optional<std::string> finish_reason_;
  types::TokenUsage usage_;
  std::map<std::uint32_t, ToolCallAccumulator> tool_calls_by_index_;
};

}  // namespace vorandel_ai::providers::openai
