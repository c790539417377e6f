#pragma once

// The accumulator of one Anthropic stream: turns events into StreamEvents as they
// arrive and keeps the blocks, usage and stop reason for the final message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "providers/anthropic/events.h"
#include "vorandel_ai/stream.h"
#include "vorandel_ai/types.h"

namespace vorandel_ai::providers::anthropic {

// How far past the blocks received so far a starting block's index may point. The
// wire numbers blocks 0, 1, 2, ...; skipped kinds leave single gaps. A larger jump
// would only make us allocate placeholders, so it is read as a broken payload.
inline constexpr std::uint32_t kMaxBlockIndexGap = 64;

struct StreamState {
  std::vector<types::ContentBlock> content;  // position = the wire's block index
  std::vector<std::string> tool_json;        // per block index, the tool input text so far
  types::TokenUsage usage;
  std::optional<types::StopReason> stop_reason;

  std::vector<types::StreamEvent> process_event(AnthropicEvent event);
  types::AssistantMessage final_message() const;
};

// Pads `content` with empty text blocks up to `index`, then puts `block` there.
void ensure_index(StreamState& state, std::uint32_t index, types::ContentBlock block);

// Why `event` may not be processed in `state` (a block index too far ahead), if so.
std::optional<std::string> block_index_problem(const StreamState& state,
                                               const AnthropicEvent& event);

}  // namespace vorandel_ai::providers::anthropic
