/*
 * Records what files looked like before a turn changed them, so that the turn can be undone.
 * `begin_turn` must come first; each save then resolves its path, claims it for the turn, copies
 * the old file or notes that there was none, and appends the change to the turn's manifest.
 * Separate mutexes guard the current turn, the claimed paths and the manifest update, and no
 * method here takes one while holding another.
 */
#include "vorandel_tools/backup/manager.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "file_copy.h"
#include "log_target.h"
#include "vorandel_platform/file_warnings.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::backup {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;

bool has_metadata(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A turn is listed by its manifest. One whose manifest is no regular file (a FIFO or device
// another program put there), or a symbolic link that leads to no file, is passed over with a
// warning: it could never be read.
bool has_regular_manifest(const fs::path& turn_dir) {
  const fs::path file = turn_dir / manifest::kManifestFileName;
  auto pass_over = [&](std::string_view why) {
    vorandel_platform::warn_once_per_file_state(
        kLogTarget, file, fmt::format("passing over {}: {}", file.string(), why));
    return false;
  };
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (vorandel_platform::is_unresolved_link(file, errno)) {
      return pass_over(vorandel_platform::kUnresolvedLinkText);
    }
    // A folder without a manifest needs no warning: `save_prior_state` makes the folder before the
    // first change is appended.
    return false;
  }
  if (S_ISREG(info.st_mode)) return true;
  return pass_over(vorandel_platform::kNotRegularFileText);
}

// The manager as the write and edit tools see it: failures become their text.
class ManagerWriteCheckpoint : public WriteCheckpoint {
 public:
  explicit ManagerWriteCheckpoint(std::shared_ptr<BackupManager> manager)
      : manager_(std::move(manager)) {}

  vorandel_platform::Status save_before_write(const fs::path& path) override {
    auto saved = manager_->save_before_write(path);
    if (!saved) return Failure{saved.error().message()};
    return {};
  }

 private:
  // Shared ownership keeps the manager alive for as long as a tool holds the handle.
  std::shared_ptr<BackupManager> manager_;
};

}  // namespace

std::size_t max_turn_id_bytes(const fs::path& session_dir) {
  // The session folder may be gone (the clean-up removed it); the usual limit then.
  const long limit = ::pathconf(session_dir.c_str(), _PC_NAME_MAX);
  // `pathconf` gives -1 both on failure and for "no limit"; both fall back to `NAME_MAX`. With a
  // limit of 255, a prefix of 5 bytes would leave 250 for the id.
  const std::size_t name_max = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  return name_max > kTurnDirPrefix.size() ? name_max - kTurnDirPrefix.size() : 0;
}

// The id becomes part of a single folder name, so it may not hold a separator or a NUL, and it
// must fit the length limit.
bool is_valid_turn_id(std::string_view turn_id, std::size_t max_bytes) {
  if (turn_id.empty() || turn_id.size() > max_bytes) return false;
  if (turn_id == "." || turn_id == "..") return false;
  // The length 3 is spelled out because the literal holds a NUL, at which a view built without a
  // length would end.
  return turn_id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

BackupManager::BackupManager(fs::path session_dir, fs::path workspace)
    : session_dir_(std::move(session_dir)), workspace_(std::move(workspace)) {}

BackupResult<std::shared_ptr<BackupManager>> BackupManager::create_session(
    const fs::path& workspace) {
  auto root = util::path::vorandel_user_dir(kCheckpointsDirName);
  // An empty HOME would put the tree below the current directory.
  if (!root || !root->is_absolute()) {
    return Failure{backup_error(BackupError::Kind::NotFound, std::string(kNoHomeDirectory))};
  }
  return create_session_in(*root, workspace);
}

BackupResult<std::shared_ptr<BackupManager>> BackupManager::create_session_in(
    const fs::path& root, const fs::path& workspace) {
  // The tree holds copies of whatever the agent changed, `.env` files included.
  if (auto made = vorandel_platform::ensure_private_dir(root); !made) {
    return Failure{from_io(std::move(made).error())};
  }
  // The new UUID gives each session its own folder, even when several work in the same workspace.
  fs::path session_dir = root / workspace_hash(workspace) / vorandel_platform::new_uuid_v4();
  if (auto made = vorandel_platform::ensure_private_dir(session_dir); !made) {
    return Failure{from_io(std::move(made).error())};
  }
  return std::shared_ptr<BackupManager>(new BackupManager(std::move(session_dir), workspace));
}

BackupStatus BackupManager::begin_turn(std::string_view turn_id) {
  const std::size_t max_bytes = max_turn_id_bytes(session_dir_);
  // A refused id leaves the turn in progress as it is: what the tools change
  // next is still recorded, and can still be rolled back.
  if (!is_valid_turn_id(turn_id, max_bytes)) {
    return Failure{
        backup_error(BackupError::Kind::InvalidInput, fmt::format(kInvalidTurnId, max_bytes))};
  }
  std::unique_lock lock(turn_mutex_);
  current_turn_ = std::string(turn_id);
  return {};
}

std::optional<std::string> BackupManager::current_turn() const {
  std::shared_lock lock(turn_mutex_);
  return current_turn_;
}

fs::path BackupManager::turn_dir(std::string_view turn_id) const {
  return session_dir_ / (std::string(kTurnDirPrefix) + std::string(turn_id));
}

BackupStatus BackupManager::save_before_write(const fs::path& path) {
  // Resolving first gives a link and its target the same key, so the file behind them is saved
  // once per turn.
  const fs::path canonical = canonicalize_or_normalize(path);
  const PathKey key(canonical);
  // The id is copied once and used throughout, so a `begin_turn` running meanwhile cannot split
  // this save between two turns.
  const auto turn = current_turn();
  if (!turn) {
    return Failure{backup_error(BackupError::Kind::InvalidInput, std::string(kNoActiveTurn))};
  }
  // False means the path is already recorded for this turn. Copying again would overwrite the
  // backup, whose name depends only on the path, with content the turn has already changed.
  if (!claim_for_save(*turn, key)) return {};
  auto saved = save_prior_state(*turn, canonical);
  // This has to run after a failed save too, or other saves of the same path would wait forever.
  finish_save(*turn, key, saved.ok());
  return saved;
}

// The copy comes before the manifest entry, so an entry does not name a backup that was never
// finished. If the append fails, the copy stays behind unlisted, and a later try truncates and
// rewrites it under the same name.
BackupStatus BackupManager::save_prior_state(const std::string& turn_id,
                                             const fs::path& canonical) {
  const fs::path dir = turn_dir(turn_id);
  const fs::path originals = dir / kOriginalsDirName;
  if (auto made = vorandel_platform::ensure_private_dir(originals); !made) {
    return Failure{from_io(std::move(made).error())};
  }
  manifest::Change change;
  change.path = vorandel_platform::utf8_lossy(canonical.native());
  if (has_metadata(canonical)) {
    const std::string name = backup_file_name(canonical);
    if (auto copied = copy_regular_file(canonical, originals / name); !copied) {
      return Failure{from_io(std::move(copied).error())};
    }
    change.op = manifest::ChangeOp::Modify;
    change.backup = std::string(kOriginalsDirName) + "/" + name;
  } else {
    // No backup is named here; undoing a create removes the file instead of copying one back.
    change.op = manifest::ChangeOp::Create;
  }
  return append_to_manifest(dir, turn_id, {&change, 1});
}

BackupStatus BackupManager::append_to_manifest(const fs::path& turn_dir, std::string_view turn_id,
                                               std::span<const manifest::Change> changes) {
  const fs::path file = turn_dir / manifest::kManifestFileName;
  // The lock covers both the read and the rewrite. Without it, two saves of different paths could
  // start from the same list, and the later write would drop the other's change.
  std::lock_guard lock(manifest_mutex_);
  manifest::Manifest manifest;
  if (has_metadata(file)) {
    auto read = manifest::read_manifest(turn_dir);
    if (!read) return Failure{std::move(read).error()};
    manifest = std::move(*read);  // its own id and start time stay
  } else {
    manifest = manifest::new_manifest(std::string(turn_id));
  }
  // New changes go at the end, because a rollback walks the list backwards to undo the latest
  // first.
  manifest.changes.insert(manifest.changes.end(), changes.begin(), changes.end());
  return manifest::write_manifest(turn_dir, manifest);
}

// A session folder that is gone gives an empty list, but a listing that breaks off gives an error,
// not a partial list. Ids are sorted as text, so "10" comes before "9", and `restore_to_turn`
// undoes the turns that follow its target in this order.
BackupResult<std::vector<std::string>> BackupManager::list_turns() const {
  std::vector<std::string> turns;
  if (!has_metadata(session_dir_)) return turns;
  vorandel_platform::FileWarningSweep warnings(kLogTarget);
  std::error_code error;
  fs::directory_iterator it(session_dir_, error);
  if (error) return Failure{from_io(vorandel_platform::io_error_from_errno(error.value()))};
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = vorandel_platform::utf8_lossy(it->path().filename().native());
    if (name.starts_with(kTurnDirPrefix) && has_regular_manifest(it->path())) {
      turns.push_back(name.substr(kTurnDirPrefix.size()));
    }
  }
  if (error) return Failure{from_io(vorandel_platform::io_error_from_errno(error.value()))};
  std::sort(turns.begin(), turns.end());
  return turns;
}

// `saved_paths_` holds the paths claimed for a turn, and `saving_paths_` those among them whose
// copy is still running. True obliges the caller to call `finish_save`.
bool BackupManager::claim_for_save(const std::string& turn_id, const PathKey& key) {
  std::unique_lock lock(saved_mutex_);
  // The first save of a path copies it before anyone may write it: a second
  // save waits here until that copy is recorded, or has failed and is free.
  saved_changed_.wait(lock, [&] {
    auto it = saving_paths_.find(turn_id);
    return it == saving_paths_.end() || !it->second.contains(key);
  });
  // After the wait, a key that is still present belongs to a finished save; after a failed one it
  // is gone, and this caller takes over.
  if (!saved_paths_[turn_id].insert(key).second) return false;
  saving_paths_[turn_id].insert(key);
  return true;
}

void BackupManager::finish_save(const std::string& turn_id, const PathKey& key, bool recorded) {
  {
    std::lock_guard lock(saved_mutex_);
    if (auto it = saving_paths_.find(turn_id); it != saving_paths_.end()) {
      it->second.erase(key);
      // Dropping the empty set keeps finished turns from piling up in the map.
      if (it->second.empty()) saving_paths_.erase(it);
    }
    if (!recorded) {
      if (auto it = saved_paths_.find(turn_id); it != saved_paths_.end()) it->second.erase(key);
    }
  }
  // Waiters for different paths share this condition variable, so all are woken and each checks
  // its own path again.
  saved_changed_.notify_all();
}

// Marks a path as recorded without copying or waiting. False also covers a path whose save is
// still running.
bool BackupManager::claim_recorded(const std::string& turn_id, const PathKey& key) {
  std::lock_guard lock(saved_mutex_);
  return saved_paths_[turn_id].insert(key).second;
}

// A forgotten path can be claimed again, so its next save in that turn makes a new copy. An
// unknown turn is ignored.
void BackupManager::forget(const std::string& turn_id, const std::vector<PathKey>& keys) {
  std::lock_guard lock(saved_mutex_);
  auto it = saved_paths_.find(turn_id);
  if (it == saved_paths_.end()) return;
  for (const PathKey& key : keys) it->second.erase(key);
}

// Returns a copy, usable after the lock is released; it may include paths whose save has not
// finished.
std::set<PathKey> BackupManager::recorded_paths(const std::string& turn_id) const {
  std::lock_guard lock(saved_mutex_);
  auto it = saved_paths_.find(turn_id);
  return it == saved_paths_.end() ? std::set<PathKey>{} : it->second;
}

// `manager` must not be null: the handle would still test as set, and the first save would
// dereference the null pointer.
WriteCheckpointHandle as_write_checkpoint(std::shared_ptr<BackupManager> manager) {
  return std::make_shared<ManagerWriteCheckpoint>(std::move(manager));
}

}  // namespace vorandel_tools::backup
