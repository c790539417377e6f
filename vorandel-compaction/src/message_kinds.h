#pragma once

// The kinds of message that trimming and the cut point tell apart.

#include "vorandel_ai/types.h"

namespace vorandel_compaction {

// A user message that says something: a string, or blocks with a text or an image.
// A message of tool results only (or of no blocks) is not a user turn.
bool is_user_turn(const vorandel_ai::types::Message& message);

// A user message whose blocks are all tool results (and there is at least one).
bool is_tool_result_message(const vorandel_ai::types::Message& message);

// An assistant message with at least one tool use block.
bool is_tool_call_message(const vorandel_ai::types::Message& message);

}  // namespace vorandel_compaction
