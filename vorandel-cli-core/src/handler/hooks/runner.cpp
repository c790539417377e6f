/*
 * Runs the command hooks of one event, one after another in list order, and folds their answers
 * into a single outcome. For each entry that passes the filter, a summary is reported as started,
 * the command runs through the shell with the payload on its input, and the summary is filled in
 * and reported as completed. A process result becomes either a typed error or a response with
 * output entries. A block ends the loop, while a failure marks just its own run. Cancellation
 * returns at once, so the interrupted run has a started event and no completed one.
 */
#include "handler/hooks/runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "vorandel_platform/ids.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/time.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

using Json = nlohmann::json;
using vorandel_platform::CancellationToken;
using vorandel_platform::Failure;
using vorandel_platform::JsonView;
using vorandel_platform::optional_field;
using vorandel_platform::ProcessEnd;
using vorandel_platform::read_struct;
using vorandel_platform::ReadResult;

constexpr std::string_view kShell = "sh";
constexpr std::string_view kSpawnFailed = "failed to spawn hook command: {}";
constexpr std::string_view kTimedOut = "hook command timed out";
constexpr std::string_view kCancelled = "hook command cancelled";
constexpr std::string_view kExitStatus = "hook command exited with status {}";
constexpr std::string_view kUnknownStatus = "unknown";
constexpr std::string_view kBlockedByHook = "blocked by hook";
constexpr std::string_view kRunIdFormat = "hook-{}";

std::string_view entry_kind_text(HookOutputEntryKind kind) {
  switch (kind) {
    case HookOutputEntryKind::Feedback:
      return "feedback";
    case HookOutputEntryKind::Warning:
      return "warning";
    case HookOutputEntryKind::Error:
      return "error";
  }
  return {};
}

std::string_view status_text(HookRunStatus status) {
  switch (status) {
    case HookRunStatus::Running:
      return "running";
    case HookRunStatus::Completed:
      return "completed";
    case HookRunStatus::Failed:
      return "failed";
    case HookRunStatus::Blocked:
      return "blocked";
  }
  return {};
}

// A failure here is no fault of the hook: execute_hook_command then keeps the printed text as
// feedback.
ReadResult<HookCommandResponse> read_response(JsonView v) {
  HookCommandResponse response;
  // Only an object is an answer; anything else a command prints is feedback.
  if (!v.is_object()) return Failure{vorandel_platform::invalid_type(v, "a map")};
  auto status = read_struct(
      v, "HookCommandResponse",
      {optional_field("continue", response.should_continue),
       optional_field("reason", response.reason), optional_field("toolInput", response.tool_input),
       optional_field("systemMessage", response.system_message)});
  return vorandel_platform::finish(std::move(status), std::move(response));
}

// Never before the epoch: a clock set back reads 0.
std::int64_t now_millis() {
  return std::max<std::int64_t>(0, vorandel_platform::unix_millis_now());
}

// The CommandHook test is what allows run_hooks_for_event to call std::get unchecked. Prompt and
// agent handlers need no trust, so without the test they could pass and the get would throw. A
// Modified command is held back just like an Untrusted one.
bool may_run(const HookDiscoveryEntry& entry, HookEventName event,
             const std::optional<std::string>& subject) {
  const HookMetadata& hook = entry.metadata;
  return hook.event_name == event && hook.enabled &&
         std::holds_alternative<CommandHook>(entry.handler) &&
         (!hook.requires_trust || hook.trust_status == HookTrustStatus::Trusted) &&
         entry.matches(subject);
}

}  // namespace

// Only SpawnFailed and ExitStatus use detail; the other two kinds have fixed texts.
std::string HookCommandError::message() const {
  switch (kind) {
    case Kind::SpawnFailed:
      return fmt::format(kSpawnFailed, detail);
    case Kind::TimedOut:
      return std::string(kTimedOut);
    case Kind::Cancelled:
      return std::string(kCancelled);
    case Kind::ExitStatus:
      return fmt::format(kExitStatus, detail);
  }
  return {};
}

// No value means the default, and 0 becomes 1. The clamp works on the unsigned number before the
// conversion, because a huge value such as 2^64-1 could turn negative in the signed count of
// std::chrono::seconds.
std::chrono::seconds hook_timeout(std::optional<std::uint64_t> configured) {
  std::uint64_t seconds = configured.value_or(kDefaultHookTimeoutSeconds);
  return std::chrono::seconds(std::clamp<std::uint64_t>(seconds, 1, kMaxHookTimeoutSeconds));
}

vorandel_platform::ProcessSpec shell_command(std::string_view command,
                                             const std::optional<std::string>& cwd) {
  vorandel_platform::ProcessSpec spec;
  // The command is a single argument after -c, so quotes, pipes and variables in it are
  // interpreted by sh.
  spec.argv = {std::string(kShell), "-c", std::string(command)};
  spec.cwd = cwd;
  return spec;
}

// A result comes back only for a process that exited with status 0; every other end becomes a
// HookCommandError, and its output is not looked at.
vorandel_platform::Result<HookCommandResult, HookCommandError> execute_hook_command(
    std::string_view command, const std::optional<std::string>& cwd, const Json& payload,
    std::optional<std::uint64_t> timeout_seconds, const CancellationToken& cancel) {
  vorandel_platform::ProcessSpec spec = shell_command(command, cwd);
  spec.stdin_data = vorandel_platform::write_json(payload);
  // One deadline for writing the payload, reading the output and the exit: a
  // command that never reads a large payload cannot hold the run.
  spec.deadline = vorandel_platform::ProcessSpec::Clock::now() + hook_timeout(timeout_seconds);
  auto run = vorandel_platform::run_child_process(spec, cancel);
  // Differs from the ends below in that there is no process result at all, only the error text.
  if (!run) return Failure{HookCommandError{HookCommandError::Kind::SpawnFailed, run.error()}};
  switch (run->end) {
    case ProcessEnd::TimedOut:
      return Failure{HookCommandError{HookCommandError::Kind::TimedOut, {}}};
    case ProcessEnd::Cancelled:
      return Failure{HookCommandError{HookCommandError::Kind::Cancelled, {}}};
    // Death by a signal leaves no exit status to show, so the message reads "hook command exited
    // with status unknown".
    case ProcessEnd::Signaled:
      return Failure{
          HookCommandError{HookCommandError::Kind::ExitStatus, std::string(kUnknownStatus)}};
    case ProcessEnd::Exited:
      // The exit code is optional, and an empty one compares unequal to 0, so it counts as a
      // failure and shows as -1. A command that exits with 2 gives "hook command exited with
      // status 2".
      if (run->exit_code != 0) {
        return Failure{HookCommandError{HookCommandError::Kind::ExitStatus,
                                        std::to_string(run->exit_code.value_or(-1))}};
      }
      break;
  }
  // A command may leave its input unread: that is its choice, not a fault.

  HookCommandResult result;
  // The trimmed views below point into out and err, so both strings must outlive them. Text that
  // is kept is copied into the result.
  std::string out = vorandel_platform::utf8_lossy(run->stdout_data);
  std::string err = vorandel_platform::utf8_lossy(run->stderr_data);
  std::string_view trimmed_out = vorandel_platform::trim(out);
  std::string_view trimmed_err = vorandel_platform::trim(err);
  if (!trimmed_out.empty()) {
    // Output of {"continue": false, "reason": "no"} becomes the response, while a plain word such
    // as done becomes feedback. An object that cannot be read as a response is feedback too, and
    // so cannot block.
    auto response = vorandel_platform::read_json_text(trimmed_out, read_response);
    if (response) {
      result.response = std::move(*response);
    } else {
      result.entries.push_back({HookOutputEntryKind::Feedback, std::string(trimmed_out)});
    }
  }
  // Standard error becomes a warning even though the command succeeded, and it follows any
  // feedback.
  if (!trimmed_err.empty()) {
    result.entries.push_back({HookOutputEntryKind::Warning, std::string(trimmed_err)});
  }
  return result;
}

Json to_json(const HookRunSummary& run) {
  // Begins as an array so that a run without output shows [] and not null.
  Json entries = Json::array();
  for (const auto& entry : run.entries) {
    entries.push_back({{"kind", entry_kind_text(entry.kind)}, {"text", entry.text}});
  }
  Json out = {
      {"id", run.id},
      {"key", run.key},
      {"event_name", event_name_text(run.event_name)},
      {"handler_type", handler_type_text(run.handler_type)},
      {"source_path", run.source_path},
      {"source", source_text(run.source)},
      {"display_order", run.display_order},
      {"status", status_text(run.status)},
      {"started_at", run.started_at},
      {"entries", std::move(entries)},
  };
  if (run.status_message) out["status_message"] = *run.status_message;
  // A run that has only started has no completion time or duration, so these members are left out
  // of its JSON.
  if (run.completed_at) out["completed_at"] = *run.completed_at;
  if (run.duration_ms) out["duration_ms"] = *run.duration_ms;
  return out;
}

// Every hook gets the same payload: an input changed by one hook is returned in the outcome but
// not shown to the next.
HookExecutionOutcome run_hooks_for_event(const std::vector<HookDiscoveryEntry>& entries,
                                         HookEventName event,
                                         const std::optional<std::string>& subject,
                                         const std::optional<std::string>& cwd, const Json& payload,
                                         const HookEventCallback& callback,
                                         const CancellationToken& cancel) {
  HookExecutionOutcome outcome;
  for (const HookDiscoveryEntry& entry : entries) {
    if (!may_run(entry, event, subject)) continue;
    const HookMetadata& hook = entry.metadata;
    const CommandHook& command = std::get<CommandHook>(entry.handler);

    HookRunSummary run;
    // The id is new for each run, while the key names the hook: two runs of one hook share the key
    // and differ in id.
    run.id = fmt::format(kRunIdFormat, vorandel_platform::new_uuid_v4());
    run.key = hook.key;
    run.event_name = event;
    run.handler_type = HookHandlerType::Command;
    run.source_path = hook.source_path;
    run.source = hook.source;
    run.display_order = hook.display_order;
    // The configured text stands at first; an error message or a block reason replaces it below.
    run.status_message = command.status_message;
    run.started_at = now_millis();
    callback({HookRuntimeEvent::Kind::Started, run});

    // The timeout is passed as configured, since hook_timeout bounds it inside the call. If the
    // run is cancelled, the outcome still carries an updated input from an earlier hook.
    auto executed = execute_hook_command(command.command, cwd, payload, command.timeout, cancel);
    // The caller stopped waiting: the command is gone and nothing more runs.
    if (!executed && executed.error().kind == HookCommandError::Kind::Cancelled) return outcome;

    run.completed_at = now_millis();
    run.duration_ms = *run.completed_at - run.started_at;
    if (!executed) {
      // Spawn failures, timeouts and non-zero exits end up here. They leave outcome.blocked alone,
      // so the next hook still runs and the event is not stopped.
      run.status = HookRunStatus::Failed;
      run.status_message = executed.error().message();
      run.entries = {{HookOutputEntryKind::Error, *run.status_message}};
    } else {
      HookCommandResponse& response = executed->response;
      // Goes in ahead of the entries made from the command's output, so the message is listed
      // first.
      if (response.system_message) {
        run.entries.push_back({HookOutputEntryKind::Feedback, *response.system_message});
      }
      run.entries.insert(run.entries.end(), executed->entries.begin(), executed->entries.end());
      // Blocking after the tool has run would change nothing.
      if (event != HookEventName::PostToolUse && response.should_continue == false) {
        // Needs an explicit false: a command that printed nothing, or left out "continue", takes
        // the other branch. Without a reason the text is "blocked by hook".
        run.status = HookRunStatus::Blocked;
        outcome.blocked = true;
        outcome.reason = response.reason.value_or(std::string(kBlockedByHook));
        run.status_message = outcome.reason;
      } else {
        // A PostToolUse hook that answered false ends here as well, and its reason is not passed
        // on.
        run.status = HookRunStatus::Completed;
      }
      // The first hook to give an input wins: if one answers A and a later one B, A stays. A
      // blocking hook's input is recorded in the same way.
      if (!outcome.updated_input) outcome.updated_input = std::move(response.tool_input);
    }
    // Comes before the break so that a blocked run is reported too. The summary is moved from
    // here, so the loop test relies on outcome instead.
    callback({HookRuntimeEvent::Kind::Completed, std::move(run)});
    if (outcome.blocked) break;
  }
  return outcome;
}

}  // namespace vorandel_cli_core::handler::hooks
