/*
 * Runs one uv command as a child process and turns the way it ended into a RuntimeStatus.
 * Cancellation and timeout keep their own errors, while other bad endings become one message with
 * the command line and the best available detail.
 */
#include "vorandel_tools/python/uv_command.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vorandel_platform/process.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/python/environment.h"

namespace vorandel_tools::python_runtime {
namespace {

using vorandel_platform::Failure;
using vorandel_platform::ProcessEnd;

// uv's messages are short; a runaway output is not kept whole.
constexpr std::size_t kOutputLimit = 256 * 1024;

std::string exit_status_text(const vorandel_platform::ProcessResult& run) {
  if (run.end == ProcessEnd::Signaled && run.term_signal) {
    return fmt::format("signal: {}", *run.term_signal);
  }
  // Shows -1 when the process left no exit code.
  return fmt::format("exit status: {}", run.exit_code.value_or(-1));
}

std::string failure_detail(const vorandel_platform::ProcessResult& run) {
  // stderr comes first because it usually holds the reason; stdout is used only if stderr is
  // blank, and the exit status only if both are.
  for (const std::string* stream : {&run.stderr_data, &run.stdout_data}) {
    std::string text = vorandel_platform::utf8_lossy(*stream);
    std::string_view trimmed = vorandel_platform::trim(text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return fmt::format("process exited with status {}", exit_status_text(run));
}

}  // namespace

RuntimeStatus run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const std::filesystem::path& cache_dir,
                          const vorandel_platform::CancellationToken& cancel,
                          std::optional<Deadline> deadline,
                          const std::vector<std::pair<std::string, std::string>>& extra_env) {
  vorandel_platform::ProcessSpec spec;
  spec.argv.push_back(program);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.cwd = cwd.string();
  // Points uv at the caller's cache directory, which the set-up places under its control per host
  // directory.
  spec.env.emplace_back(kEnvUvCacheDir, cache_dir.string());
  spec.env.insert(spec.env.end(), extra_env.begin(), extra_env.end());
  spec.deadline = deadline;
  spec.stdout_limit = kOutputLimit;
  spec.stderr_limit = kOutputLimit;

  auto run = vorandel_platform::run_child_process(spec, cancel);
  // No result means the run itself could not be carried out; a child that ran and failed is
  // handled by the switch below.
  if (!run)
    return Failure{runtime_failure(fmt::format("failed to execute {}: {}", program, run.error()))};
  switch (run->end) {
    case ProcessEnd::Cancelled:
      return Failure{runtime_cancelled()};
    case ProcessEnd::TimedOut:
      return Failure{runtime_timed_out()};
    case ProcessEnd::Exited:
      // Only exit code 0 is success. Other codes, and death by a signal, leave the switch for the
      // shared message below.
      if (run->exit_code == 0) return {};
      break;
    case ProcessEnd::Signaled:
      break;
  }
  return Failure{runtime_failure(
      fmt::format("{} {} failed: {}", program, fmt::join(args, " "), failure_detail(*run)))};
}

}  // namespace vorandel_tools::python_runtime
