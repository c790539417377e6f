#include "run_state.h"

#include <utility>

namespace vorandel_agent::agent_loop {

RunState::RunState(AgentLoopConfig config_in, const CompactionService& compaction_in)
    : config(std::move(config_in)), compaction(compaction_in), messages(std::move(config.messages)) {
  for (const auto& tool : config.tools) {
    std::string name(tool->name());
    if (tool->deferred()) {
      deferred_tools[name] = tool;
    } else {
      base_tools.push_back(tool);
    }
    all_tools[name] = tool;
  }
  if (config.compaction) {
    summary = config.compaction->previous_summary;
    compacted_count = config.compaction->initial_compacted_count;
  }
  system_prompt = rebuild_system_prompt(summary ? summary->summary : std::string());
  turn_budget = config.max_turns;
}

void RunState::emit(types::AgentEvent event) const {
  if (config.on_event) config.on_event(std::move(event));
}

void RunState::add_message(vorandel_ai::types::Message message) {
  added.push_back(message);
  messages.push_back(std::move(message));
}

AgentRunOutcome RunState::outcome() && {
  std::optional<SummaryState> run_summary;
  const std::size_t initial = config.compaction ? config.compaction->initial_compacted_count : 0;
  if (summary && compacted_count > initial) {
    // The working list starts `compacted_count` messages into the whole conversation,
    // and everything before it is what the summary stands for.
    run_summary = SummaryState{summary->summary, compacted_count};
  }
  return {std::move(messages), std::move(added), std::move(run_summary)};
}

std::string RunState::rebuild_system_prompt(const std::string& summary_text) const {
  return compaction.inject_summary(build_system_prompt(config.system_prompt, base_tools),
                                   summary_text);
}

vorandel_platform::Result<CompactionResult, std::string> RunState::run_compaction(
    types::CompactionReason reason) const {
  return compaction.compact(messages, config.system_prompt, summary, *config.compaction, reason);
}

void RunState::apply_compaction_result(CompactionResult outcome, types::CompactionReason reason) {
  if (outcome.compacted_count > 0) {
    compacted_count += outcome.compacted_count;
    // The new summary covers every message before the kept ones, and the working
    // list now begins with the first kept message: it covers none of the list. A
    // later compaction in this run then summarises exactly what came after.
    summary = SummaryState{outcome.summary, 0};
  }
  system_prompt = rebuild_system_prompt(outcome.summary);
  std::size_t kept = outcome.messages.size();
  messages = std::move(outcome.messages);
  emit({types::AgentEvent::Compaction{reason, outcome.compacted_count, kept}});
}

}  // namespace vorandel_agent::agent_loop
