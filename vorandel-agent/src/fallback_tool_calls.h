#pragma once

// The parse step after each model message: some models write their tool calls into
// the reply text; this turns such calls into tool use blocks before the reply is
// stored.

#include "vorandel_ai/types.h"

namespace vorandel_agent::agent_loop {

// The message unchanged, or with wrapped calls in its text turned into tool use
// blocks and its stop reason set to tool use.
vorandel_ai::types::AssistantMessage normalize_assistant_tool_calls(
    vorandel_ai::types::AssistantMessage message);

}  // namespace vorandel_agent::agent_loop
