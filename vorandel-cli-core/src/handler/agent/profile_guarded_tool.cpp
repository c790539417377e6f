/*
 * Puts the runtime profile in front of the chat's tools in two ways: filter_by_profile drops tools
 * by name, and wrap_with_guard makes each call pass a check of name and arguments first.
 */
#include "handler/agent/profile_guarded_tool.h"

namespace vorandel_cli_core::handler::agent {

using vorandel_tools::types::ToolHandle;
using vorandel_tools::types::ToolResult;

ToolResult ProfileGuardedTool::execute(nlohmann::json arguments,
                                       const vorandel_platform::CancellationToken& cancel,
                                       const vorandel_tools::types::ToolUpdate* on_update) const {
  // Must run before the move below, which leaves arguments in an unspecified state.
  if (auto verdict = guard_.validate(inner_->name(), arguments); !verdict) {
    return ToolResult::error(verdict.error());
  }
  return inner_->execute(std::move(arguments), cancel, on_update);
}

std::vector<ToolHandle> filter_by_profile(std::vector<ToolHandle> tools,
                                          profile::RuntimeProfile profile) {
  std::erase_if(tools, [&](const ToolHandle& tool) {
    return !profile::allows_tool(profile, tool->name());
  });
  return tools;
}

std::vector<ToolHandle> wrap_with_guard(const std::vector<ToolHandle>& tools,
                                        const profile::ToolExecutionGuard& guard) {
  std::vector<ToolHandle> wrapped;
  wrapped.reserve(tools.size());
  // The handle is shared, not cloned, so the wrapper keeps the original tool alive.
  for (const auto& tool : tools) wrapped.push_back(std::make_shared<ProfileGuardedTool>(guard, tool));
  return wrapped;
}

}  // namespace vorandel_cli_core::handler::agent
