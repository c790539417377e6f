#pragma once

// The state of one run, from AgentStart to AgentEnd. It owns the configuration, so
// dropping the state releases the provider, the tools, the hooks and the callback.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "compaction_step.h"
#include "turn_rules.h"
#include "vorandel_agent/agent_loop.h"

namespace vorandel_agent::agent_loop {

struct RunState {
  RunState(AgentLoopConfig config, const CompactionService& compaction);

  AgentLoopConfig config;  // its `messages` are moved into `messages`
  const CompactionService& compaction;

  std::vector<vorandel_ai::types::Message> messages;  // the working list
  std::vector<vorandel_ai::types::Message> added;     // every message the run added, kept whole
  std::vector<vorandel_tools::types::ToolHandle> base_tools;  // not deferred, in order
  ToolMap deferred_tools;
  ToolMap all_tools;
  std::vector<std::string> discovered_tool_names;

  std::string system_prompt;  // current: base prompt, tool guidelines, summary
  // The summary and how many leading messages of `messages` it covers.
  std::optional<SummaryState> summary;
  std::size_t compacted_count = 0;

  std::uint32_t turn = 0;
  std::uint32_t turn_budget = 0;
  std::uint32_t added_turns = 0;
  std::optional<std::string> last_signature;
  std::uint32_t repeat_count = 0;
  std::deque<bool> progress_history;
  bool threshold_due = false;

  std::optional<std::string> retry_prompt;  // present: the next turn is a final-reply retry
  std::uint32_t retry_count = 0;
  std::vector<vorandel_ai::types::ContentBlock> held_blocks;  // an empty reply's blocks

  void emit(types::AgentEvent event) const;
  // Appends a message of the run's own to the working list.
  void add_message(vorandel_ai::types::Message message);
  // Takes the run's messages and its summary for the caller.
  AgentRunOutcome outcome() &&;
  bool cancelled() const { return config.cancel_token.is_cancelled(); }

  // The prompt for the current summary state.
  std::string rebuild_system_prompt(const std::string& summary_text) const;

  // Adopts a compaction: the kept messages, the new summary and prompt; emits
  // Compaction.
  void apply_compaction_result(CompactionResult outcome, types::CompactionReason reason);

  // `compact` over the working list with the base prompt and the summary state.
  vorandel_platform::Result<CompactionResult, std::string> run_compaction(
      types::CompactionReason reason) const;
};

}  // namespace vorandel_agent::agent_loop
