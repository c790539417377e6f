#pragma once

// The pre-tool hook that refuses the tools a chat's "blocked_tool_names" names, so that
// a host can run a session with a narrower set of capabilities than the tools offered.
// It goes first among a chat's pre-tool hooks; the user's own hooks follow it.

#include <set>
#include <string>
#include <string_view>

#include "vorandel_agent/types.h"

namespace vorandel_cli_core::handler::agent {

inline constexpr std::string_view kDefaultBlockedToolProfile = "interactive-chat";
// The tool name (quoted) and the profile name.
inline constexpr std::string_view kToolDisabledFormat =
    "Tool \"{}\" is disabled by the {} session capability profile.";

// Blocks, as a policy denial, every call whose tool name is in `blocked` (exact,
// case-sensitive); lets every other call through untouched.
vorandel_agent::types::PreToolHook build_capability_block_hook(std::set<std::string> blocked,
                                                               std::string profile_name);

}  // namespace vorandel_cli_core::handler::agent
