#pragma once

// The user's hooks in a chat: SessionStart and UserPromptSubmit before the new
// message is stored, PreToolUse and PostToolUse around every tool call. Each
// run hands the hook a JSON payload (keys ascending) describing the moment, and
// every run's start and end reach the host as "hook.started" and
// "hook.completed" lines of the chat.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/hooks/runner.h"
#include "vorandel_agent/types.h"
#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/cancel.h"

namespace vorandel_cli_core::handler::agent {

inline constexpr std::string_view kSessionStartBlocked = "session start blocked by hook";
inline constexpr std::string_view kUserPromptBlocked = "user prompt blocked by hook";
inline constexpr std::string_view kSourceStartup = "startup";
inline constexpr std::string_view kSourceResume = "resume";

// What every hook run of one chat shares; copied into each tool hook.
struct ChatHooks {
  std::shared_ptr<const std::vector<hooks::HookDiscoveryEntry>> entries;
  std::string cwd;
  std::string session_id;
  std::string model;
  hooks::HookEventCallback notify;
  // The chat's token: a cancelled chat kills the hook command it waits for.
  vorandel_platform::CancellationToken cancel;
};

// Sends each run's start and end as a line {"data": {"run"}, "event", "id"}
// with the chat's request id (null without one); a closed channel drops it.
hooks::HookEventCallback hook_notification_callback(protocol::LineSender lines,
                                                    std::optional<std::string> request_id);

// The reason the chat must stop with, when a hook blocks.
std::optional<std::string> run_session_start_hooks(const ChatHooks& hooks, std::string_view source);
std::optional<std::string> run_user_prompt_submit_hooks(const ChatHooks& hooks,
                                                        const std::string& prompt);

// A blocking PreToolUse hook refuses the call; a tool input a hook gives
// replaces the call's input.
vorandel_agent::types::PreToolHook build_runtime_pre_tool_hook(ChatHooks hooks);
// PostToolUse hooks see the result and never change it.
vorandel_agent::types::PostToolHook build_runtime_post_tool_hook(ChatHooks hooks);

}  // namespace vorandel_cli_core::handler::agent
