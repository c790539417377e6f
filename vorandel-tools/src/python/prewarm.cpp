/*
 * Prepares a managed Python environment on a background thread and keeps the progress in a
 * process-wide table with one entry per runtime host directory. Starting reserves a generation
 * number under the entry's lock, hands the job to a detached thread and returns a snapshot without
 * waiting for it. The thread stores its outcome only while that generation is still current, so
 * abandoning a prewarm merely raises the number and does not stop the thread. Waiters are woken
 * through the entry's condition variable.
 */
#include "vorandel_tools/python/prewarm.h"

#include <limits>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "prewarm_registry.h"
#include "vorandel_tools/python/setup.h"

namespace vorandel_tools::python_runtime {
namespace detail {
namespace {

// The mutex guards the map only; the state inside an entry has its own mutex. No code erases an
// entry, so a host keeps the same one until the process ends.
struct PrewarmRegistry {
  std::shared_mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<PrewarmEntry>> entries;
};

PrewarmRegistry& registry() {
  static PrewarmRegistry* instance = new PrewarmRegistry();  // lives as long as the process
  return *instance;
}

}  // namespace

std::shared_ptr<PrewarmEntry> find_prewarm_entry(const std::filesystem::path& host) {
  auto& reg = registry();
  std::shared_lock lock(reg.mutex);
  auto found = reg.entries.find(host);
  // The shared pointer is copied before the lock is released, so the caller can lock the entry
  // afterwards without holding the registry.
  return found == reg.entries.end() ? nullptr : found->second;
}

}  // namespace detail

namespace {

namespace fs = std::filesystem;
using detail::PrewarmEntry;
using PrewarmStatus = PythonRuntimePrewarmStatus;
using vorandel_platform::Failure;

// Formatted through fmt::runtime, which skips the compile-time check: a second placeholder would
// throw inside the handler that has to record the failure.
constexpr std::string_view kThreadStartFailed =
    "failed to start the Python runtime preparation: {}";

std::shared_ptr<PrewarmEntry> get_or_insert_entry(const fs::path& host) {
  auto& reg = detail::registry();
  std::unique_lock lock(reg.mutex);
  // For a new host operator[] inserts a null pointer, which must be filled before the exclusive
  // lock lets readers in.
  auto& entry = reg.entries[host];
  if (!entry) entry = std::make_shared<PrewarmEntry>();
  return entry;
}

void raise_generation(PythonRuntimePrewarmState& state) {
  // Stops at the largest value, because wrapping to 0 would bring back numbers that older
  // preparations still carry.
  if (state.generation < std::numeric_limits<std::uint64_t>::max()) ++state.generation;
}

// Start, abandon and snapshot treat Auto with a workspace as Workspace.
std::optional<fs::path> prewarm_host(const PythonRuntimeTarget& target, PythonRuntimeScope scope) {
  if (scope == PythonRuntimeScope::Auto && target.workspace) scope = PythonRuntimeScope::Workspace;
  return resolve_runtime_host_dir(target.cwd, target.workspace, target.runtime_cwd, scope);
}

// The caller holds the entry's lock and has checked that the generation is current. The outcome is
// copied twice before the final move, so the status test and both copies must stay ahead of that
// move.
void record_outcome(PythonRuntimePrewarmState& state, std::uint64_t generation,
                    PrewarmOutcome outcome) {
  state.status =
      std::holds_alternative<std::string>(outcome) ? PrewarmStatus::Failed : PrewarmStatus::Ready;
  state.completed_results[generation] = outcome;
  state.completed_result = outcome;
  state.result = std::move(outcome);
  state.completed_generation = generation;
  prune_prewarm_completed_results(state);
}

// The thread gets its own copy of this, and the shared pointer keeps the entry alive however long
// the detached work runs. The generation stays 0 until one is reserved under the entry's lock.
struct Preparation {
  fs::path host;
  BaseRuntime base;
  PythonToolchain toolchain;
  std::shared_ptr<PrewarmEntry> entry;
  std::uint64_t generation = 0;
  bool binding = false;
};

void prepare(const Preparation& job) {
  // Runs without the entry's lock, so snapshots and an abandon can go through while the
  // environment is being built.
  auto prepared = prepare_managed_python_context(
      job.host, job.binding, job.base, job.toolchain, PythonExecutionMode::ForcedManaged,
      std::nullopt, vorandel_platform::CancellationToken(), std::nullopt);
  PrewarmOutcome outcome =
      prepared ? PrewarmOutcome(std::move(*prepared)) : PrewarmOutcome(prepared.error().message());
  {
    std::lock_guard lock(job.entry->mutex);
    // An abandoned or superseded preparation stores nothing. Its files stay:
    // the directory also holds the session's own files, a resolution may be
    // using the environment already, and removing a session's scratch
    // directory is the session deletion's business.
    if (job.entry->state.generation == job.generation) {
      record_outcome(job.entry->state, job.generation, std::move(outcome));
    }
  }
  job.entry->changed.notify_all();
}

}  // namespace

std::string_view prewarm_status_name(PythonRuntimePrewarmStatus status) {
  switch (status) {
    case PrewarmStatus::Idle:
      return "idle";
    case PrewarmStatus::Preparing:
      return "preparing";
    case PrewarmStatus::Ready:
      return "ready";
    case PrewarmStatus::Failed:
      return "failed";
    case PrewarmStatus::Abandoned:
      return "abandoned";
  }
  return "idle";
}

nlohmann::json to_json(const PythonRuntimePrewarmSnapshot& snapshot) {
  auto optional_text = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  return {
      {"command", optional_text(snapshot.command)},
      {"generation", snapshot.generation},
      {"has_workspace_binding", snapshot.has_workspace_binding},
      {"last_error", optional_text(snapshot.last_error)},
      {"reason", optional_text(snapshot.reason)},
      {"runtime_host_dir", snapshot.runtime_host_dir},
      {"status", prewarm_status_name(snapshot.status)},
  };
}

PythonRuntimePrewarmSnapshot prewarm_snapshot(const fs::path& host,
                                              const PythonRuntimePrewarmState& state) {
  PythonRuntimePrewarmSnapshot snapshot;
  snapshot.runtime_host_dir = host.string();
  snapshot.generation = state.generation;
  snapshot.status = state.status;
  snapshot.has_workspace_binding = state.has_workspace_binding;
  if (state.result) {
    if (const auto* context = std::get_if<ResolvedPythonExecutionContext>(&*state.result)) {
      snapshot.command = context->context.python;
      snapshot.reason = context->reason;
    } else {
      snapshot.last_error = std::get<std::string>(*state.result);
    }
  }
  return snapshot;
}

void prune_prewarm_completed_results(PythonRuntimePrewarmState& state) {
  // Erases from the front until the limit holds; a map already at the limit loses one entry for
  // each new generation recorded.
  while (state.completed_results.size() > kKeptCompletedResults) {
    state.completed_results.erase(state.completed_results.begin());
  }
}

// Returns the current snapshot if a preparation is running or a usable context exists, and
// otherwise begins a new generation. A stored failure holds no context, so calling again after
// Failed retries.
vorandel_platform::Result<PythonRuntimePrewarmSnapshot>
start_python_runtime_prewarm_with_runtime_cwd(const PythonRuntimeTarget& target,
                                              PythonRuntimeScope scope,
                                              const PythonToolchain& toolchain) {
  auto host = prewarm_host(target, scope);
  if (!host) return Failure{std::string(kNoIsolatedPython)};
  if (!toolchain.base_python) return Failure{std::string(kNoBasePython)};
  auto entry = get_or_insert_entry(*host);

  Preparation job{*host, *toolchain.base_python, toolchain, entry, 0, target.workspace.has_value()};
  {
    std::lock_guard lock(entry->mutex);
    auto& state = entry->state;
    if (state.status == PrewarmStatus::Preparing) return prewarm_snapshot(*host, state);
    if (state.result) {
      const auto* context = std::get_if<ResolvedPythonExecutionContext>(&*state.result);
      if (context && prewarmed_context_is_valid(*context, *host, job.base.version)) {
        return prewarm_snapshot(*host, state);
      }
    }
    // For example, a Ready entry at generation 3 whose context is no longer valid moves to 4 and
    // the job carries 4. An abandon then makes it 5, and the thread finds 5 instead of 4 and
    // stores nothing.
    raise_generation(state);
    state.status = PrewarmStatus::Preparing;
    state.has_workspace_binding = job.binding;
    // Only the current result is cleared; completed_result and completed_results keep the earlier
    // outcomes during the new preparation.
    state.result.reset();
    job.generation = state.generation;
  }

  try {
    std::thread(prepare, job).detach();
  } catch (const std::system_error& error) {
    // Nobody will finish this generation: record the failure so that waiters end.
    std::lock_guard lock(entry->mutex);
    if (entry->state.generation == job.generation) {
      record_outcome(entry->state, job.generation,
                     fmt::format(fmt::runtime(kThreadStartFailed), error.what()));
    }
    entry->changed.notify_all();
  }

  // The lock was dropped while the thread started, so this snapshot may already show Ready, Failed
  // or Abandoned instead of Preparing.
  std::lock_guard lock(entry->mutex);
  return prewarm_snapshot(*host, entry->state);
}

void abandon_python_runtime_prewarm_with_runtime_cwd(const PythonRuntimeTarget& target,
                                                     PythonRuntimeScope scope) {
  auto host = prewarm_host(target, scope);
  if (!host) return;
  // Creates the entry if the host has none, so a later snapshot reports Abandoned instead of
  // nothing. A finished result is dropped as well.
  auto entry = get_or_insert_entry(*host);
  {
    std::lock_guard lock(entry->mutex);
    raise_generation(entry->state);
    entry->state.status = PrewarmStatus::Abandoned;
    entry->state.result.reset();
  }
  entry->changed.notify_all();
}

std::optional<PythonRuntimePrewarmSnapshot> get_python_runtime_prewarm_snapshot_with_runtime_cwd(
    const PythonRuntimeTarget& target, PythonRuntimeScope scope) {
  auto host = prewarm_host(target, scope);
  if (!host) return std::nullopt;
  auto entry = detail::find_prewarm_entry(*host);
  if (!entry) return std::nullopt;
  std::lock_guard lock(entry->mutex);
  return prewarm_snapshot(*host, entry->state);
}

}  // namespace vorandel_tools::python_runtime
