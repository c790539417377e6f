/*
 * Builds the pre-tool hook that looks up a call's tool name in a set of blocked names and answers
 * with an empty result, which lets the call go on, or with a policy denial that gives the reason.
 */
#include "handler/agent/capability_block.h"

#include <utility>

#include <fmt/format.h>

namespace vorandel_cli_core::handler::agent {

using vorandel_agent::types::PreToolUseResult;
using vorandel_agent::types::ToolBlockSource;
using vorandel_agent::types::ToolCall;

vorandel_agent::types::PreToolHook build_capability_block_hook(std::set<std::string> blocked,
                                                               std::string profile_name) {
  // The hook owns the names and the profile name, so it can outlive this call.
  return [blocked = std::move(blocked), profile_name = std::move(profile_name)](ToolCall call) {
    if (!blocked.contains(call.name)) return PreToolUseResult{};
    // For the tool "bash" and the profile "interactive-chat" the reason reads: Tool "bash" is
    // disabled by the interactive-chat session capability profile.
    return PreToolUseResult{.reason = fmt::format(kToolDisabledFormat, call.name, profile_name),
                            .updated_input = std::nullopt,
                            .source = ToolBlockSource::PolicyDeny,
                            .blocked = true};
  };
}

}  // namespace vorandel_cli_core::handler::agent
