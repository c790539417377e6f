#include "vorandel_tools/process/execute.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "process/log_target.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/process/direct_command.h"
#include "vorandel_tools/process/log_text.h"
#include "vorandel_tools/process/output.h"
#include "vorandel_tools/process/program_lookup.h"
#include "vorandel_tools/process/rewrites.h"
#include "vorandel_tools/process/runtime_detection.h"
#include "vorandel_tools/python/package_command.h"

namespace vorandel_tools::run_process {
namespace {

constexpr std::string_view kTerminalProgram = "terminal";

std::optional<std::string> detected_bun() {
  const auto runtimes = runtime_detection::DetectedRuntimes::detect(infer_bin_dir());
  if (const auto& bun = runtimes.preferred_bun()) return bun->path;
  return std::nullopt;
}

std::optional<std::string_view> check_terminal_args(const std::vector<std::string>& args) {
  if (args.size() != 1) return kTerminalCommandRequired;
  if (vorandel_platform::trim(args[0]).empty()) return kTerminalEmptyCommand;
  return std::nullopt;
}

void log_stripped_program(const DirectCommand& before, const std::vector<std::string>& after) {
  vorandel_platform::log_warn(kLogTarget, "run_process stripped duplicated executable from args",
                              {{"program", redact_for_log(before.program)}});
  if (vorandel_platform::log_enabled(vorandel_platform::LogLevel::Debug, kLogTarget)) {
    vorandel_platform::log_debug(
        kLogTarget, "run_process stripped duplicated executable from args",
        {{"original_args", redact_for_log(fmt::format("{}", fmt::join(before.args, " ")))},
         {"normalized_args", redact_for_log(fmt::format("{}", fmt::join(after, " ")))}});
  }
}

// A uv package command runs against the index its policy chose, and on the
// next one when that fails for a network reason; anything else runs once.
types::ToolResult run_prepared_command(const RunProcessRequest& request,
                                       const std::string& called_program,
                                       const vorandel_platform::CancellationToken& cancel,
                                       const types::ToolUpdate* on_update) {
  const ProcessTargetRequest& command = request.command;
  const auto kind = python_runtime::classify_python_package_process(*command.program, command.args);
  if (!kind) return execute_run_process_once(request, cancel, on_update);
  const python_runtime::PackageCommandCall call{called_program, command.args, command.cwd,
                                                command.workspace, command.env};
  return python_runtime::run_python_package_command(
      call, *kind,
      [&](const EnvPairs& env) {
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
    command.program = std::string(kTerminalProgram);
    return execute_run_process_once(request, cancel, on_update);
  }

  const std::string called_program = redact_for_log(command.program.value_or(""));
  auto inferred = infer_direct_program_and_args(command.program, command.args);
  if (!inferred) return types::ToolResult::error(inferred.error());
  DirectCommand direct = std::move(*inferred);
  std::optional<std::string> note;
  if (auto bun = rewrite_direct_command_to_bun(direct.program, direct.args, detected_bun)) {
    direct = {std::move(bun->program), std::move(bun->args)};
    note = std::move(bun->note);
  }
  direct = rewrite_direct_uv_run_python_command(rewrite_direct_pip_like_command(std::move(direct)));
  auto args = normalized_run_process_args(direct.program, direct.args);
  if (args != direct.args) log_stripped_program(direct, args);

  command.program = std::move(direct.program);
  command.args = std::move(args);
  auto result = run_prepared_command(request, called_program, cancel, on_update);
  if (note) result = prepend_run_process_note(std::move(result), *note);
  return result;
}

}  // namespace vorandel_tools::run_process
