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
