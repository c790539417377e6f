/*
 * Runs one Python package command against the package indexes that the policy chooses. The policy
 * becomes an ordered list of attempts, and for each one the caller's run function is started with
 * that index in its environment. Every outcome of such an attempt is recorded, which shapes the
 * policy of later commands. Install commands may move on to the next index after certain failures,
 * while other kinds get a single attempt.
 */
#include "vorandel_tools/python/package_command.h"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/process/log_text.h"

namespace vorandel_tools::python_runtime {
namespace {

constexpr std::string_view kLogTarget = "vorandel_tools::python_runtime";
// Failures that another index might not share. A "semantic" failure is absent, since a bad
// requirement or argument would most likely fail there too.
constexpr std::string_view kFallbackClasses[] = {"dns", "tls", "server", "network", "timeout"};

struct Attempt {
  std::string source_id;
  std::string index_url;
};

// The selected index comes first, then the fallbacks in policy order. A policy with neither, such
// as the one for RuntimeExec, gives an empty list.
std::vector<Attempt> attempts_of(const PythonPackageCommandPolicy& policy) {
  std::vector<Attempt> attempts;
  if (policy.selected_index_url) {
    attempts.push_back({policy.selected_source_id.value_or(std::string(kUnknownSourceId)),
                        *policy.selected_index_url});
  }
  for (const auto& fallback : policy.fallbacks) {
    attempts.push_back({fallback.id, fallback.index_url});
  }
  return attempts;
}

bool moves_to_next_index(const std::optional<std::string>& failure_class) {
  if (!failure_class) return false;
  for (std::string_view moving : kFallbackClasses) {
    if (*failure_class == moving) return true;
  }
  return false;
}

std::vector<vorandel_platform::LogField> attempt_fields(const PackageCommandCall& call,
                                                        PythonPackageCommandKind kind,
                                                        const Attempt& attempt, std::size_t number,
                                                        std::size_t max_attempts) {
  // The arguments and the directory may carry credentials or private names:
  // they are logged at debug level only, redacted.
  return {
      {"program", call.program},           {"kind", std::string(package_command_kind_name(kind))},
      {"source_id", attempt.source_id},    {"index_url", attempt.index_url},
      {"attempt", std::to_string(number)}, {"max_attempts", std::to_string(max_attempts)}};
}

}  // namespace

std::string result_text(const types::ToolResult& result) {
  std::string text;
  bool first = true;
  for (const auto& item : result.content) {
    const auto* part = std::get_if<types::TextContent>(&item);
    if (!part) continue;
    // The flag, not text.empty(), decides about the separator, so an empty first part still
    // counts: "" and "x" give "\nx".
    if (!first) text += '\n';
    text += part->text;
    first = false;
  }
  return text;
}

types::ToolResult run_python_package_command(const PackageCommandCall& call,
                                             PythonPackageCommandKind kind,
                                             const RunPackageAttempt& run,
                                             const vorandel_platform::CancellationToken& cancel,
                                             const std::vector<PackageIndexCandidate>& candidates) {
  auto policy =
      resolve_python_package_policy_sync(call.cwd, call.workspace, kind, cancel, candidates);
  const std::vector<Attempt> attempts = policy ? attempts_of(*policy) : std::vector<Attempt>{};
  // Without a policy or an index, the command runs once with the caller's environment unchanged,
  // and nothing is recorded.
  if (attempts.empty()) return run(call.env);
  const std::size_t max_attempts = kind == PythonPackageCommandKind::Install ? attempts.size() : 1;

  // Needs no end condition: a retry requires number < max_attempts, so i stays inside attempts.
  // Say three indexes are listed for an install: a time-out on the first moves to the second, and
  // "no solution found" there returns that result without trying the third.
  for (std::size_t i = 0;; ++i) {
    const Attempt& attempt = attempts[i];
    const std::size_t number = i + 1;
    auto fields = attempt_fields(call, kind, attempt, number, max_attempts);
    vorandel_platform::log_info(kLogTarget, "python-package:index-selected", fields);
    if (vorandel_platform::log_enabled(vorandel_platform::LogLevel::Debug, kLogTarget)) {
      vorandel_platform::log_debug(
          kLogTarget, "python-package:command",
          {{"args", run_process::redact_for_log(fmt::format("{}", fmt::join(call.args, " ")))},
           {"cwd", run_process::redact_for_log(vorandel_platform::utf8_lossy(call.cwd.native()))}});
    }
    // Copied afresh for each attempt, so that the index of an earlier attempt does not stay in the
    // list.
    EnvPairs env = call.env;
    env.emplace_back(kEnvUvDefaultIndex, attempt.index_url);
    types::ToolResult result = run(env);
    if (!result.is_error) {
      record_python_package_command_result(call.cwd, call.workspace, kind, attempt.source_id,
                                           attempt.index_url, true, std::nullopt, candidates);
      return result;
    }
    const auto failure_class = classify_uv_failure(result_text(result));
    fields.push_back({"failure_class", failure_class.value_or("none")});
    vorandel_platform::log_warn(kLogTarget, "python-package:index-result", fields);
    // Recorded before the retry decision, so a failed index is counted even when a later one
    // succeeds.
    record_python_package_command_result(call.cwd, call.workspace, kind, attempt.source_id,
                                         attempt.index_url, false, failure_class, candidates);
    const bool retry = kind == PythonPackageCommandKind::Install && number < max_attempts &&
                       moves_to_next_index(failure_class);
    if (!retry) return result;
  }
}

}  // namespace vorandel_tools::python_runtime
