/*
 * Turns the tool calls of one turn into results for the model, each with a flag saying whether the
 * run may go on. execute_tools_concurrently gives each call a slot and runs execute_single_tool
 * for it, which passes the call through the pre-hooks, the lookup, the tool and the post-hooks.
 * Events are raised on the thread that runs the call, so those of different calls can interleave.
 * Failures the model can react to keep the run going, while a block by a hook or a human ends it.
 */
#include "tool_execution.h"

#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;
namespace tools = vorandel_tools::types;
using types::AgentEvent;

ToolOutcome outcome(const types::ToolCall& call, tools::ToolResult result, bool continue_run) {
  return {make_tool_result(call.id, call.name, std::move(result)), continue_run};
}

tools::ToolResult blocked_result(std::optional<types::ToolBlockSource> source,
                                 std::string_view reason) {
  return tools::ToolResult::error(build_blocked_tool_result_content(source, reason));
}

}  // namespace

// Text items are joined with line feeds and other items are skipped, so the prefix has to open the
// first non-blank text: "\n Permission denied: rm" matches, "Error: Permission denied:" does not.
// A result not flagged as an error never counts, whatever its text says.
bool is_explicit_human_deny_result(const tools::ToolResult& result) {
  if (!result.is_error) return false;
  std::string texts;
  bool first = true;
  for (const auto& item : result.content) {
    const auto* text = std::get_if<tools::TextContent>(&item);
    if (text == nullptr) continue;
    if (!first) texts += '\n';
    texts += text->text;
    first = false;
  }
  return vorandel_platform::trim(texts).starts_with(kPermissionDeniedPrefix);
}

std::string build_blocked_tool_result_content(std::optional<types::ToolBlockSource> source,
                                              std::optional<std::string_view> reason) {
  // The ordered type keeps the keys in insertion order. An absent reason or source is written as
  // null, so all three keys are present.
  nlohmann::ordered_json content = nlohmann::ordered_json::object();
  content["kind"] = "tool_blocked";
  content["reason"] = reason ? nlohmann::ordered_json(std::string(*reason)) : nullptr;
  content["source"] =
      source ? nlohmann::ordered_json(std::string(types::tool_block_source_text(*source))) : nullptr;
  return vorandel_platform::write_json(content);
}

ToolOutcome execute_single_tool(types::ToolCall call, const ToolRunContext& context) {
  // Cancellation is reported as an ordinary error result before any hook or event; continue_run
  // stays true because nothing blocked the call.
  if (context.cancel_token.is_cancelled()) {
    return outcome(call, tools::ToolResult::error(std::string(tools::kAborted)), true);
  }

  // Every hook sees the call as the model asked for it; the last replacement wins.
  std::optional<nlohmann::json> replacement;
  for (const auto& hook : context.pre_tool_hooks) {
    types::PreToolUseResult answer = hook(call);
    // The first block ends the call at once: later hooks are not asked, and ToolBlocked is raised
    // without a ToolStart before it.
    if (answer.blocked) {
      context.on_event({AgentEvent::ToolBlocked{call, std::string(kBlockedByHook), answer.source}});
      return outcome(call, blocked_result(answer.source, kBlockedByHook), false);
    }
    if (answer.updated_input) replacement = std::move(answer.updated_input);
  }

  auto found = context.all_tools.find(call.name);
  if (found == context.all_tools.end()) {
    return outcome(call, tools::ToolResult::error(fmt::format(kUnknownToolFormat, call.name)), true);
  }
  // Applied only after all hooks have answered, so ToolStart, the tool and the post-hooks see the
  // new input while the pre-hooks saw the original one.
  if (replacement) call.input = std::move(*replacement);

  context.on_event({AgentEvent::ToolStart{call}});
  const types::EventCallback& on_event = context.on_event;
  // Holds the callback by reference but its own copy of the call, so each partial result is
  // reported with the input the tool was started with.
  tools::ToolUpdate on_update = [&on_event, call](tools::ToolResult partial) {
    on_event({AgentEvent::ToolUpdate{call, std::move(partial)}});
  };
  tools::ToolResult result = found->second->execute(call.input, context.cancel_token, &on_update);
  // Each hook receives what the one before it returned. The deny check below therefore judges the
  // final result, and a hook can add or remove a denial.
  for (const auto& hook : context.post_tool_hooks) result = hook(call, std::move(result));

  // A denial closes the call with ToolBlocked in place of ToolEnd, and the tool's own text gives
  // way to the blocked JSON.
  if (is_explicit_human_deny_result(result)) {
    context.on_event({AgentEvent::ToolBlocked{call, std::string(kBlockedByHumanDeny),
                                              types::ToolBlockSource::ExplicitHumanDeny}});
    return outcome(call,
                   blocked_result(types::ToolBlockSource::ExplicitHumanDeny, kBlockedByHumanDeny),
                   false);
  }
  context.on_event({AgentEvent::ToolEnd{call, result}});
  return outcome(call, std::move(result), true);
}

std::vector<ToolOutcome> execute_tools_concurrently(const std::vector<ai::ContentBlock::ToolUse>& calls,
                                                    const ToolRunContext& context) {
  // Sized up front so that each thread writes only its own element; this needs no lock and keeps
  // the call order.
  std::vector<std::optional<ToolOutcome>> outcomes(calls.size());
  // A fault that escapes a call (memory ran out, say) cannot leave its thread: it is
  // kept, and the loop's thread meets it once every call has ended, as it would have
  // had the call run there.
  std::vector<std::exception_ptr> faults(calls.size());
  auto run = [&](std::size_t i) {
    try {
      outcomes[i] = execute_single_tool({calls[i].id, calls[i].name, calls[i].input}, context);
    } catch (...) {
      faults[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (const std::exception&) {
      // run catches whatever the call throws, so nothing can leave this loop while started threads
      // are unjoined, which would terminate the process.
      run(i);  // no thread to be had: this call runs on the loop's own thread
    }
  }
  // All threads must be joined before a fault is rethrown, since they use this function's locals
  // by reference. With several faults, the first in call order is the one thrown.
  for (auto& thread : threads) thread.join();
  for (const auto& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }

  std::vector<ToolOutcome> ordered;
  ordered.reserve(calls.size());
  // Every slot is filled here: a call either stored its outcome or left a fault, and a fault has
  // already been rethrown.
  for (auto& result : outcomes) ordered.push_back(std::move(*result));
  return ordered;
}

}  // namespace vorandel_agent::agent_loop
