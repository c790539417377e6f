#pragma once

// The process-wide prewarm registry, shared by the prewarm operations and the
// context resolution that waits on it. The registry lock is always taken before
// an entry's lock and released before the entry is locked.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "vorandel_tools/python/prewarm.h"

namespace vorandel_tools::python_runtime::detail {

struct PrewarmEntry {
  std::mutex mutex;
  std::condition_variable_any changed;  // every end of a wait is announced here
  PythonRuntimePrewarmState state;
};

// The entry of `host`, or none; never creates one.
std::shared_ptr<PrewarmEntry> find_prewarm_entry(const std::filesystem::path& host);

}  // namespace vorandel_tools::python_runtime::detail
