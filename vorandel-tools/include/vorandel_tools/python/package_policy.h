#pragma once

// Which package index a uv package command uses, and what it learns from each
// command's outcome.
//
//   auto kind = classify_python_package_process("uv", {"pip", "install", "rich"});  // Install
//   auto policy = resolve_python_package_policy_sync(cwd, workspace, *kind, token);
//   // run with UV_DEFAULT_INDEX = policy->selected_index_url, then the fall-backs
//   record_python_package_command_result(cwd, workspace, *kind, id, url, ok, failure_class);
//
// Installs follow health: the selected index stays while it has fewer than two
// counted failures in a row and is chosen again from the ranking otherwise.
// Project operations (uv add, remove, sync, lock) always use the directory's
// canonical index, fixed by its first project operation. What was chosen and
// what worked is kept per directory in ".vorandel/pypi-index-policy.json" (the
// workspace with an environment, else the session scratch directory) and in the
// per-user health file. Every index comes from the candidates, matched by id.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"
#include "vorandel_tools/python/index_health.h"

namespace vorandel_tools::python_runtime {

enum class PythonPackageCommandKind : std::uint8_t {
  Install = 0,      // uv pip install
  Lock = 1,         // uv add, uv remove, uv sync, uv lock
  RuntimeExec = 2,  // uv run, uv venv
};

std::string_view package_command_kind_name(PythonPackageCommandKind kind);

struct PythonPackageCommandPolicy {
  std::vector<PackageIndexCandidate> fallbacks;  // best first; only installs have them
  std::optional<std::string> selected_source_id;
  std::optional<std::string> selected_index_url;
  PythonPackageCommandKind kind = PythonPackageCommandKind::Install;

  friend bool operator==(const PythonPackageCommandPolicy&,
                         const PythonPackageCommandPolicy&) = default;
};

inline constexpr std::uint32_t kPolicyStateVersion = 1;
inline constexpr std::string_view kReasonInitializedCanonical = "initialized-canonical";
inline constexpr std::string_view kReasonAutoInstall = "auto-install";
inline constexpr std::string_view kReasonSuccessfulInstall = "successful-install";

struct WorkspaceIndexPolicyState {
  std::uint32_t version = 0;
  std::optional<std::string> canonical_source_id;
  std::optional<std::string> canonical_index_url;
  std::optional<std::string> selected_source_id;
  std::optional<std::string> selected_index_url;
  std::optional<std::string> selection_reason;
  std::optional<std::string> last_lock_source_id;
  std::optional<std::string> last_install_source_id;
  std::optional<std::uint64_t> last_success_at;
  std::optional<std::uint64_t> last_failure_at;
  std::optional<std::string> last_failure_class;

  friend bool operator==(const WorkspaceIndexPolicyState&,
                         const WorkspaceIndexPolicyState&) = default;
};

// The kind of a direct command: the program must be exactly "uv" (trimmed).
std::optional<PythonPackageCommandKind> classify_python_package_process(
    std::string_view program, const std::vector<std::string>& args);

// The directory whose policy file a command uses: the workspace when it has an
// environment, else the session scratch directory holding `cwd`.
std::optional<std::filesystem::path> package_policy_dir(
    const std::filesystem::path& cwd, const std::optional<std::filesystem::path>& workspace);

// "<dir>/.vorandel/pypi-index-policy.json".
std::filesystem::path workspace_index_policy_path(const std::filesystem::path& dir);

std::optional<WorkspaceIndexPolicyState> read_workspace_index_policy(
    const std::filesystem::path& path);
vorandel_platform::Status write_json_file(const std::filesystem::path& path,
                                          const WorkspaceIndexPolicyState& state);

// Install and Lock only; updates `policy` in place. None when nothing ranks.
std::optional<PythonPackageCommandPolicy> resolve_python_package_policy_from_state(
    PythonPackageCommandKind kind, const GlobalIndexHealthState& health,
    WorkspaceIndexPolicyState& policy, const std::vector<PackageIndexCandidate>& candidates);

// Blocks on the files and, once a day, on probing the indexes (all at once). A
// RuntimeExec command gets an empty policy without any file or network; a
// cancelled probe gives none and writes nothing. `candidates` are the built-in
// ones; tests name their own.
std::optional<PythonPackageCommandPolicy> resolve_python_package_policy_sync(
    const std::filesystem::path& cwd, const std::optional<std::filesystem::path>& workspace,
    PythonPackageCommandKind kind, const vorandel_platform::CancellationToken& cancel,
    const std::vector<PackageIndexCandidate>& candidates = default_public_index_candidates());

// None for a command that is not a package command.
std::optional<PythonPackageCommandPolicy> resolve_python_package_process_policy(
    const std::filesystem::path& cwd, const std::optional<std::filesystem::path>& workspace,
    std::string_view program, const std::vector<std::string>& args,
    const vorandel_platform::CancellationToken& cancel);

// "semantic", "tls", "timeout", "dns" or "server" from a failed uv command's
// output, in that order of precedence; none when nothing matches.
std::optional<std::string> classify_uv_failure(std::string_view output);

// Whether a failure of this class counts against an index.
bool is_counted_failure_class(std::string_view failure_class);

// Records one attempt in the health file and the directory's policy file.
void record_python_package_command_result(
    const std::filesystem::path& cwd, const std::optional<std::filesystem::path>& workspace,
    PythonPackageCommandKind kind, const std::string& source_id, const std::string& index_url,
    bool succeeded, const std::optional<std::string>& failure_class,
    const std::vector<PackageIndexCandidate>& candidates = default_public_index_candidates());

}  // namespace vorandel_tools::python_runtime
