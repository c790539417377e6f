#pragma once

// The checkpoint session of one workspace: the turn in progress, which paths
// each turn has recorded, and rollback to the end of an earlier turn.
//
//   auto manager = BackupManager::create_session("/home/u/project");
//   (*manager)->begin_turn("0001");
//   (*manager)->save_before_write("/home/u/project/a.txt");   // before the write
//   ...
//   auto undone = (*manager)->restore_to_turn("0001");        // undo later turns
//
// On disk: {root}/{workspace_hash}/{session uuid}/turn-{id}/manifest.json and
// .../originals/{path_hash}.bak. Shared by reference counting; every member is
// safe to call from several threads at once.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_tools/backup/error.h"
#include "vorandel_tools/backup/manifest.h"
#include "vorandel_tools/backup/path_key.h"
#include "vorandel_tools/backup/write_checkpoint.h"

namespace vorandel_tools::backup {

struct WorkspaceSnapshot;

inline constexpr std::string_view kCheckpointsDirName = "checkpoints";
inline constexpr std::string_view kTurnDirPrefix = "turn-";
inline constexpr std::string_view kOriginalsDirName = "originals";

inline constexpr std::string_view kNoHomeDirectory = "cannot resolve home directory";
inline constexpr std::string_view kNoActiveTurn = "no active turn — call begin_turn() first";
// Format string; {} is the longest id the file system takes.
inline constexpr std::string_view kInvalidTurnId =
    "invalid turn id: it must name one folder: not empty, \".\" or \"..\", without \"/\", "
    "\"\\\" or NUL, and at most {} bytes long";

// The longest turn id, in bytes, that the file system holding `session_dir`
// takes in a folder name "turn-{id}".
std::size_t max_turn_id_bytes(const std::filesystem::path& session_dir);

// A turn id is used verbatim in the folder name "turn-{id}", so any text is
// taken that names exactly one folder there: not empty, "." or "..", without
// "/", "\" or NUL, and at most `max_bytes` bytes.
bool is_valid_turn_id(std::string_view turn_id, std::size_t max_bytes);

struct RestoreResult {
  std::vector<std::string> restored;           // paths copied back from their backups
  std::vector<std::string> removed;            // paths deleted because an undone turn created them
  std::vector<std::string> rolled_back_turns;  // the turns undone, in ascending order
  // Changes that could not be undone: the backup is gone, or the file's folder
  // is now reached through a symbolic link. Each is also logged.
  std::vector<std::string> not_restored;
};

class BackupManager {
 public:
  // A new session folder for `workspace` (the path exactly as the caller has
  // it) under {home}/.vorandel/checkpoints, created private (0700).
  static BackupResult<std::shared_ptr<BackupManager>> create_session(
      const std::filesystem::path& workspace);
  // The same under a given checkpoint root.
  static BackupResult<std::shared_ptr<BackupManager>> create_session_in(
      const std::filesystem::path& root, const std::filesystem::path& workspace);

  BackupManager(const BackupManager&) = delete;
  BackupManager& operator=(const BackupManager&) = delete;

  // Makes `turn_id` the turn that later changes are recorded in. An id that
  // is_valid_turn_id refuses fails with InvalidInput and changes nothing: the
  // turn in progress goes on, so later changes are still recorded.
  BackupStatus begin_turn(std::string_view turn_id);
  std::optional<std::string> current_turn() const;

  // Records `path`'s state before its first change in the current turn: a
  // copy of an existing file ("modify"), or a note that it did not exist
  // ("create"). Later calls for the same path in the turn do nothing; a call
  // made while another is still copying the path waits for it.
  BackupStatus save_before_write(const std::filesystem::path& path);

  // Adds `changes` to the end of `turn_dir`'s manifest, starting the manifest
  // when there is none. The turn folder must exist. Appends are serialised and
  // the file is replaced atomically, so overlapping appends lose nothing.
  BackupStatus append_to_manifest(const std::filesystem::path& turn_dir, std::string_view turn_id,
                                  std::span<const manifest::Change> changes);

  // The ids of the turns that have a manifest, in ascending byte order; empty
  // when the session folder does not exist.
  BackupResult<std::vector<std::string>> list_turns() const;

  // Rolls the workspace back to the end of `turn_id`: every later turn is
  // undone, newest first, and its folder removed. Every manifest to be undone
  // is read and checked before anything is changed: a path outside the
  // workspace that this session did not record itself, or a backup outside
  // its turn folder, fails with InvalidData.
  BackupResult<RestoreResult> restore_to_turn(std::string_view turn_id);

  const std::filesystem::path& session_dir() const { return session_dir_; }
  const std::filesystem::path& workspace() const { return workspace_; }
  std::filesystem::path turn_dir(std::string_view turn_id) const;

 private:
  friend BackupStatus commit_snapshot(BackupManager& manager, WorkspaceSnapshot snapshot,
                                      const std::filesystem::path& workspace);

  BackupManager(std::filesystem::path session_dir, std::filesystem::path workspace);

  // save_before_write's claim on a path: false when the turn has recorded it;
  // otherwise marks it as being recorded (waiting while another call is).
  bool claim_for_save(const std::string& turn_id, const PathKey& key);
  void finish_save(const std::string& turn_id, const PathKey& key, bool recorded);
  // A snapshot commit's claim: its copy is already taken, so it never waits;
  // false when the turn has recorded the path or is recording it.
  bool claim_recorded(const std::string& turn_id, const PathKey& key);
  void forget(const std::string& turn_id, const std::vector<PathKey>& keys);
  std::set<PathKey> recorded_paths(const std::string& turn_id) const;

  BackupStatus save_prior_state(const std::string& turn_id, const std::filesystem::path& canonical);

  const std::filesystem::path session_dir_;
  const std::filesystem::path workspace_;

  mutable std::shared_mutex turn_mutex_;
  std::optional<std::string> current_turn_;

  mutable std::mutex saved_mutex_;
  std::condition_variable saved_changed_;
  std::map<std::string, std::set<PathKey>> saved_paths_;   // recorded or being recorded
  std::map<std::string, std::set<PathKey>> saving_paths_;  // being recorded by a save

  // Held across one manifest's read, change and rewrite: appends to a turn
  // must not overwrite each other.
  std::mutex manifest_mutex_;
};

// The manager as the write and edit tools hold it.
WriteCheckpointHandle as_write_checkpoint(std::shared_ptr<BackupManager> manager);

}  // namespace vorandel_tools::backup
