/*
 * Sends a turn's request and, when the provider refuses it as too long, compacts the history and
 * sends it once more. Both entry points hand call_with_recovery a function that builds the list to
 * send, so normal and final-reply turns share one recovery path. RunState carries the compaction's
 * effect from the first attempt to the second.
 */
#include "overflow_recovery.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;

// The request refers to the state and the lists instead of copying them, so they must stay
// unchanged until the stream has ended.
ModelResult call_once(const RunState& state, const std::vector<ai::Message>& messages,
                      const std::vector<nlohmann::json>& tool_schemas) {
  const AgentLoopConfig& config = state.config;
  return stream_llm_response({.provider = *config.provider,
                              .model = config.model,
                              .system_prompt = state.system_prompt,
                              .messages = messages,
                              .tool_schemas = tool_schemas,
                              .thinking_budget = config.thinking_budget,
                              .cancel_token = config.cancel_token,
                              .on_event = config.on_event});
}

// `messages_of` builds the list to send from the working list.
template <class MessagesOf>
ModelResult call_with_recovery(RunState& state, const std::vector<nlohmann::json>& tool_schemas,
                               MessagesOf messages_of) {
  ModelResult result = call_once(state, messages_of(state.messages), tool_schemas);
  // run_compaction dereferences config.compaction, so a run without it must leave here, with the
  // overflow error itself.
  if (result || !state.config.compaction ||
      result.error().kind != ModelError::Kind::ContextOverflow) {
    return result;
  }
  auto compacted = state.run_compaction(types::CompactionReason::Overflow);
  if (!compacted) {
    return vorandel_platform::Failure{ModelError{ModelError::Kind::OverflowCompactionFailed,
                                                 {},
                                                 std::move(compacted).error()}};
  }
  // Must precede the second call, which reads the replaced state.messages and state.system_prompt.
  state.apply_compaction_result(std::move(compacted).value(), types::CompactionReason::Overflow);
  // A second overflow goes back to the caller as it is, without another compaction.
  return call_once(state, messages_of(state.messages), tool_schemas);
}

}  // namespace

ModelResult call_llm_with_overflow_recovery(RunState& state,
                                            const std::vector<nlohmann::json>& tool_schemas) {
  // The explicit reference return type spares a copy of the whole working list, which plain
  // deduction would make.
  return call_with_recovery(state, tool_schemas,
                            [](const std::vector<ai::Message>& messages) -> const auto& {
                              return messages;
                            });
}

ModelResult call_final_reply_retry_with_overflow_recovery(
    RunState& state, const std::vector<nlohmann::json>& tool_schemas,
    const std::string& retry_prompt) {
  // The retry prompt goes into a temporary list that lives until call_once returns; after a
  // compaction the list is built again from the kept messages.
  return call_with_recovery(state, tool_schemas, [&](const std::vector<ai::Message>& messages) {
    return final_reply_retry_messages(messages, retry_prompt);
  });
}

}  // namespace vorandel_agent::agent_loop
