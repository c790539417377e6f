#pragma once

// Running the tool calls of one turn: hooks, lookup, execution with progress, and
// the events of each call. The calls of a turn run at the same time, one thread per
// call; their outcomes come back in call order.

#include <optional>
#include <string>
#include <vector>

#include "tool_results.h"
#include "turn_rules.h"
#include "vorandel_agent/types.h"
#include "vorandel_platform/cancel.h"

namespace vorandel_agent::agent_loop {

inline constexpr std::string_view kUnknownToolFormat = "Unknown tool: {}";
inline constexpr std::string_view kBlockedByHook = "blocked by hook";
inline constexpr std::string_view kBlockedByHumanDeny = "blocked by explicit human deny";
inline constexpr std::string_view kPermissionDeniedPrefix = "Permission denied:";

// What one call needs of its run; everything is only read.
struct ToolRunContext {
  const ToolMap& all_tools;
  const vorandel_platform::CancellationToken& cancel_token;
  const types::EventCallback& on_event;
  const std::vector<types::PreToolHook>& pre_tool_hooks;
  const std::vector<types::PostToolHook>& post_tool_hooks;
};

struct ToolOutcome {
  vorandel_ai::types::UserContentBlock result;
  bool continue_run = true;  // false: the call was blocked, the run ends after this turn
};

std::vector<ToolOutcome> execute_tools_concurrently(
    const std::vector<vorandel_ai::types::ContentBlock::ToolUse>& calls, const ToolRunContext& context);

ToolOutcome execute_single_tool(types::ToolCall call, const ToolRunContext& context);

// An error whose text, trimmed, begins with "Permission denied:".
bool is_explicit_human_deny_result(const vorandel_tools::types::ToolResult& result);

// {"kind":"tool_blocked","reason":...,"source":...}
std::string build_blocked_tool_result_content(std::optional<types::ToolBlockSource> source,
                                              std::optional<std::string_view> reason);

}  // namespace vorandel_agent::agent_loop
