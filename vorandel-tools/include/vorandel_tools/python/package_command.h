#pragma once

// A uv package command run against the index its policy chose, falling back to
// the next index when an install fails for a network-type reason:
//
//   auto result = run_python_package_command(call, kind, [&](const EnvPairs& env) {
//     return run_once(program, args, env);     // the runner's single run
//   }, token);
//
// Each attempt gets the caller's env followed by UV_DEFAULT_INDEX, so that the
// chosen index wins over one the caller set, and its outcome is recorded in the
// health and policy files. Project operations run once against the canonical
// index; installs walk the selected index and its fall-backs until one
// succeeds, a failure of another kind occurs, or the list ends.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_tools/python/environment.h"
#include "vorandel_tools/python/package_policy.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::python_runtime {

inline constexpr std::string_view kEnvUvDefaultIndex = "UV_DEFAULT_INDEX";
inline constexpr std::string_view kUnknownSourceId = "unknown";

struct PackageCommandCall {
  std::string program;            // as the call named it, for the log
  std::vector<std::string> args;  // the prepared arguments
  std::filesystem::path cwd;
  std::optional<std::filesystem::path> workspace;
  EnvPairs env;  // the caller's pairs
};

// One run of the prepared command with this environment.
using RunPackageAttempt = std::function<types::ToolResult(const EnvPairs& env)>;

// Without a policy (or when the resolution was stopped) the command runs once
// with the caller's env and nothing is recorded. The last attempt's result is
// returned unchanged.
types::ToolResult run_python_package_command(
    const PackageCommandCall& call, PythonPackageCommandKind kind, const RunPackageAttempt& run,
    const vorandel_platform::CancellationToken& cancel,
    const std::vector<PackageIndexCandidate>& candidates = default_public_index_candidates());

// The texts of a result's text items joined by line feeds.
std::string result_text(const types::ToolResult& result);

}  // namespace vorandel_tools::python_runtime
