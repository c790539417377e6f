#include "deletion/background.h"

#include <fmt/format.h>

#include <mutex>
#include <set>
#include <string>

#include "deletion/log_target.h"
#include "vorandel_platform/logging.h"
#include "vorandel_session/deletion.h"

namespace vorandel_session::deletion {

namespace {

constexpr std::string_view kNotStarted = "deletion work not started now: {}";

// The files being advanced right now. Never destroyed: background threads may still release
// a guard while the registry is being torn down at exit.
struct ProcessingSet {
  std::mutex mutex;
  std::set<std::string> files;
};

ProcessingSet& processing_tombstones() {
  static auto* set = new ProcessingSet;
  return *set;
}

}  // namespace

std::optional<ProcessingGuard> ProcessingGuard::acquire(
    const std::filesystem::path& tombstone_file) {
  ProcessingSet& set = processing_tombstones();
  std::lock_guard<std::mutex> lock(set.mutex);
  if (!set.files.insert(tombstone_file.native()).second) return std::nullopt;
  return ProcessingGuard(tombstone_file.native());
}

ProcessingGuard::ProcessingGuard(ProcessingGuard&& other) noexcept : key_(std::move(other.key_)) {
  other.key_.clear();
}

ProcessingGuard::~ProcessingGuard() {
  if (key_.empty()) return;
  ProcessingSet& set = processing_tombstones();
  std::lock_guard<std::mutex> lock(set.mutex);
  set.files.erase(key_);
}

namespace detail {

vorandel_platform::TaskRegistry& background_tasks() {
  static vorandel_platform::TaskRegistry tasks;
  return tasks;
}

void spawn_background(vorandel_platform::TaskRegistry::Task task) {
  vorandel_platform::TaskRegistry& tasks = background_tasks();
  tasks.collect_finished();  // keeps the registry as small as the work in flight
  if (auto started = tasks.spawn(std::move(task)); !started) {
    // Nothing is lost: the tombstone stays, and the next store's sweep takes it up.
    vorandel_platform::log_warn(kLogTarget, fmt::format(kNotStarted, started.error()));
  }
}

}  // namespace detail

}  // namespace vorandel_session::deletion
