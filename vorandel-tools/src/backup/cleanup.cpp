/*
 * Deletes checkpoint sessions that have been idle too long, two levels below the root: workspace
 * folders, then session folders. A background task waits on a periodic timer, and each scan takes
 * the newest modification time found inside a session and removes the session when that time is
 * too old. One `now` is taken per scan, so its sessions are judged against the same instant. The
 * stop token is looked at between entries, so a cancelled scan ends early and still returns its
 * count so far.
 */
#include "vorandel_tools/backup/cleanup.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <string>
#include <system_error>
#include <vector>

#include "gc_loop.h"
#include "log_target.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/backup/manager.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::backup {
namespace {

namespace fs = std::filesystem;
namespace os = vorandel_platform::os;
using vorandel_platform::Failure;
using vorandel_platform::SystemTime;

BackupError from_error_code(const std::error_code& error) {
  return from_io(vorandel_platform::io_error_from_errno(error.value()));
}

// `symlink_status` does not follow links, so a link to a folder is neither walked into nor
// removed.
bool is_real_directory(const fs::directory_entry& entry) {
  std::error_code error;
  const fs::file_status status = entry.symlink_status(error);
  return !error && fs::is_directory(status);
}

// Removes the session folder when nothing in it changed for longer than
// `max_age`; true when it was removed. A folder with nothing in it counts as
// fresh, and a time in the future keeps it until that time has aged too.
bool remove_if_idle(const fs::path& session, std::chrono::nanoseconds max_age, SystemTime now) {
  const SystemTime newest = newest_mtime_in_dir(session).value_or(now);
  // An age equal to the limit still keeps the session: with a `max_age` of 60 s, a newest time 60
  // s ago stays and one 61 s ago goes.
  if (newest > now || now - newest <= max_age) return false;
  const std::string shown = vorandel_platform::utf8_lossy(session.native());
  std::error_code error;
  fs::remove_all(session, error);
  if (error) {
    vorandel_platform::log_warn(
        kLogTarget,
        fmt::format("GC: failed to remove old session: {}",
                    vorandel_platform::io_error_from_errno(error.value()).message()),
        {{"path", shown}});
    return false;
  }
  vorandel_platform::log_info(kLogTarget, "GC: removed old session", {{"path", shown}});
  return true;
}

// A folder that cannot be opened counts as not empty, so it is left in place.
bool is_empty_dir(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator it(dir, error);
  return !error && it == fs::directory_iterator();
}

void scan_and_log(const vorandel_platform::CancellationToken& stop) {
  vorandel_platform::log_debug(kLogTarget, "backup GC: starting scan");
  auto removed = gc_old_sessions(kGcMaxSessionAge, stop);
  if (!removed) {
    vorandel_platform::log_warn(
        kLogTarget, fmt::format("backup GC: scan failed: {}", removed.error().message()));
  } else if (*removed == 0) {
    vorandel_platform::log_debug(kLogTarget, "backup GC: nothing to clean");
  } else {
    vorandel_platform::log_info(kLogTarget,
                                fmt::format("backup GC: removed {} old session(s)", *removed));
  }
}

}  // namespace

// The timer hands out missed ticks without waiting: a scan begun at the second tick that lasts two
// and a half periods is followed at once by the scans of the third and fourth.
void run_gc_loop(PeriodicTimer& timer, const vorandel_platform::CancellationToken& stop,
                 const std::function<void()>& scan) {
  if (!timer.tick(stop)) return;
  while (timer.tick(stop)) scan();
}

GcTask spawn_gc_task() {
  auto tasks = std::make_unique<vorandel_platform::TaskRegistry>();
  auto started = tasks->spawn([](const vorandel_platform::CancellationToken& stop) {
    PeriodicTimer timer(kGcPeriod);
    run_gc_loop(timer, stop, [&stop] { scan_and_log(stop); });
  });
  if (!started) {
    // Old checkpoints then wait for the next start; the server runs without the clean-up.
    vorandel_platform::log_warn(kLogTarget,
                                fmt::format("backup GC: not started: {}", started.error()));
  }
  // The registry is handed over even when the spawn failed, so the caller gets a task object in
  // both cases.
  return GcTask(std::move(tasks));
}

BackupResult<std::size_t> gc_old_sessions(std::chrono::nanoseconds max_age,
                                          const vorandel_platform::CancellationToken& stop) {
  const auto root = util::path::vorandel_user_dir(kCheckpointsDirName);
  struct stat info {};
  // No usable home, or a root that cannot be looked up, counts as nothing to clean, not as an
  // error.
  if (!root || !root->is_absolute() || ::stat(root->c_str(), &info) != 0) return std::size_t{0};
  return gc_sessions_under(*root, max_age, std::chrono::system_clock::now(), stop);
}

BackupResult<std::size_t> gc_sessions_under(const fs::path& root, std::chrono::nanoseconds max_age,
                                            SystemTime now,
                                            const vorandel_platform::CancellationToken& stop) {
  std::size_t removed = 0;
  std::error_code error;
  fs::directory_iterator workspaces(root, error);
  if (error) return Failure{from_error_code(error)};
  for (; workspaces != fs::directory_iterator(); workspaces.increment(error)) {
    if (error || stop.is_cancelled()) break;
    if (!is_real_directory(*workspaces)) continue;
    const fs::path workspace = workspaces->path();
    std::error_code list_error;
    fs::directory_iterator sessions(workspace, list_error);
    // A workspace that cannot be opened is skipped, while a listing that breaks off midway fails
    // the whole scan below.
    if (list_error) continue;
    for (; sessions != fs::directory_iterator(); sessions.increment(list_error)) {
      if (list_error || stop.is_cancelled()) break;
      if (is_real_directory(*sessions) && remove_if_idle(sessions->path(), max_age, now)) {
        ++removed;
      }
    }
    if (list_error) return Failure{from_error_code(list_error)};
    // `remove` refuses a folder that is not empty, so a session created since the check survives.
    if (is_empty_dir(workspace)) fs::remove(workspace, list_error);
  }
  // A failed increment moves the iterator to the end, so the loop can finish without having seen
  // the error.
  if (error) return Failure{from_error_code(error)};
  return removed;
}

// Walks the tree with a stack of pending folders. `lstat` gives a link its own time and keeps the
// walk from following it. The time of `dir` itself is not read, so an empty or unreadable folder
// yields no value.
std::optional<SystemTime> newest_mtime_in_dir(const fs::path& dir) {
  std::optional<SystemTime> newest;
  std::vector<fs::path> pending{dir};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    fs::directory_iterator it(current, error);
    if (error) continue;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      struct stat info {};
      if (::lstat(it->path().c_str(), &info) != 0) continue;
      const SystemTime time = os::to_system_time(os::modification_time(info));
      if (!newest || time > *newest) newest = time;
      if (S_ISDIR(info.st_mode)) pending.push_back(it->path());
    }
  }
  return newest;
}

}  // namespace vorandel_tools::backup
