/*
 * Carries a process request from its first checks to its result. A terminal request is only
 * checked for one non-blank argument and then run; any other has its program and arguments
 * normalised and written back into the request before it runs, either directly or through the
 * Python package runner. Requests that fail these checks come back as error results before
 * anything is started.
 */
#include "vorandel_tools/process/execute.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "process/log_target.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/process/direct_command.h"
#include "vorandel_tools/process/log_text.h"
#include "vorandel_tools/process/output.h"
#include "vorandel_tools/process/rewrites.h"
#include "vorandel_tools/python/package_command.h"

namespace vorandel_tools::run_process {
namespace {

constexpr std::string_view kTerminalProgram = "terminal";

std::optional<std::string_view> check_terminal_args(const std::vector<std::string>& args) {
  // The count is checked first, so that args[0] below exists.
  if (args.size() != 1) return kTerminalCommandRequired;
  if (vorandel_platform::trim(args[0]).empty()) return kTerminalEmptyCommand;
  return std::nullopt;
}

void log_stripped_program(const DirectCommand& after, std::string_view dropped) {
  vorandel_platform::log_warn(kLogTarget, "run_process stripped duplicated executable from args",
                              {{"program", redact_for_log(after.program)}});
  // The warning above names only the program; the arguments are joined and logged, redacted, only
  // when debug logging is on, which also spares that work otherwise.
  if (vorandel_platform::log_enabled(vorandel_platform::LogLevel::Debug, kLogTarget)) {
    const std::string normalized_args = fmt::format("{}", fmt::join(after.args, " "));
    vorandel_platform::log_debug(
        kLogTarget, "run_process stripped duplicated executable from args",
        {{"original_args", redact_for_log(fmt::format("{} {}", dropped, normalized_args))},
         {"normalized_args", redact_for_log(normalized_args)}});
  }
}

// A uv package command runs against the index its policy chose, and on the
// next one when that fails for a network reason; anything else runs once.
types::ToolResult run_prepared_command(const RunProcessRequest& request,
                                       const std::string& called_program,
                                       const vorandel_platform::CancellationToken& cancel,
                                       const types::ToolUpdate* on_update) {
  const ProcessTargetRequest& command = request.command;
  // The program must be set by now, as it is dereferenced here; execute_run_process fills it in
  // before calling.
  const auto kind = python_runtime::classify_python_package_process(*command.program, command.args);
  if (!kind) return execute_run_process_once(request, cancel, on_update);
  const python_runtime::PackageCommandCall call{called_program, command.args, command.cwd,
                                                command.workspace, command.env};
  return python_runtime::run_python_package_command(
      call, *kind,
      [&](const EnvPairs& env) {
        // Each attempt gets its own copy of the request with the environment the runner hands it,
        // so one attempt's environment never carries over into another.
        RunProcessRequest attempt = request;
        attempt.command.env = env;
        return execute_run_process_once(attempt, cancel, on_update);
      },
      cancel);
}

}  // namespace

types::ToolResult execute_run_process(RunProcessRequest request,
                                      const vorandel_platform::CancellationToken& cancel,
                                      const types::ToolUpdate* on_update) {
  ProcessTargetRequest& command = request.command;
  if (command.terminal) {
    if (auto refusal = check_terminal_args(command.args)) {
      return types::ToolResult::error(std::string(*refusal));
    }
    // Replaces any program the request came with, so the run sees this fixed name and the one
    // argument.
    command.program = std::string(kTerminalProgram);
    return execute_run_process_once(request, cancel, on_update);
  }

  // Taken before normalising, since command.program is overwritten further down; the package
  // runner is given this redacted form of what the caller asked for, empty when no program was
  // named.
  const std::string called_program = redact_for_log(command.program.value_or(""));
  auto normalized = normalize_direct_command(command.program, command.args, detected_bun);
  if (!normalized) return types::ToolResult::error(normalized.error());
  DirectCommand& direct = normalized->command;
  // Has to come before the moves below, which empty the program and arguments that it logs.
  if (normalized->dropped_program) log_stripped_program(direct, *normalized->dropped_program);

  command.program = std::move(direct.program);
  command.args = std::move(direct.args);
  auto result = run_prepared_command(request, called_program, cancel, on_update);
  // The note is a separate member from the moved command, so it can still be read here; it is put
  // before the result whether the run succeeded or failed.
  if (normalized->note) result = prepend_run_process_note(std::move(result), *normalized->note);
  return result;
}

}  // namespace vorandel_tools::run_process
