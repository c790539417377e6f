#pragma once

// A run can end without a visible answer: its turn budget ran out while the model was
// still calling tools, a tool call was refused, or the model's last message held no
// text. A host that would rather show a fixed reply than silence names the texts, and
// the chat appends one assistant message with the one that fits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_agent/types.h"
#include "vorandel_ai/types.h"

namespace vorandel_cli_core::handler::agent {

// Opens the max-turns reply when the host gave no text for it.
inline constexpr std::string_view kReachedMaxTurns = "Reached maximum turns";

// The texts a host may give for replies the run should end with but did not produce.
struct FinalReplyFallbackParams {
  std::optional<std::string> empty_reply;             // "fallback_empty_reply"
  std::optional<std::string> max_turns_reply;         // "fallback_max_turns_reply"
  std::optional<std::string> blocked_explicit_reply;  // "fallback_blocked_explicit_reply"
};

// For a run that returned its messages (ends "completed", "max_turns", "aborted"):
// nothing when the last assistant message shows text or thinking. Otherwise, for a run
// out of turns, the max-turns reply followed by the recent texts of up to five
// assistant messages; else, when the user refused the last refused call, the
// blocked-explicit reply (or nothing at all); else the max-turns reply or the empty
// reply as the end reason says. The message appended to `messages`, or nothing.
std::optional<vorandel_ai::types::Message> maybe_append_final_reply_fallback(
    std::vector<vorandel_ai::types::Message>& messages,
    vorandel_agent::types::AgentEndReason end_reason, const FinalReplyFallbackParams& params);

}  // namespace vorandel_cli_core::handler::agent
