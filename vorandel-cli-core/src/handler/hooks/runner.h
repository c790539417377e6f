#pragma once

// Running the user's command hooks for one event.
//
//   HookExecutionOutcome outcome = run_hooks_for_event(
//       entries, HookEventName::PreToolUse, call.name, cwd, payload, notify, cancel);
//   if (outcome.blocked) refuse(outcome.reason);
//
// Only enabled, trusted command hooks of the event whose matcher fits the
// subject run, one after another: `sh -c <command>` in the working directory,
// the payload as compact JSON on standard input (never on the command line), at
// most their time-out (1 to 300 s, 10 by default) for writing the payload,
// reading the output and the exit together, after which the whole process
// group is killed. What a command prints may be a JSON answer
// {"continue", "reason", "toolInput", "systemMessage"}; "continue": false
// blocks the event and stops the walk. The start and end of every run are
// reported to the callback.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler/hooks/discovery.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/result.h"

namespace vorandel_cli_core::handler::hooks {

inline constexpr std::uint64_t kDefaultHookTimeoutSeconds = 10;
inline constexpr std::uint64_t kMaxHookTimeoutSeconds = 300;

inline constexpr std::string_view kHookStartedEvent = "hook.started";
inline constexpr std::string_view kHookCompletedEvent = "hook.completed";

enum class HookOutputEntryKind : std::uint8_t { Feedback, Warning, Error };

struct HookOutputEntry {
  HookOutputEntryKind kind = HookOutputEntryKind::Feedback;
  std::string text;
};

// What a command may print on its standard output; every member optional.
struct HookCommandResponse {
  std::optional<bool> should_continue;        // "continue": false blocks
  std::optional<std::string> reason;          // why, when it blocks
  std::optional<nlohmann::json> tool_input;   // "toolInput": a replacement tool input
  std::optional<std::string> system_message;  // "systemMessage": shown as feedback
};

struct HookCommandResult {
  std::vector<HookOutputEntry> entries;
  HookCommandResponse response;  // empty when nothing usable was printed
};

struct HookCommandError {
  enum class Kind { SpawnFailed, TimedOut, Cancelled, ExitStatus };

  Kind kind;
  // SpawnFailed: the system's text; ExitStatus: the exit code, or "unknown"
  // for a command ended by a signal.
  std::string detail;

  // "failed to spawn hook command: {}", "hook command timed out",
  // "hook command cancelled", "hook command exited with status {}".
  std::string message() const;
};

// The configured time-out made to fit 1 to 300 seconds; 10 without one.
std::chrono::seconds hook_timeout(std::optional<std::uint64_t> configured);

// "sh" "-c" `command`, in `cwd` when given, with this process's environment.
vorandel_platform::ProcessSpec shell_command(std::string_view command,
                                             const std::optional<std::string>& cwd);

vorandel_platform::Result<HookCommandResult, HookCommandError> execute_hook_command(
    std::string_view command, const std::optional<std::string>& cwd, const nlohmann::json& payload,
    std::optional<std::uint64_t> timeout_seconds,
    const vorandel_platform::CancellationToken& cancel);

enum class HookRunStatus : std::uint8_t { Running, Completed, Failed, Blocked };

// One run of one hook; the JSON form leaves absent members out.
struct HookRunSummary {
  std::string id;  // "hook-" and a UUID; the same in its started and completed forms
  std::string key;
  HookEventName event_name = HookEventName::PreToolUse;
  HookHandlerType handler_type = HookHandlerType::Command;
  std::string source_path;
  HookSource source = HookSource::User;
  std::uint64_t display_order = 0;
  HookRunStatus status = HookRunStatus::Running;
  std::optional<std::string> status_message;
  std::int64_t started_at = 0;  // milliseconds since the Unix epoch
  std::optional<std::int64_t> completed_at;
  std::optional<std::int64_t> duration_ms;
  std::vector<HookOutputEntry> entries;
};

nlohmann::json to_json(const HookRunSummary& run);

struct HookRuntimeEvent {
  enum class Kind { Started, Completed };

  Kind kind;
  HookRunSummary run;
};

// Called from the running thread; runs of concurrent tool calls call it at the
// same time. Must not block.
using HookEventCallback = std::function<void(const HookRuntimeEvent& event)>;

struct HookExecutionOutcome {
  bool blocked = false;
  std::optional<std::string> reason;            // the blocking hook's reason, or "blocked by hook"
  std::optional<nlohmann::json> updated_input;  // the first tool input any hook gave
};

// Never fails: a hook that cannot run, times out or exits non-zero is a
// failed run that blocks nothing. When `cancel` fires the running command is
// killed and the walk stops without reporting that run's end.
HookExecutionOutcome run_hooks_for_event(const std::vector<HookDiscoveryEntry>& entries,
                                         HookEventName event,
                                         const std::optional<std::string>& subject,
                                         const std::optional<std::string>& cwd,
                                         const nlohmann::json& payload,
                                         const HookEventCallback& callback,
                                         const vorandel_platform::CancellationToken& cancel);

}  // namespace vorandel_cli_core::handler::hooks
