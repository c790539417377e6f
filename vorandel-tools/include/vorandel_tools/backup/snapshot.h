#pragma once

// Checkpoints around a process run, which may change any file: before the run
// every tracked file of the workspace is copied aside and its time and size
// noted; afterwards the files that changed, disappeared or appeared are
// recorded in the turn, with the copies of the first two as their backups.
//
//   auto snapshot = snapshot_workspace(*manager, workspace);   // none: not recorded
//   ... run ...
//   if (snapshot) {
//     if (auto done = commit_snapshot(*manager, std::move(*snapshot), workspace); !done)
//       log_warn(..., done.error().message());
//   }
//
// Only tracked files count (source, configuration, documents; see
// is_tracked_file), and version-control, dependency, build and cache folders
// are never entered. Files are compared by modification time and size only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_tools/backup/error.h"
#include "vorandel_tools/backup/manager.h"
#include "vorandel_tools/backup/path_key.h"

namespace vorandel_tools::backup {

struct FileStamp {
  std::int64_t mtime_seconds = 0;  // 0 and 0: the system gave no time
  std::int64_t mtime_nanoseconds = 0;
  std::uint64_t size = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct StagedWorkspace {
  std::map<PathKey, FileStamp> files;  // canonical paths of the files copied aside
  // Tracked files that could not be examined or copied: they existed before
  // the run, so they are never taken for files the run created.
  std::set<PathKey> unstaged;
};

struct WorkspaceSnapshot {
  std::string turn_id;  // the commit records into this turn, whatever turn runs then
  std::filesystem::path originals_dir;
  std::filesystem::path staging_dir;  // this snapshot's own copies, removed by the commit
  StagedWorkspace staged;
};

struct StagedPath {
  std::filesystem::path path;
  std::string staged_name;  // the name of its copy, and of its backup
};

struct WorkspaceDiff {
  std::vector<StagedPath> changed;
  std::vector<std::filesystem::path> created;
  std::vector<StagedPath> deleted;
};

// Copies the workspace's tracked files into a folder of its own inside the
// current turn. None when there is no current turn or a folder cannot be
// created: the run then goes unrecorded.
std::optional<WorkspaceSnapshot> snapshot_workspace(BackupManager& manager,
                                                    const std::filesystem::path& workspace);

// Records what the run changed: "modify" for changed and deleted files, then
// "create" for new ones, in one manifest append. A file the turn has already
// recorded keeps its earlier, older record and backup. The staging folder is
// removed whatever the outcome.
BackupStatus commit_snapshot(BackupManager& manager, WorkspaceSnapshot snapshot,
                             const std::filesystem::path& workspace);

// The blocking halves, usable on their own.
StagedWorkspace scan_and_stage_workspace(const std::filesystem::path& workspace,
                                         const std::filesystem::path& staging_dir);
WorkspaceDiff diff_workspace(const std::filesystem::path& workspace, const StagedWorkspace& staged);

bool is_tracked_file(const std::filesystem::path& path);
bool should_skip_dir(std::string_view name);

}  // namespace vorandel_tools::backup
