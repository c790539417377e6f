#pragma once

// One agent run: a multi-turn exchange between a model and tools on behalf of one
// user request.
//
//   AgentLoopConfig config;
//   config.provider = provider;                 // shared
//   config.model = "claude-...";
//   config.system_prompt = prompt;
//   config.messages = history;                  // ending with the new user message
//   config.tools = tools;
//   config.cancel_token = request_token;
//   config.on_event = [&out](AgentEvent e) { out.send(to_line(e)); };  // any thread
//   config.max_turns = lenient_member<uint32_t>(params, "max_turns").value_or(kDefaultMaxTurns);
//   auto messages = agent_loop(std::move(config));  // blocks this thread until the end
//   if (!messages) show(messages.error());          // the run ended with "error"
//
// run_agent_loop() gives the same run's outcome in full, for a caller that stores the
// run's messages and its compaction summary.
//
// The run blocks the calling thread; a turn's tool calls run on threads of their
// own, one per call, and the run waits for all of them. The configuration
// (provider, tools, hooks, callback) is released before agent_loop returns.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_agent/types.h"
#include "vorandel_ai/provider.h"
#include "vorandel_ai/types.h"
#include "vorandel_compaction/types.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"
#include "vorandel_tools/types.h"

namespace vorandel_agent::agent_loop {

// The run compacts with the compaction component's own summariser, summary state
// and window defaults.
using vorandel_compaction::types::kDefaultContextWindow;
using vorandel_compaction::types::kDefaultKeepRecentTokens;
using vorandel_compaction::types::kDefaultReserveTokens;
using vorandel_compaction::types::Summarizer;
using vorandel_compaction::types::SummaryState;

inline constexpr std::uint32_t kDefaultMaxTurns = 64;

struct AgentCompactionConfig {
  Summarizer summarizer;
  std::optional<SummaryState> previous_summary;  // the summary at the start of the run
  std::size_t initial_compacted_count = 0;
  std::uint32_t context_window = kDefaultContextWindow;
  std::uint32_t reserve_tokens = kDefaultReserveTokens;
  std::uint32_t keep_recent_tokens = kDefaultKeepRecentTokens;
  // The threshold check after each reply runs only when set; an overflow error
  // compacts whatever this says.
  bool enabled = true;
};

struct AgentLoopConfig {
  std::shared_ptr<const vorandel_ai::provider::Provider> provider;
  std::string model;          // sent unchanged in every request
  std::string system_prompt;  // before tool guidelines and summary are added
  std::vector<vorandel_ai::types::Message> messages;
  std::vector<vorandel_tools::types::ToolHandle> tools;  // order kept wherever listed
  vorandel_platform::CancellationToken cancel_token;
  types::EventCallback on_event;
  std::vector<types::PreToolHook> pre_tool_hooks;    // run in order before each call
  std::vector<types::PostToolHook> post_tool_hooks;  // run in order after each call
  std::optional<AgentCompactionConfig> compaction;   // absent: never compacts
  std::optional<std::uint32_t> thinking_budget;
  std::uint32_t max_turns = kDefaultMaxTurns;
  // Adds turns (8 at a time, 16 at most) when the budget runs out while the model
  // is making progress.
  bool enable_auto_extend_max_turns = false;
};

// What a run that did not end "error" leaves for its caller to keep.
struct AgentRunOutcome {
  // The final working list: the given messages and the run's own, less what its
  // compactions summarised.
  std::vector<vorandel_ai::types::Message> messages;
  // Every message the run added, in order and as added, also those a compaction cut from
  // `messages` (or shortened there).
  std::vector<vorandel_ai::types::Message> added_messages;
  // Present when a compaction of this run summarised messages: the latest summary and how
  // many leading messages of the whole conversation (the given messages followed by
  // `added_messages`) it stands for, counted on from `initial_compacted_count`.
  std::optional<SummaryState> summary;
};

// The run's outcome (ends "completed", "max_turns" and "aborted"), or the error text of
// a run that ended "error". AgentStart comes first and AgentEnd last, each exactly once.
vorandel_platform::Result<AgentRunOutcome, std::string> run_agent_loop(AgentLoopConfig config);

// run_agent_loop for callers that want only the final message list.
vorandel_platform::Result<std::vector<vorandel_ai::types::Message>, std::string> agent_loop(
    AgentLoopConfig config);

}  // namespace vorandel_agent::agent_loop
