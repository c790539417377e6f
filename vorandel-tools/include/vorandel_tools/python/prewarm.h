#pragma once

// Preparing a runtime host directory's environment in the background, so that
// the first Python run does not wait for uv. One entry per host directory in a
// process-wide registry: a status, a generation that grows with every new
// preparation and every abandon, and the outcomes of recent generations.
//
//   auto snapshot = start_python_runtime_prewarm_with_runtime_cwd(target, scope, toolchain);
//   // returns at once; status "preparing", then "ready" or "failed"
//   abandon_python_runtime_prewarm_with_runtime_cwd(target, scope);
//   // the running preparation's outcome is dropped
//
// Every preparation runs on a thread of its own and never holds a lock while uv
// runs. Context resolution waits on an entry while it is preparing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "vorandel_platform/result.h"
#include "vorandel_tools/python/context.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/toolchain.h"

namespace vorandel_tools::python_runtime {

inline constexpr std::string_view kNoIsolatedPython =
    "unable to resolve an isolated Python environment; execution was blocked to avoid falling "
    "back to a system Python";

// The directories a caller knows; which of them hosts the runtime is decided
// by the scope or the automatic order.
struct PythonRuntimeTarget {
  std::filesystem::path cwd;
  std::optional<std::filesystem::path> workspace;
  std::optional<std::filesystem::path> runtime_cwd;
};

enum class PythonRuntimePrewarmStatus : std::uint8_t {
  Idle = 0,
  Preparing = 1,
  Ready = 2,
  Failed = 3,
  Abandoned = 4,
};

std::string_view prewarm_status_name(PythonRuntimePrewarmStatus status);

// A prepared context, or the set-up's error text.
using PrewarmOutcome = std::variant<ResolvedPythonExecutionContext, std::string>;

inline constexpr std::size_t kKeptCompletedResults = 8;

struct PythonRuntimePrewarmState {
  std::optional<std::uint64_t> completed_generation;
  std::optional<PrewarmOutcome> result;                       // of the current generation
  std::optional<PrewarmOutcome> completed_result;             // of completed_generation
  std::map<std::uint64_t, PrewarmOutcome> completed_results;  // the newest few
  std::uint64_t generation = 0;
  bool has_workspace_binding = false;
  PythonRuntimePrewarmStatus status = PythonRuntimePrewarmStatus::Idle;
};

struct PythonRuntimePrewarmSnapshot {
  std::string runtime_host_dir;
  std::uint64_t generation = 0;
  PythonRuntimePrewarmStatus status = PythonRuntimePrewarmStatus::Idle;
  bool has_workspace_binding = false;
  std::optional<std::string> command;     // the interpreter of a prepared context
  std::optional<std::string> reason;      // and its reason
  std::optional<std::string> last_error;  // the set-up's error

  friend bool operator==(const PythonRuntimePrewarmSnapshot&,
                         const PythonRuntimePrewarmSnapshot&) = default;
};

// {"command", "generation", "has_workspace_binding", "last_error", "reason",
//  "runtime_host_dir", "status"}, absent values as null.
nlohmann::json to_json(const PythonRuntimePrewarmSnapshot& snapshot);

PythonRuntimePrewarmSnapshot prewarm_snapshot(const std::filesystem::path& host,
                                              const PythonRuntimePrewarmState& state);
// Keeps the newest kKeptCompletedResults entries of completed_results.
void prune_prewarm_completed_results(PythonRuntimePrewarmState& state);

// Starts preparing unless a preparation is running or a still valid context is
// there; returns at once. Fails with kNoIsolatedPython without a host directory
// and with the no-base-Python text without a base interpreter. Scope Auto with
// a workspace counts as Workspace here.
vorandel_platform::Result<PythonRuntimePrewarmSnapshot>
start_python_runtime_prewarm_with_runtime_cwd(const PythonRuntimeTarget& target,
                                              PythonRuntimeScope scope,
                                              const PythonToolchain& toolchain);

// Marks the host directory's prewarm abandoned (creating its entry if need be)
// and wakes everyone waiting on it. A running preparation is not interrupted;
// its outcome is dropped when it ends.
void abandon_python_runtime_prewarm_with_runtime_cwd(const PythonRuntimeTarget& target,
                                                     PythonRuntimeScope scope);

// None when no host directory resolves or it has no entry; creates nothing.
std::optional<PythonRuntimePrewarmSnapshot> get_python_runtime_prewarm_snapshot_with_runtime_cwd(
    const PythonRuntimeTarget& target, PythonRuntimeScope scope);

}  // namespace vorandel_tools::python_runtime
