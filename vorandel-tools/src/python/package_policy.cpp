/*
 * Chooses the package index for a uv command and remembers how the indexes have behaved. Two
 * stored states feed the choice: a global health record per index, and a policy per workspace or
 * session directory. resolve_python_package_policy_sync loads both, probes the indexes when the
 * health data is stale, picks an index and saves the updated policy. After the command has run,
 * record_python_package_command_result loads both states again and writes the outcome back, and so
 * steers the next choice. Saving is best effort, so a failed write does not stop the command.
 */
#include "vorandel_tools/python/package_policy.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/python/index_probe.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/state_file.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
namespace vp = vorandel_platform;
using Kind = PythonPackageCommandKind;
using nlohmann::ordered_json;

constexpr std::string_view kPolicyFileName = "pypi-index-policy.json";
// An index that an install has selected is kept after one counted failure and given up after the
// second in a row.
constexpr std::uint32_t kReselectAfterFailures = 2;

// The texts must be lower case, because classify_uv_failure lowers the output before it searches
// for them. One matching text is enough for the class.
struct FailurePattern {
  std::string_view failure_class;
  std::initializer_list<std::string_view> texts;
};

// Tried in order: a resolver conflict that mentions a time-out is still semantic.
const FailurePattern kUvFailurePatterns[] = {
    {"semantic",
     {"no solution found", "unsatisfiable", "requires-python", "package not found",
      "distribution not found", "unexpected argument", "unexpected option", "unknown option",
      "unrecognized option", "invalid value", "usage:", "because", "404", "not found"}},
    {"tls", {"tls", "certificate", "ssl"}},
    {"timeout", {"timed out", "timeout"}},
    {"dns", {"dns", "name or service not known"}},
    {"server",
     {"429", "500", "502", "503", "504", "server error", "connection refused", "connection reset",
      "network is unreachable", "failed to send request"}},
};

// Classes that say something about the index and so raise its failure count. A semantic failure is
// left out: a wrong requirement must not push a working index aside.
constexpr std::string_view kCountedFailureClasses[] = {"dns",     "tls",     "server",
                                                       "network", "timeout", "connect"};

// The keys must stay the same as those to_ordered_json writes, or stored values would not come
// back on the next load.
vp::ReadResult<WorkspaceIndexPolicyState> read_policy(vp::JsonView value) {
  WorkspaceIndexPolicyState s;
  vp::ReadStatus status =
      vp::read_struct(value, "WorkspaceIndexPolicyState",
                      {
                          vp::field("version", s.version),
                          vp::optional_field("canonical_source_id", s.canonical_source_id),
                          vp::optional_field("canonical_index_url", s.canonical_index_url),
                          vp::optional_field("selected_source_id", s.selected_source_id),
                          vp::optional_field("selected_index_url", s.selected_index_url),
                          vp::optional_field("selection_reason", s.selection_reason),
                          vp::optional_field("last_lock_source_id", s.last_lock_source_id),
                          vp::optional_field("last_install_source_id", s.last_install_source_id),
                          vp::optional_field("last_success_at", s.last_success_at),
                          vp::optional_field("last_failure_at", s.last_failure_at),
                          vp::optional_field("last_failure_class", s.last_failure_class),
                      });
  return vp::finish(std::move(status), std::move(s));
}

ordered_json to_ordered_json(const WorkspaceIndexPolicyState& s) {
  // An ordered object keeps the keys in the sequence in which they are set here, so the file's
  // layout stays stable between saves.
  ordered_json out = ordered_json::object();
  out["version"] = s.version;
  out["canonical_source_id"] = optional_json(s.canonical_source_id);
  out["canonical_index_url"] = optional_json(s.canonical_index_url);
  out["selected_source_id"] = optional_json(s.selected_source_id);
  out["selected_index_url"] = optional_json(s.selected_index_url);
  out["selection_reason"] = optional_json(s.selection_reason);
  out["last_lock_source_id"] = optional_json(s.last_lock_source_id);
  out["last_install_source_id"] = optional_json(s.last_install_source_id);
  out["last_success_at"] = optional_json(s.last_success_at);
  out["last_failure_at"] = optional_json(s.last_failure_at);
  out["last_failure_class"] = optional_json(s.last_failure_class);
  return out;
}

WorkspaceIndexPolicyState empty_policy_state() {
  WorkspaceIndexPolicyState state;
  state.version = kPolicyStateVersion;
  return state;
}

// The directory's policy, or the empty one when it has none of this format.
WorkspaceIndexPolicyState load_policy_state(const std::optional<fs::path>& dir) {
  if (!dir) return empty_policy_state();
  auto stored = read_workspace_index_policy(workspace_index_policy_path(*dir));
  // A file of another version is ignored as a whole instead of being read in part. The next save
  // to this directory replaces it with the current format.
  if (!stored || stored->version != kPolicyStateVersion) return empty_policy_state();
  return std::move(*stored);
}

// The pointer leads into health.sources, so it is valid only while that vector is left unchanged.
// With duplicate ids the first record wins.
const SourceHealthRecord* first_record(const GlobalIndexHealthState& health, std::string_view id) {
  for (const auto& record : health.sources) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

// A lock stays with the directory's canonical index, whatever its failure count, and gets no
// fallbacks. The ranking is consulted only when no canonical index is stored, or when it has no
// health record or is no longer a candidate; the best one then becomes both canonical and selected
// in policy.
std::optional<PythonPackageCommandPolicy> lock_policy(
    const GlobalIndexHealthState& health, WorkspaceIndexPolicyState& policy,
    const std::vector<PackageIndexCandidate>& candidates) {
  if (policy.canonical_source_id && first_record(health, *policy.canonical_source_id)) {
    // A stored id names a built-in index; its URL is never taken from a file.
    if (auto canonical = find_candidate(candidates, *policy.canonical_source_id)) {
      return PythonPackageCommandPolicy{{}, canonical->id, canonical->index_url, Kind::Lock};
    }
  }
  auto ranked = ranked_candidates(health.sources, candidates);
  if (ranked.empty()) return std::nullopt;
  const auto& best = ranked.front();
  policy.canonical_source_id = best.id;
  policy.selected_source_id = best.id;
  policy.canonical_index_url = best.index_url;
  policy.selected_index_url = best.index_url;
  policy.selection_reason = std::string(kReasonInitializedCanonical);
  return PythonPackageCommandPolicy{{}, best.id, best.index_url, Kind::Lock};
}

// Keeps the selected index while it has fewer than two consecutive failures, and otherwise takes
// the best ranked one. The rest of the ranking become the fallbacks. With A, B, C ranked and B
// selected, one failure of B gives B, then A and C; two failures give A, then B and C. The choice
// is written into policy, which the caller saves.
std::optional<PythonPackageCommandPolicy> install_policy(
    const GlobalIndexHealthState& health, WorkspaceIndexPolicyState& policy,
    const std::vector<PackageIndexCandidate>& candidates) {
  std::optional<PackageIndexCandidate> chosen;
  if (policy.selected_source_id) {
    for (const auto& record : health.sources) {
      if (record.id == *policy.selected_source_id &&
          record.consecutive_failures < kReselectAfterFailures) {
        // This can still yield nothing when the id is no longer among the candidates; the ranking
        // decides in that case.
        chosen = find_candidate(candidates, record.id);
        break;
      }
    }
  }
  auto ranked = ranked_candidates(health.sources, candidates);
  if (!chosen) {
    // An empty ranking matters only when nothing was kept. A kept index is still used, just
    // without fallbacks.
    if (ranked.empty()) return std::nullopt;
    chosen = ranked.front();
  }
  policy.selected_source_id = chosen->id;
  policy.selected_index_url = chosen->index_url;
  policy.selection_reason = std::string(kReasonAutoInstall);
  // Without this the chosen index would be tried a second time as its own fallback.
  std::erase_if(ranked, [&](const PackageIndexCandidate& c) { return c.id == chosen->id; });
  return PythonPackageCommandPolicy{std::move(ranked), chosen->id, chosen->index_url,
                                    Kind::Install};
}

}  // namespace

std::string_view package_command_kind_name(PythonPackageCommandKind kind) {
  switch (kind) {
    case Kind::Install:
      return "Install";
    case Kind::Lock:
      return "Lock";
    case Kind::RuntimeExec:
      return "RuntimeExec";
  }
  // Reached only by a value outside the enumeration; the switch covers the named ones.
  return "Install";
}

std::optional<PythonPackageCommandKind> classify_python_package_process(
    std::string_view program, const std::vector<std::string>& args) {
  // The name must be exactly "uv" after trimming, so "/usr/bin/uv" is not classified. The
  // subcommand must also be the first argument: a global option before it gives nullopt.
  if (vp::trim(program) != "uv" || args.empty()) return std::nullopt;
  const std::string& sub = args[0];
  if (sub == "pip") {
    if (args.size() > 1 && args[1] == "install") return Kind::Install;
    return std::nullopt;
  }
  if (sub == "add" || sub == "remove" || sub == "sync" || sub == "lock") return Kind::Lock;
  if (sub == "run" || sub == "venv") return Kind::RuntimeExec;
  return std::nullopt;
}

// A workspace counts only if it already has an environment; otherwise cwd must lie in a session
// scratch directory. With nullopt the command still gets a policy, but nothing is stored for the
// directory.
std::optional<fs::path> package_policy_dir(const fs::path& cwd,
                                           const std::optional<fs::path>& workspace) {
  if (workspace) {
    if (auto existing = workspace_existing_venv(workspace)) return existing;
  }
  return normalize_session_scratch_dir(cwd);
}

fs::path workspace_index_policy_path(const fs::path& dir) {
  return dir / kStateDirName / kPolicyFileName;
}

// A file that is missing, too large or malformed gives nullopt in each case, so callers cannot
// tell these apart and start from an empty policy.
std::optional<WorkspaceIndexPolicyState> read_workspace_index_policy(const fs::path& path) {
  auto text = vp::read_utf8_file(path, kMaxOwnFileBytes);
  if (!text) return std::nullopt;
  auto state = vp::read_json_text(*text, read_policy);
  if (!state) return std::nullopt;
  return std::move(*state);
}

vp::Status write_json_file(const fs::path& path, const WorkspaceIndexPolicyState& state) {
  return write_json_state_file(path, to_ordered_json(state));
}

// Works only on the states passed in and touches no file. It may change policy, so the caller has
// to save it afterwards.
std::optional<PythonPackageCommandPolicy> resolve_python_package_policy_from_state(
    PythonPackageCommandKind kind, const GlobalIndexHealthState& health,
    WorkspaceIndexPolicyState& policy, const std::vector<PackageIndexCandidate>& candidates) {
  switch (kind) {
    case Kind::Lock:
      return lock_policy(health, policy, candidates);
    case Kind::Install:
      return install_policy(health, policy, candidates);
    case Kind::RuntimeExec:
      break;
  }
  return std::nullopt;
}

std::optional<PythonPackageCommandPolicy> resolve_python_package_policy_sync(
    const fs::path& cwd, const std::optional<fs::path>& workspace, PythonPackageCommandKind kind,
    const vp::CancellationToken& cancel, const std::vector<PackageIndexCandidate>& candidates) {
  // Returns a policy without any index, before files are read or indexes probed. This differs from
  // nullopt, although run_python_package_command handles both by running the command once as it
  // is.
  if (kind == Kind::RuntimeExec) return PythonPackageCommandPolicy{{}, {}, {}, Kind::RuntimeExec};
  const auto dir = package_policy_dir(cwd, workspace);
  const auto health_path = global_index_health_path();
  GlobalIndexHealthState health = load_health_state_for_policy(health_path, candidates);
  WorkspaceIndexPolicyState policy = load_policy_state(dir);
  if (!health_state_is_fresh(health, now_unix_secs())) {
    // When the probe reports failure, neither state is saved and the caller goes on without a
    // policy.
    if (!run_index_probe(health, candidates, cancel)) return std::nullopt;
    // Saved before the choice is made, so the probe's work is kept even if no index can be picked.
    if (health_path) (void)write_json_file(*health_path, health);  // best effort
  }
  auto resolved = resolve_python_package_policy_from_state(kind, health, policy, candidates);
  if (!resolved) return std::nullopt;
  if (dir) (void)write_json_file(workspace_index_policy_path(*dir), policy);  // best effort
  return resolved;
}

std::optional<PythonPackageCommandPolicy> resolve_python_package_process_policy(
    const fs::path& cwd, const std::optional<fs::path>& workspace, std::string_view program,
    const std::vector<std::string>& args, const vp::CancellationToken& cancel) {
  // A command that is not a recognised uv call ends here, without loading state or probing.
  auto kind = classify_python_package_process(program, args);
  if (!kind) return std::nullopt;
  return resolve_python_package_policy_sync(cwd, workspace, *kind, cancel);
}

// Returns the first class in table order that has a text anywhere in the output. "TLS handshake
// timed out" is "tls", because that class is tried before "timeout", and "503: request timed out"
// is "timeout", because "server" comes last. Output that matches nothing gives nullopt, which is
// not counted against an index and does not lead to a retry.
std::optional<std::string> classify_uv_failure(std::string_view output) {
  const std::string text = vp::to_lower(output);
  for (const auto& pattern : kUvFailurePatterns) {
    for (std::string_view needle : pattern.texts) {
      if (text.find(needle) != std::string::npos) return std::string(pattern.failure_class);
    }
  }
  return std::nullopt;
}

bool is_counted_failure_class(std::string_view failure_class) {
  return std::find(std::begin(kCountedFailureClasses), std::end(kCountedFailureClasses),
                   failure_class) != std::end(kCountedFailureClasses);
}

// Must be called once per attempt, after it has ended, with the index that was really used. The
// health part applies to all directories, the policy part only to the one that package_policy_dir
// finds. When a fallback succeeds after the selected index failed, it becomes the selected one, so
// the next install starts with it.
void record_python_package_command_result(const fs::path& cwd,
                                          const std::optional<fs::path>& workspace,
                                          PythonPackageCommandKind kind,
                                          const std::string& source_id,
                                          const std::string& index_url, bool succeeded,
                                          const std::optional<std::string>& failure_class,
                                          const std::vector<PackageIndexCandidate>& candidates) {
  const auto health_path = global_index_health_path();
  GlobalIndexHealthState health = load_health_state_for_recording(health_path, candidates);
  const bool counted = failure_class && is_counted_failure_class(*failure_class);
  const std::uint64_t now = now_unix_secs();
  auto record = std::find_if(health.sources.begin(), health.sources.end(),
                             [&](const SourceHealthRecord& r) { return r.id == source_id; });
  // An id without a health record is not added; its outcome then shows only in the directory's
  // policy.
  if (record != health.sources.end()) {
    if (succeeded) {
      record->last_probe_status = "success";
      record->last_success_at = now;
      record->last_failure_class.reset();
      // One success clears the whole count, so only failures in a row lead to a new selection.
      record->consecutive_failures = 0;
    } else {
      record->last_failure_at = now;
      record->last_failure_class = failure_class;
      // Stops at the maximum instead of wrapping round to 0, which would make a failing index look
      // healthy. Failures that are not counted still update the time and class above.
      if (counted && record->consecutive_failures < std::numeric_limits<std::uint32_t>::max()) {
        ++record->consecutive_failures;
      }
    }
    record->index_url = index_url;
  }
  if (health_path) (void)write_json_file(*health_path, health);  // best effort

  const auto dir = package_policy_dir(cwd, workspace);
  if (!dir) return;
  WorkspaceIndexPolicyState policy = load_policy_state(dir);
  const std::uint64_t policy_now = now_unix_secs();
  if (succeeded) {
    policy.last_success_at = policy_now;
    policy.last_failure_at.reset();
    policy.last_failure_class.reset();
    if (kind == Kind::Install) {
      policy.selected_source_id = source_id;
      policy.selected_index_url = index_url;
      policy.last_install_source_id = source_id;
      policy.selection_reason = std::string(kReasonSuccessfulInstall);
    } else if (kind == Kind::Lock) {
      // A successful lock fixes the canonical index and leaves the install selection alone.
      policy.canonical_source_id = source_id;
      policy.canonical_index_url = index_url;
      policy.last_lock_source_id = source_id;
    }
  } else {
    policy.last_failure_at = policy_now;
    policy.last_failure_class = failure_class;
    // So this field names the index last tried by an install, not the last that worked. The
    // selection itself is left unchanged, because install_policy drops it by the health count.
    if (kind == Kind::Install) policy.last_install_source_id = source_id;
  }
  (void)write_json_file(workspace_index_policy_path(*dir), policy);  // best effort
}

}  // namespace vorandel_tools::python_runtime
