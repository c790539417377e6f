/*
 * Gives enum values and events the fixed strings by which they are named in text. An event's name
 * is found through the position of its variant alternative.
 */
#include "vorandel_agent/types.h"

#include <array>

namespace vorandel_agent::types {

std::string_view tool_block_source_text(ToolBlockSource source) {
  return source == ToolBlockSource::ExplicitHumanDeny ? "explicit_human_deny" : "policy_deny";
}

std::string_view agent_end_reason_text(AgentEndReason reason) {
  switch (reason) {
    case AgentEndReason::Completed: return "completed";
    case AgentEndReason::MaxTurns: return "max_turns";
    case AgentEndReason::Aborted: return "aborted";
    case AgentEndReason::Error: return "error";
  }
  // Reached only by a value outside the listed enumerators.
  return "error";
}

std::string_view event_name(const AgentEvent& event) {
  // The order must match the variant's alternatives. The assertion below compares only the counts,
  // so swapped entries would still compile.
  static constexpr std::array<std::string_view, 16> kNames = {
      "agent_start",   "agent_end",        "turn_start",     "turn_end",
      "text_delta",    "thinking_delta",   "tool_call_start", "tool_use_start",
      "tool_input_delta", "message_complete", "tool_start",  "tool_end",
      "tool_update",   "tool_blocked",     "usage",          "compaction"};
  static_assert(std::variant_size_v<decltype(AgentEvent::value)> == kNames.size());
  return kNames[event.value.index()];
}

}  // namespace vorandel_agent::types
