/*
 * Finds the isolated Python context for a host directory, and the environment a shell should get
 * for it. Resolution first takes the outcome of a prewarm, then goes through a process-wide cache
 * keyed by host directory and mode, where one caller prepares while the others wait. A fresh
 * context comes from the workspace's own environment or from ensure_python_environment, and is
 * checked before it is cached. The shell path reads the same prewarm state and cache but starts no
 * preparation, so it may answer with the plain base environment.
 */
#include "vorandel_tools/python/resolve.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "file_probe.h"
#include "prewarm_registry.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/setup.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using detail::path_exists;
using PrewarmStatus = PythonRuntimePrewarmStatus;
using vorandel_platform::Failure;
using Resolved = RuntimeResult<ResolvedPythonExecutionContext>;

// The mutex guards the fields below it. Entries are handed out as shared pointers, so a caller can
// wait on one without holding the map's lock.
struct ContextCacheEntry {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::optional<CachedPythonContext> cached;
  bool in_progress = false;  // one caller prepares, the others wait
};

using CacheKey = std::pair<fs::path, PythonExecutionMode>;

// This mutex covers only the map. It is released before an entry's own mutex is taken, so a long
// wait for one host directory does not block lookups of another.
struct ContextCache {
  std::shared_mutex mutex;
  std::map<CacheKey, std::shared_ptr<ContextCacheEntry>> entries;
};

ContextCache& context_cache() {
  static ContextCache* instance = new ContextCache();  // lives as long as the process
  return *instance;
}

std::shared_ptr<ContextCacheEntry> get_or_insert_cache_entry(const CacheKey& key) {
  auto& cache = context_cache();
  std::unique_lock lock(cache.mutex);
  // operator[] leaves a null pointer for a new key; filling it under the exclusive lock gives
  // concurrent callers the same entry to wait on.
  auto& entry = cache.entries[key];
  if (!entry) entry = std::make_shared<ContextCacheEntry>();
  return entry;
}

// Takes the shared lock and inserts nothing, so asking for a shell environment leaves no empty
// entries behind.
std::shared_ptr<ContextCacheEntry> find_cache_entry(const CacheKey& key) {
  auto& cache = context_cache();
  std::shared_lock lock(cache.mutex);
  auto found = cache.entries.find(key);
  return found == cache.entries.end() ? nullptr : found->second;
}

// Waits on `changed` until `done` holds; fails when the token or deadline ends the wait.
template <class Done>
RuntimeStatus wait_until_done(std::unique_lock<std::mutex>& lock,
                              std::condition_variable_any& changed,
                              const vorandel_platform::CancellationToken& cancel,
                              std::optional<Deadline> deadline, Done done) {
  const bool finished = deadline ? cancel.wait_until(changed, lock, *deadline, done)
                                 : cancel.wait(changed, lock, done);
  if (finished) return {};
  // The token is asked first, so a wait that ran out of time after a cancellation is still
  // reported as cancelled.
  if (cancel.is_cancelled()) return Failure{runtime_cancelled()};
  return Failure{runtime_timed_out()};
}

// The outcome of the prewarm generation running when the wait began, once it
// is over; none without a prewarm or when it was abandoned.
RuntimeResult<std::optional<PrewarmOutcome>> await_prewarm(
    const fs::path& host, const vorandel_platform::CancellationToken& cancel,
    std::optional<Deadline> deadline) {
  auto entry = detail::find_prewarm_entry(host);
  if (!entry) return std::optional<PrewarmOutcome>();
  std::unique_lock lock(entry->mutex);
  auto& state = entry->state;
  // The number is kept so that a newer prewarm does not prolong this wait. If it begins at
  // generation 4 and generation 5 starts, the predicate holds although the status is Preparing
  // again.
  const std::uint64_t generation = state.generation;
  auto waited = wait_until_done(lock, entry->changed, cancel, deadline, [&] {
    return state.status != PrewarmStatus::Preparing || state.generation != generation;
  });
  if (!waited) return Failure{std::move(waited).error()};
  if (auto found = state.completed_results.find(generation);
      found != state.completed_results.end()) {
    return std::optional<PrewarmOutcome>(found->second);
  }
  if (state.completed_generation == generation) return state.completed_result;
  // Neither record above holds the awaited generation, so a finished state answers with its
  // current result. With any other status the caller gets none and prepares through the cache.
  if (state.status == PrewarmStatus::Ready || state.status == PrewarmStatus::Failed)
    return state.result;
  return std::optional<PrewarmOutcome>();
}

struct Preparing {
  fs::path host;
  std::optional<fs::path> workspace;
  BaseRuntime base;
  // Held by reference, unlike the other fields, so a job must not outlive the toolchain its caller
  // passed in.
  const PythonToolchain& toolchain;
};

RuntimeResult<PythonExecutionContext> prepare_context(
    const Preparing& job, const vorandel_platform::CancellationToken& cancel,
    std::optional<Deadline> deadline) {
  if (workspace_existing_venv(job.workspace) == job.host) {
    // The user's own environment: used as it is, nothing written.
    const fs::path venv = job.host / kVenvDirName;
    const fs::path python = python_path_in_venv(venv);
    // A missing interpreter is an error here, since building one would write into the user's
    // environment.
    if (!path_exists(python)) return Failure{runtime_failure(std::string(kNoIsolatedPython))};
    PythonExecutionContext context;
    context.python = python.string();
    context.env = build_environment(venv, job.toolchain.bin_dir, std::nullopt);
    context.venv = venv.string();
    // Marks the context as bound to the workspace's own environment; the managed path below passes
    // 0 instead.
    context.workspace_binding = 1;
    return context;
  }
  return ensure_python_environment(job.host, job.base, job.toolchain, 0, cancel, deadline);
}

// The reason of a fresh context, and the isolation check every fresh context passes.
Resolved label_and_check(RuntimeResult<PythonExecutionContext> prepared, const fs::path& host,
                         PythonExecutionMode mode, std::optional<std::string_view> signal) {
  if (!prepared) return Failure{std::move(prepared).error()};
  // ForcedManaged hides any workspace signal. In the other modes the signal is the reason, and the
  // default applies only when there is none.
  const std::string_view reason = mode == PythonExecutionMode::ForcedManaged
                                      ? kReasonForcedManaged
                                      : signal.value_or(kReasonAutoNoWorkspaceBinding);
  return validate_controlled_python_context(
      host, ResolvedPythonExecutionContext{std::move(*prepared), std::string(reason)});
}

Resolved resolve_through_cache(const Preparing& job, PythonExecutionMode mode,
                               std::optional<std::string_view> signal,
                               const vorandel_platform::CancellationToken& cancel,
                               std::optional<Deadline> deadline) {
  // Stored and compared in normalized form, so "v3.12.1" and "3.12.1" count as the same runtime.
  const std::string version = normalize_runtime_version(job.base.version);
  auto entry = get_or_insert_cache_entry({job.host, mode});
  {
    std::unique_lock lock(entry->mutex);
    // Each wake-up checks everything again: the preparer may have cached a context, or failed and
    // left nothing. In the second case the first waiter to get the lock leaves the loop and
    // prepares in its turn.
    while (true) {
      if (entry->cached) {
        if (cached_context_is_valid(*entry->cached, version, job.host)) {
          return entry->cached->resolved;
        }
        entry->cached.reset();
      }
      if (!entry->in_progress) break;
      auto waited = wait_until_done(lock, entry->changed, cancel, deadline, [&] {
        return !entry->in_progress || entry->cached.has_value();
      });
      if (!waited) return Failure{std::move(waited).error()};
    }
    // Set under the same lock that saw it false, so only one caller claims the work. The lock is
    // then released, because waiters need it to sleep under their own token and deadline.
    entry->in_progress = true;
  }

  // A failure comes back as a value, and the block below clears the flag for it too. A flag left
  // set would hold the waiters until their token or deadline ended the wait.
  Resolved outcome =
      label_and_check(prepare_context(job, cancel, deadline), job.host, mode, signal);
  {
    std::lock_guard lock(entry->mutex);
    entry->in_progress = false;
    entry->cached.reset();
    // Only success is cached; after a failure the next caller tries again.
    if (outcome) entry->cached = CachedPythonContext{*outcome, version, job.host};
  }
  // Wakes every waiter, since one cached context can serve them all.
  entry->changed.notify_all();
  return outcome;
}

}  // namespace

Resolved resolve_python_execution_context_with_runtime_cwd(
    const PythonRuntimeTarget& target, PythonExecutionMode mode, const PythonToolchain& toolchain,
    const vorandel_platform::CancellationToken& cancel, std::optional<Deadline> deadline) {
  if (!toolchain.base_python) return Failure{runtime_failure(std::string(kNoBasePython))};
  const BaseRuntime& base = *toolchain.base_python;
  auto host = resolve_automatic_host_dir(target.cwd, target.workspace, target.runtime_cwd);
  std::optional<std::string_view> signal;
  if (target.workspace) signal = auto_managed_signal_reason(*target.workspace);
  // This function hands out isolated contexts only, so direct mode and a target without a host
  // directory both end here.
  if (mode == PythonExecutionMode::ForcedDirect || !host) {
    return Failure{runtime_failure(std::string(kNoIsolatedPython))};
  }

  auto prewarmed = await_prewarm(*host, cancel, deadline);
  if (!prewarmed) return Failure{std::move(prewarmed).error()};
  if (*prewarmed) {
    // A failed prewarm is passed on as this call's failure and not retried through the cache.
    if (const auto* error = std::get_if<std::string>(&**prewarmed)) {
      return Failure{runtime_failure(*error)};
    }
    auto& context = std::get<ResolvedPythonExecutionContext>(**prewarmed);
    // A prewarmed context that no longer fits the host directory or base version is not an error;
    // control falls through to the cache.
    if (prewarmed_context_is_valid(context, *host, base.version)) {
      return validate_controlled_python_context(*host, std::move(context));
    }
  }
  return resolve_through_cache(Preparing{*host, target.workspace, base, toolchain}, mode, signal,
                               cancel, deadline);
}

// Tries the finished prewarm, the cached Automatic context, then the environment on disk, and
// falls back to the base environment. It waits for no preparation and reports no error, so a shell
// can be given an environment while a set-up is still running.
EnvPairs resolve_shell_environment_with_runtime_cwd(const PythonRuntimeTarget& target,
                                                    const PythonToolchain& toolchain) {
  auto base_environment = [&] {
    return build_environment(std::nullopt, toolchain.bin_dir, std::nullopt);
  };
  if (!toolchain.base_python) return base_environment();
  auto host = resolve_automatic_host_dir(target.cwd, target.workspace, target.runtime_cwd);
  if (!host) return base_environment();
  const std::string version = normalize_runtime_version(toolchain.base_python->version);

  if (auto entry = detail::find_prewarm_entry(*host)) {
    std::lock_guard lock(entry->mutex);
    const auto& state = entry->state;
    if (state.status == PrewarmStatus::Ready && state.result) {
      if (const auto* context = std::get_if<ResolvedPythonExecutionContext>(&*state.result)) {
        // The same version and host go in on both sides, so only what the check learns from the
        // context itself can reject it.
        if (cached_context_is_valid({*context, version, *host}, version, *host)) {
          return context->context.env;
        }
      }
    }
  }
  if (auto entry = find_cache_entry({*host, PythonExecutionMode::Automatic})) {
    std::lock_guard lock(entry->mutex);
    if (entry->cached && !entry->in_progress &&
        cached_context_is_valid(*entry->cached, version, *host)) {
      return entry->cached->resolved.context.env;
    }
  }
  const fs::path venv = *host / kVenvDirName;
  const bool binding = workspace_existing_venv(target.workspace) == host;
  if (path_exists(python_path_in_venv(venv)) && path_exists(venv / kVenvConfigFileName)) {
    // Only an environment known to match is used; a config that cannot be read counts like a
    // mismatch and leads to the base environment.
    if (auto recreate = needs_recreate(venv, version); recreate && !*recreate) {
      return managed_python_environment(*host, venv, toolchain.bin_dir, binding);
    }
  }
  return base_environment();
}

}  // namespace vorandel_tools::python_runtime
