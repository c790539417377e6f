#pragma once

// The hooks.json file: shell commands (and, listed but never run, prompt and
// agent handlers) that a user attaches to agent events, grouped per event by an
// optional matcher.
//
//   {"hooks": {"PreToolUse": [{"matcher": "write",
//                               "hooks": [{"type": "command", "command": "./check.sh",
//                                          "timeout": 5}]}]}}
//
// Keys are case-sensitive and unknown keys are ignored at every level; a key
// given twice, a missing or unknown "type", or a command handler without
// "command" makes the whole file unreadable.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::hooks {

inline constexpr std::string_view kHooksFileName = "hooks.json";

// In display and discovery order.
enum class HookEventName : std::uint8_t {
  PreToolUse,
  PermissionRequest,  // configured, listed and trusted, never run
  PostToolUse,
  SessionStart,
  UserPromptSubmit,
};
inline constexpr std::size_t kHookEventCount = 5;
inline constexpr std::array<HookEventName, kHookEventCount> kHookEvents = {
    HookEventName::PreToolUse, HookEventName::PermissionRequest, HookEventName::PostToolUse,
    HookEventName::SessionStart, HookEventName::UserPromptSubmit};

// "PreToolUse", …: the name in hooks.json and on the wire.
std::string_view event_name_text(HookEventName event);
// "pre-tool-use", …: the event's part of a hook key.
std::string_view event_key_segment(HookEventName event);

enum class HookHandlerType : std::uint8_t { Command, Prompt, Agent };

// "command", "prompt", "agent".
std::string_view handler_type_text(HookHandlerType type);

struct CommandHook {
  std::optional<std::uint64_t> timeout;  // seconds, as configured ("timeout" or "timeout_sec")
  std::string command;
  // "commandWindows" or "command_windows"; kept for listings and the trust hash.
  std::optional<std::string> command_windows;
  std::optional<std::string> status_message;  // "statusMessage"
  bool async = false;
};
struct PromptHook {};
struct AgentHook {};
using HookHandlerConfig = std::variant<CommandHook, PromptHook, AgentHook>;

HookHandlerType handler_type(const HookHandlerConfig& handler);

struct MatcherGroup {
  std::optional<std::string> matcher;  // none: every subject
  std::vector<HookHandlerConfig> hooks;
};

struct HooksFile {
  // Indexed by the event's position in kHookEvents; an event not in the file
  // has no groups.
  std::array<std::vector<MatcherGroup>, kHookEventCount> groups;
};

vorandel_platform::ReadResult<HooksFile> read_hooks_file(vorandel_platform::JsonView root);

// The file at `path`. Nothing, and no message, when there is no regular file
// there; nothing and one message in `errors` when it cannot be read or parsed.
std::optional<HooksFile> load_hooks_file(const std::filesystem::path& path,
                                         std::vector<std::string>& errors);

// The path as shown to users: invalid UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace vorandel_cli_core::handler::hooks
