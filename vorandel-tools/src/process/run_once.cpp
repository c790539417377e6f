#include "vorandel_tools/process/run_once.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "process/log_target.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/process/log_text.h"
#include "vorandel_tools/process/output.h"
#include "vorandel_tools/process/python_detection.h"

namespace vorandel_tools::run_process {
namespace {

using Clock = vorandel_platform::ProcessSpec::Clock;
using vorandel_platform::LogField;
using vorandel_platform::ProcessEnd;

constexpr auto kLiveUpdateInterval = std::chrono::milliseconds(100);
// How long output pipes that a descendant keeps open are still read after the
// child has exited (never longer than the timeout).
constexpr auto kExitDrainTimeout = std::chrono::seconds(2);
constexpr std::size_t kPathHeadEntries = 4;
constexpr std::string_view kShownEnvironmentValues[] = {
    "VIRTUAL_ENV", "UV_CACHE_DIR", "UV_DEFAULT_INDEX", "VORANDEL_PYTHON_RUNTIME_ROOT"};

std::string elapsed_ms(Clock::time_point start) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The program's own name, without arguments a packed program may carry: what
// info-level logs say about a command.
std::string logged_program(std::string_view program) {
  std::string_view word = vorandel_platform::trim(program);
  for (std::size_t at = 0; at < word.size();) {
    const std::size_t begin = at;
    if (vorandel_platform::is_white_space(vorandel_platform::next_char(word, at))) {
      word = word.substr(0, begin);
      break;
    }
  }
  const std::size_t separator = word.find_last_of("/\\");
  if (separator != std::string_view::npos && separator + 1 < word.size()) {
    word.remove_prefix(separator + 1);
  }
  return redact_for_log(word);
}

std::string optional_text(const std::optional<long long>& value) {
  return value ? std::to_string(*value) : "none";
}

std::string seconds_text(double seconds) { return fmt::format("{}", seconds); }

// Where the run is while the child runs: its output, when each stream first
// spoke, and when the caller last heard of it.
struct LiveState {
  OutputTail out;
  OutputTail err;
  std::optional<long long> first_out_ms;
  std::optional<long long> first_err_ms;
  Clock::time_point last_update;
};

}  // namespace

types::ToolResult execute_run_process_once(const RunProcessRequest& request,
                                           const vorandel_platform::CancellationToken& cancel,
                                           const types::ToolUpdate* on_update) {
  const auto start = Clock::now();
  const ProcessTargetRequest& command = request.command;
  // A timeout beyond the wall-clock cap cannot matter; clamping it also keeps
  // any finite number representable.
  const double cap_seconds = static_cast<double>(request.limits.max_run_time.count());
  const double allowed_seconds = std::min(request.timeout_seconds, cap_seconds);
  const auto idle = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(allowed_seconds));

  // Preparing a Python environment is silence too: it gets the same time.
  auto target = resolve_process_target(command, cancel, start + idle);
  if (!target) {
    if (cancel.is_cancelled()) return types::ToolResult::error(std::string(kCommandCancelled));
    if (Clock::now() >= start + idle) {
      return types::ToolResult::error(
          fmt::format(fmt::runtime(kCommandTimedOut), seconds_text(allowed_seconds)));
    }
    return types::ToolResult::error(target.error());
  }
  if (auto refusal = validate_python_process_target(target->program, command.cwd)) {
    return types::ToolResult::error(*refusal);
  }
  const std::string program = logged_program(target->program);
  const std::string timeout_text = seconds_text(request.timeout_seconds);
  std::vector<std::string> environment_keys;
  for (const auto& [name, value] : target->env) environment_keys.push_back(name);
  vorandel_platform::log_info(kLogTarget, "run_process command spawn start",
                              {{"phase", "spawn_start"},
                               {"program", program},
                               {"cwd", vorandel_platform::utf8_lossy(command.cwd.native())},
                               {"timeout_secs", timeout_text},
                               {"environment_keys", fmt::format("{}", environment_keys)},
                               {"environment_summary", summarize_environment(target->env)}});
  if (vorandel_platform::log_enabled(vorandel_platform::LogLevel::Debug, kLogTarget)) {
    vorandel_platform::log_debug(
        kLogTarget, "run_process command line",
        {{"command",
          redact_for_log(fmt::format("{} {}", target->program, fmt::join(target->args, " ")))}});
  }

  LiveState live;
  auto send_update = [&] {
    (*on_update)(live_output(live.out, live.err));
    live.last_update = Clock::now();
  };
  auto take = [&](OutputTail& tail, std::optional<long long>& first, std::string_view chunk) {
    if (!first) {
      first = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    tail.append(chunk);
    if (on_update != nullptr && Clock::now() - live.last_update > kLiveUpdateInterval) {
      send_update();
    }
  };

  vorandel_platform::ProcessSpec spec;
  spec.argv.push_back(target->program);
  spec.argv.insert(spec.argv.end(), target->args.begin(), target->args.end());
  spec.cwd = command.cwd.string();
  spec.env = target->env;
  spec.idle_timeout = idle;
  spec.deadline = start + request.limits.max_run_time;
  spec.terminate_grace = request.limits.terminate_grace;
  spec.exit_drain_timeout = std::min<Clock::duration>(idle, kExitDrainTimeout);
  spec.stdout_limit = 0;  // the tails keep what the result can show
  spec.stderr_limit = 0;
  spec.on_start = [&](int pid) {
    vorandel_platform::log_info(kLogTarget, "run_process command spawn done",
                                {{"phase", "spawn_done"},
                                 {"program", program},
                                 {"pid", std::to_string(pid)},
                                 {"elapsed_ms", elapsed_ms(start)}});
    live.last_update = Clock::now();
  };
  spec.on_stdout = [&](std::string_view chunk) { take(live.out, live.first_out_ms, chunk); };
  spec.on_stderr = [&](std::string_view chunk) { take(live.err, live.first_err_ms, chunk); };

  auto run = vorandel_platform::run_child_process(spec, cancel);
  if (!run) {
    vorandel_platform::log_warn(kLogTarget, "run_process command failed to start",
                                {{"phase", "spawn_error"},
                                 {"program", program},
                                 {"elapsed_ms", elapsed_ms(start)},
                                 {"error", run.error()}});
    return types::ToolResult::error(fmt::format("Error: {}", run.error()));
  }
  if (on_update != nullptr) send_update();
  const std::string pid = std::to_string(run->pid);

  if (run->end == ProcessEnd::TimedOut || run->end == ProcessEnd::Cancelled) {
    const bool cancelled = run->end == ProcessEnd::Cancelled;
    vorandel_platform::log_warn(kLogTarget, "run_process command interrupted",
                                {{"phase", cancelled ? "cancelled" : "timeout"},
                                 {"program", program},
                                 {"pid", pid},
                                 {"elapsed_ms", elapsed_ms(start)},
                                 {"timeout_secs", timeout_text}});
    vorandel_platform::log_warn(kLogTarget, "run_process command interrupt cleanup done",
                                {{"phase", "interrupt_cleanup_done"},
                                 {"program", program},
                                 {"pid", pid},
                                 {"elapsed_ms", elapsed_ms(start)}});
    if (cancelled) return types::ToolResult::error(std::string(kCommandCancelled));
    const double limit = run->deadline_reached ? cap_seconds : request.timeout_seconds;
    return types::ToolResult::error(
        fmt::format(fmt::runtime(kCommandTimedOut), seconds_text(limit)));
  }

  const std::optional<int> exit_code =
      run->end == ProcessEnd::Exited ? run->exit_code : std::optional<int>();
  const bool success = exit_code == 0;
  const std::string status = exit_code ? std::to_string(*exit_code) : "none";
  vorandel_platform::log_info(kLogTarget, "run_process command wait done",
                              {{"phase", "wait_done"},
                               {"program", program},
                               {"pid", pid},
                               {"elapsed_ms", elapsed_ms(start)},
                               {"status", status},
                               {"stdout_len", std::to_string(live.out.total_bytes())},
                               {"stderr_len", std::to_string(live.err.total_bytes())},
                               {"first_stdout_ms", optional_text(live.first_out_ms)},
                               {"first_stderr_ms", optional_text(live.first_err_ms)}});
  if (!success) {
    vorandel_platform::log_warn(
        kLogTarget, "run_process command exited with error",
        {{"phase", "process_error"},
         {"program", program},
         {"pid", pid},
         {"elapsed_ms", elapsed_ms(start)},
         {"status", status},
         {"message", redact_for_log(process_error_message(
                         exit_code, vorandel_platform::utf8_lossy(live.err.head())))}});
  }
  return finalize_output(live.out, live.err, exit_code, success);
}

std::string summarize_environment(const EnvPairs& env) {
  std::vector<std::string> pieces;
  for (const auto& [name, value] : env) {
    if (name == "PATH") {
      std::vector<std::string> head;
      std::size_t begin = 0;
      while (head.size() < kPathHeadEntries && !value.empty()) {
        const std::size_t end = value.find(':', begin);
        head.push_back(vorandel_platform::debug_quoted(value.substr(begin, end - begin)));
        if (end == std::string::npos) break;
        begin = end + 1;
      }
      pieces.push_back(fmt::format("PATH(len={}, head=[{}])", value.size(), fmt::join(head, ", ")));
    } else if (std::find(std::begin(kShownEnvironmentValues), std::end(kShownEnvironmentValues),
                         name) != std::end(kShownEnvironmentValues)) {
      pieces.push_back(fmt::format("{}={}", name, redact_for_log(value)));
    }
  }
  if (pieces.empty()) return "keys-only";
  return fmt::format("{}", fmt::join(pieces, "; "));
}

std::string process_error_message(std::optional<int> exit_code, std::string_view stderr_text) {
  const std::string_view trimmed = vorandel_platform::trim(stderr_text);
  if (trimmed.empty()) return fmt::format("process exited with code {}", exit_code.value_or(-1));
  std::string_view line = trimmed.substr(0, trimmed.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

}  // namespace vorandel_tools::run_process
