/*
 * Decides which Python and uv the runtime works with. An override installed by
 * ScopedPythonToolchain wins for the whole process; without one, each call detects the programs
 * anew.
 */
#include "vorandel_tools/python/toolchain.h"

#include <mutex>
#include <utility>

#include "vorandel_platform/text.h"
#include "vorandel_tools/process/program_lookup.h"
#include "vorandel_tools/process/runtime_detection.h"

namespace vorandel_tools::python_runtime {
namespace {

struct ToolchainOverride {
  std::mutex mutex;
  // Empty means no override. Guarded by the mutex.
  std::optional<PythonToolchain> toolchain;
};

ToolchainOverride& toolchain_override() {
  static ToolchainOverride* instance = new ToolchainOverride();  // lives as long as the process
  return *instance;
}

}  // namespace

PythonToolchain detected_python_toolchain() {
  const auto bin_dir = run_process::infer_bin_dir();
  const auto runtimes = runtime_detection::DetectedRuntimes::detect(bin_dir);
  PythonToolchain toolchain;
  toolchain.bin_dir = bin_dir;
  // A shipped runtime wins over another detected one; with neither, base_python stays empty and
  // resolution reports that there is no base Python.
  if (const auto& python = runtimes.shipped_python ? runtimes.shipped_python : runtimes.python) {
    toolchain.base_python = BaseRuntime{python->path, python->version};
  }
  if (const auto& uv = runtimes.shipped_uv ? runtimes.shipped_uv : runtimes.uv) {
    toolchain.uv = uv->path;
  }
  return toolchain;
}

PythonToolchain current_python_toolchain() {
  {
    auto& current = toolchain_override();
    std::lock_guard lock(current.mutex);
    if (current.toolchain) return *current.toolchain;
  }
  // Runs after the lock is released, so detection does not hold up other threads.
  return detected_python_toolchain();
}

std::optional<std::filesystem::path> current_bin_dir() {
  {
    auto& current = toolchain_override();
    std::lock_guard lock(current.mutex);
    if (current.toolchain) return current.toolchain->bin_dir;
  }
  return run_process::infer_bin_dir();
}

ScopedPythonToolchain::ScopedPythonToolchain(PythonToolchain toolchain) {
  auto& current = toolchain_override();
  std::lock_guard lock(current.mutex);
  // Keeps the earlier override, which may be empty, for the destructor to put back. Nested scopes
  // must therefore end in reverse order.
  previous_ = std::exchange(current.toolchain, std::move(toolchain));
}

ScopedPythonToolchain::~ScopedPythonToolchain() {
  auto& current = toolchain_override();
  std::lock_guard lock(current.mutex);
  current.toolchain = std::move(previous_);
}

// Drops each leading 'v', then trims, so "v3.12.1" followed by a line break gives "3.12.1".
std::string normalize_runtime_version(std::string_view version) {
  while (version.starts_with('v')) version.remove_prefix(1);
  return std::string(vorandel_platform::trim(version));
}

}  // namespace vorandel_tools::python_runtime
