#pragma once

// The model call of a turn, recovering once from a context overflow: compact the
// history, then repeat the call with the new prompt and list.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model_call.h"
#include "run_state.h"

namespace vorandel_agent::agent_loop {

// A normal turn: sends the working list.
ModelResult call_llm_with_overflow_recovery(RunState& state,
                                            const std::vector<nlohmann::json>& tool_schemas);

// A final-reply retry turn: sends the working list followed by the retry prompt.
ModelResult call_final_reply_retry_with_overflow_recovery(
    RunState& state, const std::vector<nlohmann::json>& tool_schemas,
    const std::string& retry_prompt);

}  // namespace vorandel_agent::agent_loop
