#pragma once

// One prepared command run to its end: its target resolved, the child started
// in a process group of its own with no input, its output kept bounded and
// sent on as live updates at most every 100 ms, and the outcome turned into
// the tool's result.
//
//   RunProcessRequest request{.command = {.program = "git", .args = {"log"}, .cwd = dir},
//                             .timeout_seconds = 120};
//   ToolResult result = execute_run_process_once(request, token, &on_update);
//
// The child is stopped when it has been silent for the timeout, when it has
// run for the wall-clock cap whatever it prints, or when the token is
// cancelled: its group gets SIGTERM, then SIGKILL after a short grace, and no
// output goes into that result.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/cancel.h"
#include "vorandel_tools/process/target.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::run_process {

inline constexpr std::string_view kCommandCancelled = "Command cancelled";
inline constexpr std::string_view kCommandTimedOut = "Command timed out after {}s";

struct RunLimits {
  // However much it prints, a child runs no longer than this.
  std::chrono::seconds max_run_time = std::chrono::hours(1);
  // Between SIGTERM and SIGKILL when a child is stopped.
  std::chrono::milliseconds terminate_grace = std::chrono::seconds(2);
};

struct RunProcessRequest {
  ProcessTargetRequest command;    // terminal mode: the program is "terminal"
  double timeout_seconds = 120.0;  // the silence allowed; greater than zero
  RunLimits limits;
};

// Never fails: every problem is an error result ("Error: {}" when the child
// cannot start, "Command cancelled", "Command timed out after {}s", a
// refusal of the target).
types::ToolResult execute_run_process_once(const RunProcessRequest& request,
                                           const vorandel_platform::CancellationToken& cancel,
                                           const types::ToolUpdate* on_update);

// For logs: the PATH's length and first four entries, and the values of
// VIRTUAL_ENV, UV_CACHE_DIR, UV_DEFAULT_INDEX and VORANDEL_PYTHON_RUNTIME_ROOT,
// joined with "; "; no other value ever appears. "keys-only" when none of
// those is set.
std::string summarize_environment(const EnvPairs& env);

// For logs: the first line of the trimmed stderr, else "process exited with
// code {}" (-1 without a code).
std::string process_error_message(std::optional<int> exit_code, std::string_view stderr_text);

}  // namespace vorandel_tools::run_process
