// Rollback: undoing the recorded turns after a given one, newest first.

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "file_copy.h"
#include "log_target.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/backup/manager.h"

namespace vorandel_tools::backup {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;

struct TurnToUndo {
  std::string id;
  fs::path dir;
  manifest::Manifest manifest;
};

BackupError backup_error_from_errno() {
  return from_io(vorandel_platform::io_error_from_errno(errno));
}

BackupError untrusted(std::string_view what, std::string_view value) {
  return backup_error(
      BackupError::Kind::InvalidData,
      fmt::format("invalid manifest: {} {}", what, vorandel_platform::debug_quoted(value)));
}

bool is_within(const fs::path& path, const fs::path& root) {
  auto path_it = path.begin();
  for (auto root_it = root.begin(); root_it != root.end(); ++root_it, ++path_it) {
    if (root_it->empty()) continue;  // a trailing separator of the root
    if (path_it == path.end() || *path_it != *root_it) return false;
  }
  return true;
}

// Recorded paths are canonical: absolute, without "." or "..". Anything else,
// or one holding a NUL that the system calls would cut at, was not written by
// this program.
bool is_canonical_form(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  const fs::path path(text);
  return path.is_absolute() && path == path.lexically_normal() &&
         std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// "originals/{name}" with one plain file name: the backup stays in its turn.
bool is_backup_in_turn(std::string_view backup) {
  const std::string prefix = std::string(kOriginalsDirName) + "/";
  if (!backup.starts_with(prefix)) return false;
  const std::string_view name = backup.substr(prefix.size());
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

BackupStatus check_manifest(const manifest::Manifest& manifest, const fs::path& workspace,
                            const std::set<PathKey>& recorded_here) {
  for (const manifest::Change& change : manifest.changes) {
    if (!is_canonical_form(change.path)) {
      return Failure{untrusted("path that is not canonical", change.path)};
    }
    // This session wrote the file itself when it holds the key (a write the
    // user allowed outside the workspace); any other path must lie inside.
    const fs::path path(change.path);
    if (!is_within(path, workspace) && !recorded_here.contains(PathKey(path))) {
      return Failure{untrusted("path outside the workspace", change.path)};
    }
    if (change.backup && !is_backup_in_turn(*change.backup)) {
      return Failure{untrusted("backup outside the turn folder", *change.backup)};
    }
  }
  return {};
}

// The folder of a recorded path still resolves to itself: a folder replaced by
// a link since would send the restore elsewhere. Its own error when it cannot
// be resolved (the folder was deleted).
BackupResult<bool> folder_unchanged(const fs::path& path) {
  std::error_code error;
  const fs::path parent = path.parent_path();
  const fs::path resolved = fs::canonical(parent, error);
  if (error) return Failure{from_io(vorandel_platform::io_error_from_errno(error.value()))};
  return resolved == parent;
}

void not_restored(RestoreResult& result, const std::string& path, std::string_view why) {
  vorandel_platform::log_warn(kLogTarget, fmt::format("rollback cannot restore {}: {}", path, why));
  result.not_restored.push_back(path);
}

BackupStatus restore_file(const fs::path& backup, const std::string& path_text,
                          RestoreResult& result) {
  const fs::path path(path_text);
  auto unchanged = folder_unchanged(path);
  if (!unchanged) return Failure{std::move(unchanged).error()};
  if (!*unchanged) {
    not_restored(result, path_text, "its folder is now reached through a symbolic link");
    return {};
  }
  // A link, FIFO or device put in the file's place is replaced, never written through.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) &&
      ::unlink(path.c_str()) != 0) {
    return Failure{backup_error_from_errno()};
  }
  if (auto copied = copy_regular_file(backup, path); !copied) {
    return Failure{from_io(std::move(copied).error())};
  }
  result.restored.push_back(path_text);
  return {};
}

BackupStatus remove_created(const std::string& path_text, RestoreResult& result) {
  const fs::path path(path_text);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};  // already gone
  auto unchanged = folder_unchanged(path);
  if (!unchanged) return Failure{std::move(unchanged).error()};
  if (!*unchanged) {
    not_restored(result, path_text, "its folder is now reached through a symbolic link");
    return {};
  }
  if (::unlink(path.c_str()) != 0) return Failure{backup_error_from_errno()};
  result.removed.push_back(path_text);
  return {};
}

BackupStatus undo_turn(const TurnToUndo& turn, RestoreResult& result) {
  const auto& changes = turn.manifest.changes;
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    BackupStatus undone;
    if (change->op == manifest::ChangeOp::Create) {
      undone = remove_created(change->path, result);
    } else if (change->backup) {
      const fs::path backup = turn.dir / *change->backup;
      struct stat info {};
      if (::lstat(backup.c_str(), &info) != 0) {
        if (errno != ENOENT) return Failure{backup_error_from_errno()};
        not_restored(result, change->path, "its backup is missing");
        continue;
      }
      undone = restore_file(backup, change->path, result);
    }
    if (!undone) return undone;
  }
  std::error_code error;
  if (fs::exists(fs::symlink_status(turn.dir, error))) {
    fs::remove_all(turn.dir, error);
    if (error) return Failure{from_io(vorandel_platform::io_error_from_errno(error.value()))};
  }
  return {};
}

}  // namespace

BackupResult<RestoreResult> BackupManager::restore_to_turn(std::string_view turn_id) {
  auto turns = list_turns();
  if (!turns) return Failure{std::move(turns).error()};
  std::sort(turns->begin(), turns->end());
  const auto found = std::find(turns->begin(), turns->end(), turn_id);
  if (found == turns->end()) {
    return Failure{
        backup_error(BackupError::Kind::NotFound, fmt::format("turn {} not found", turn_id))};
  }

  // Everything to be undone is read and checked first, so that a damaged or
  // planted manifest changes nothing.
  const fs::path workspace = canonicalize_or_normalize(workspace_);
  std::vector<TurnToUndo> to_undo;
  for (auto id = std::next(found); id != turns->end(); ++id) {
    TurnToUndo turn{*id, turn_dir(*id), {}};
    auto read = manifest::read_manifest(turn.dir);
    if (!read) return Failure{std::move(read).error()};
    turn.manifest = std::move(*read);
    if (auto checked = check_manifest(turn.manifest, workspace, recorded_paths(turn.id));
        !checked) {
      return Failure{std::move(checked).error()};
    }
    to_undo.push_back(std::move(turn));
  }

  RestoreResult result;
  for (auto turn = to_undo.rbegin(); turn != to_undo.rend(); ++turn) {
    if (auto undone = undo_turn(*turn, result); !undone) return Failure{std::move(undone).error()};
  }
  {
    std::lock_guard lock(saved_mutex_);
    for (const TurnToUndo& turn : to_undo) saved_paths_.erase(turn.id);
  }
  for (TurnToUndo& turn : to_undo) result.rolled_back_turns.push_back(std::move(turn.id));
  return result;
}

}  // namespace vorandel_tools::backup
