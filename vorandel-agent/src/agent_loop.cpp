// The turn loop: one model call per turn, the reply stored, its tool calls run and
// their results stored, until a reply asks for nothing more or a limit is reached.

#include <algorithm>
#include <utility>

#include "agent_loop_internal.h"
#include "overflow_recovery.h"
#include "run_state.h"
#include "tool_execution.h"
#include "tool_results.h"
#include "turn_rules.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;
using types::AgentEndReason;
using types::AgentEvent;

// How a run ended. The error text is set exactly when the reason is Error, and run_agent relies on
// that when it dereferences it.
struct RunEnd {
  AgentEndReason reason = AgentEndReason::Completed;
  std::optional<std::string> error;
};

using TurnOutcome = std::optional<RunEnd>;  // nothing: go on with the next turn

void threshold_compaction(RunState& state) {
  // A failed compaction is dropped: the turn runs on the history as it is.
  auto compacted = state.run_compaction(types::CompactionReason::Threshold);
  if (compacted) {
    state.apply_compaction_result(std::move(compacted).value(),
                                  types::CompactionReason::Threshold);
  }
}

ModelResult call_model(RunState& state) {
  // The prompt is taken out and cleared before the call, so it serves one turn only; left set, it
  // would also let run_turns go past the budget again.
  if (state.retry_prompt) {
    std::string prompt = std::move(*state.retry_prompt);
    state.retry_prompt.reset();
    return call_final_reply_retry_with_overflow_recovery(state, {}, prompt);
  }
  // Built anew for each call, since the tool calls of the previous turn may have added to the
  // discovered names.
  auto tools = build_turn_visible_tools(state.base_tools, state.deferred_tools,
                                        state.discovered_tool_names);
  return call_llm_with_overflow_recovery(state, build_tool_schemas(tools));
}

void end_turn(const RunState& state) { state.emit({AgentEvent::TurnEnd{state.turn}}); }

// The repetition guard: true when these calls are the third identical set in a row.
bool repeated_too_often(RunState& state, const std::string& signature, bool& repeated) {
  // Only sets in direct succession count: signatures A, A, B, A give counts 1, 2, 1, 1, and only
  // the second A is reported as repeated.
  if (state.last_signature != signature) {
    state.last_signature = signature;
    state.repeat_count = 1;
    repeated = false;
    return false;
  }
  repeated = true;
  ++state.repeat_count;
  return state.repeat_count >= kRepeatsThatEndTheRun;
}

// Acts only on the turn that uses up the budget. With a budget of 64 and steps of 8 up to 16, turn
// 64 raises it to 72 and turn 72 to 80; at turn 80 the cap on added turns stops it, whatever the
// progress.
void maybe_extend_turn_budget(RunState& state) {
  if (state.config.enable_auto_extend_max_turns && state.turn >= state.turn_budget &&
      state.added_turns < kMaxAddedTurns && should_auto_extend_turn_budget(state.progress_history)) {
    state.turn_budget += kTurnsPerExtension;
    state.added_turns += kTurnsPerExtension;
  }
}

// Runs the calls, stores their results; false when a call was blocked.
bool run_tool_calls(RunState& state, const std::vector<ai::ContentBlock::ToolUse>& calls,
                    bool repeated) {
  const AgentLoopConfig& config = state.config;
  std::vector<ToolOutcome> outcomes = execute_tools_concurrently(
      calls, {.all_tools = state.all_tools,
              .cancel_token = config.cancel_token,
              .on_event = config.on_event,
              .pre_tool_hooks = config.pre_tool_hooks,
              .post_tool_hooks = config.post_tool_hooks});
  std::vector<ai::UserContentBlock> results;
  results.reserve(outcomes.size());
  bool go_on = true;
  // One blocked call is enough to end the run, but the loop still gathers the results of the
  // others, so the history gets the whole turn's results.
  for (auto& outcome : outcomes) {
    results.push_back(std::move(outcome.result));
    go_on = go_on && outcome.continue_run;
  }

  // This and the progress check read the results, so both must come before
  // prepare_tool_results_for_history, which takes them by move.
  record_discovered_deferred_tools(calls, results, state.deferred_tools,
                                   state.discovered_tool_names);
  state.progress_history.push_back(did_turn_make_progress(repeated, results));
  // One entry is added per turn, so dropping one keeps the window at its length.
  if (state.progress_history.size() > kProgressHistoryLength) state.progress_history.pop_front();

  std::vector<ai::UserContentBlock> stored = prepare_tool_results_for_history(calls, std::move(results));
  state.add_message({ai::Message::User{{std::move(stored)}}});
  return go_on;
}

// Plays one turn and returns a RunEnd to stop the run, or nothing to go on. The reply must be
// stored before its tool calls run, so that their results follow it in the history.
TurnOutcome run_turn(RunState& state) {
  ModelResult reply = call_model(state);
  if (!reply) {
    // A call that fails after cancellation is reported as Aborted, not as an error of the run.
    if (state.cancelled()) return RunEnd{AgentEndReason::Aborted, std::nullopt};
    return RunEnd{AgentEndReason::Error, reply.error().message()};
  }
  ai::AssistantMessage message = std::move(reply).value();
  // Blocks held back from an earlier empty reply join this one before it is judged or stored.
  merge_pending_final_reply_prefix(message.content, state.held_blocks);

  // The empty reply is not added to the history: its blocks wait in held_blocks and the next turn
  // asks again with the retry prompt. Its usage is emitted here because this path returns before
  // the usual place.
  if (should_retry_empty_final_reply(message.content, state.retry_count)) {
    if (message.usage) state.emit({AgentEvent::Usage{*message.usage}});
    ++state.retry_count;
    state.retry_prompt = std::string(kFinalReplyRetryPrompt);
    state.held_blocks = std::move(message.content);
    end_turn(state);
    return std::nullopt;
  }

  state.add_message(ai::to_message(message));
  state.emit({AgentEvent::MessageComplete{message}});
  if (message.usage) state.emit({AgentEvent::Usage{*message.usage}});
  const auto& compaction = state.config.compaction;
  if (compaction && compaction->enabled) {
    // Only sets a flag. run_turns compacts before the next turn starts, when this turn's tool
    // results are in the history too; if the run ends here, no compaction is made.
    state.threshold_due = state.compaction.check_threshold(state.messages, message.usage, *compaction);
  }

  std::vector<ai::ContentBlock::ToolUse> calls = tool_uses_of(message.content);
  if (calls.empty()) {
    end_turn(state);
    return RunEnd{AgentEndReason::Completed, std::nullopt};
  }

  bool repeated = false;
  // Tested before the calls run, so the set that trips the guard is not executed.
  if (repeated_too_often(state, build_tool_call_signature(calls), repeated)) {
    end_turn(state);
    return RunEnd{AgentEndReason::MaxTurns, std::nullopt};
  }

  if (!run_tool_calls(state, calls, repeated)) {
    end_turn(state);
    return RunEnd{AgentEndReason::Completed, std::nullopt};
  }
  // Has to follow run_tool_calls, which records this turn's progress, and precede the budget test
  // at the top of run_turns.
  maybe_extend_turn_budget(state);
  end_turn(state);
  return std::nullopt;
}

RunEnd run_turns(RunState& state) {
  while (true) {
    // Cancellation is tested before the budget, so a run cancelled on its last turn ends Aborted,
    // not MaxTurns.
    if (state.cancelled()) return {AgentEndReason::Aborted, std::nullopt};
    // A pending retry may exceed the budget: with max_turns 1 and an empty first reply, turn 2
    // still runs to ask again. With max_turns 0 the run ends before any turn.
    if (state.turn >= state.turn_budget && !state.retry_prompt) return {AgentEndReason::MaxTurns, std::nullopt};
    if (state.threshold_due) {
      threshold_compaction(state);
      // Cleared even when the compaction failed, so it is tried again only after a later reply
      // passes the threshold check.
      state.threshold_due = false;
    }
    ++state.turn;
    state.emit({AgentEvent::TurnStart{state.turn}});
    if (TurnOutcome end = run_turn(state)) return *end;
  }
}

}  // namespace

vorandel_platform::Result<AgentRunOutcome, std::string> run_agent(
    AgentLoopConfig config, const CompactionService& compaction) {
  RunEnd end;
  AgentRunOutcome outcome;
  {
    RunState state(std::move(config), compaction);
    state.emit({AgentEvent::AgentStart{}});
    end = run_turns(state);
    // The error is copied into the event, not moved, because the Failure below still needs it.
    state.emit({AgentEvent::AgentEnd{end.reason, end.error}});
    // Empties the state, so it comes after the last event has been emitted.
    outcome = std::move(state).outcome();
  }  // the configuration, callback included, is released before the caller hears back
  if (end.reason == AgentEndReason::Error) return vorandel_platform::Failure{std::move(*end.error)};
  return outcome;
}

vorandel_platform::Result<AgentRunOutcome, std::string> run_agent_loop(AgentLoopConfig config) {
  return run_agent(std::move(config), default_compaction_service());
}

vorandel_platform::Result<std::vector<ai::Message>, std::string> agent_loop(
    AgentLoopConfig config) {
  auto outcome = run_agent_loop(std::move(config));
  if (!outcome) return vorandel_platform::Failure{std::move(outcome).error()};
  // The explicit move is needed: a member of a local object is not moved implicitly on return, and
  // the list would be copied.
  return std::move(outcome->messages);
}

}  // namespace vorandel_agent::agent_loop
