#pragma once

// Removal of old checkpoint sessions. Every server process starts new sessions
// and nothing else deletes them, so a background task removes the session
// folders in which nothing has changed for seven days, and workspace folders
// left empty, every twelve hours (not at start-up).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/task_registry.h"
#include "vorandel_platform/time.h"
#include "vorandel_tools/backup/error.h"

namespace vorandel_tools::backup {

inline constexpr std::chrono::seconds kGcPeriod{43200};
inline constexpr std::chrono::seconds kGcMaxSessionAge{604800};

// The running clean-up task. Destroying it stops the task and waits for it
// (a scan in progress stops between two sessions).
class GcTask {
 public:
  GcTask() = default;  // no task

 private:
  friend GcTask spawn_gc_task();
  explicit GcTask(std::unique_ptr<vorandel_platform::TaskRegistry> tasks)
      : tasks_(std::move(tasks)) {}

  std::unique_ptr<vorandel_platform::TaskRegistry> tasks_;
};

// Starts the clean-up task on a thread of its own; it runs until the handle
// is destroyed.
[[nodiscard]] GcTask spawn_gc_task();

// One scan of the checkpoint root ({home}/.vorandel/checkpoints): removes every
// session folder whose newest entry is older than `max_age`, and workspace
// folders left empty. Returns how many sessions were removed; 0 when there is
// no root yet.
BackupResult<std::size_t> gc_old_sessions(std::chrono::nanoseconds max_age,
                                          const vorandel_platform::CancellationToken& stop = {});

// The same scan of a given root at a given time.
BackupResult<std::size_t> gc_sessions_under(const std::filesystem::path& root,
                                            std::chrono::nanoseconds max_age,
                                            vorandel_platform::SystemTime now,
                                            const vorandel_platform::CancellationToken& stop = {});

// The latest modification time of anything below `dir` (links not followed,
// the folder's own time not counted); none when there is nothing to read.
std::optional<vorandel_platform::SystemTime> newest_mtime_in_dir(const std::filesystem::path& dir);

}  // namespace vorandel_tools::backup
