/*
 * Records the file changes made in a workspace between two calls, with the old contents needed to
 * undo them. snapshot_workspace copies the tracked files into a new staging folder of the
 * manager's current turn and notes a stamp for each copy. commit_snapshot later compares the
 * workspace with those stamps, moves the copies of changed and deleted files into the turn's
 * originals folder, and appends the changes to the turn's manifest. The commit takes the snapshot
 * by value and removes its staging folder, so a snapshot serves for one commit.
 */
#include "vorandel_tools/backup/snapshot.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "file_copy.h"
#include "log_target.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "workspace_walk.h"

namespace vorandel_tools::backup {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;

constexpr std::string_view kStagingDirPrefix = "staging-";

// Source, configuration, documentation and data files: what an agent's
// commands typically change and a user wants back.
// clang-format off
constexpr std::array<std::string_view, 79> kTrackedExtensions = {
    "rs", "ts", "tsx", "js", "jsx", "mjs", "cjs", "py", "go", "java", "c", "h", "cpp", "hpp",
    "cs", "rb", "php", "swift", "kt", "scala", "lua", "r", "pl", "ex", "exs", "zig", "nim",
    "dart", "sh", "bash", "zsh", "fish", "bat", "ps1", "json", "toml", "yml", "yaml", "xml",
    "env", "ini", "conf", "cfg", "properties", "lock", "editorconfig", "md", "txt", "rst",
    "adoc", "tex", "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "csv", "tsv", "html",
    "htm", "css", "scss", "sass", "less", "vue", "svelte", "sql", "graphql", "proto", "hbs",
    "ejs", "pug", "jinja", "j2", "tf", "hcl", "ipynb"};

// Compared with the whole file name and with case kept: "Makefile" matches, "makefile" does not.
// Names such as ".env.local" need an entry here because their extension, "local", is not in the
// table above.
constexpr std::array<std::string_view, 23> kTrackedNames = {
    ".env", ".npmrc", ".nvmrc", "Gemfile", ".babelrc", "Makefile", "Procfile", "Rakefile",
    ".eslintrc", ".gitignore", ".env.local", "Dockerfile", ".gitmodules", ".prettierrc",
    "Jenkinsfile", ".dockerignore", ".editorconfig", ".ruby-version", ".gitattributes",
    ".tool-versions", ".env.production", ".python-version", ".env.development"};

// Version control, dependencies, build output and caches.
constexpr std::array<std::string_view, 13> kSkippedDirs = {
    ".git", "dist", ".tox", "build", ".venv", ".next", ".nuxt", "target", ".turbo", ".output",
    "__pycache__", ".mypy_cache", "node_modules"};
// clang-format on

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

// Time and size of the file, used to notice a change without reading contents. The call to stat
// follows links. Empty when stat fails for whatever reason.
std::optional<FileStamp> stamp_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const vorandel_platform::os::FileTime modified = vorandel_platform::os::modification_time(info);
  return FileStamp{modified.seconds, modified.nanoseconds,
                   static_cast<std::uint64_t>(info.st_size)};
}

// Removes a snapshot's staging folder when the commit ends, however it ends.
class StagingRemoval {
 public:
  explicit StagingRemoval(fs::path dir) : dir_(std::move(dir)) {}
  ~StagingRemoval() {
    // The overload that takes an error code reports file system errors through it instead of
    // throwing, which a destructor must not do. A failed removal therefore does not alter the
    // result of the commit.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A copy would delete the folder at the end of its own life, while the first owner might still
  // be moving files out of it.
  StagingRemoval(const StagingRemoval&) = delete;
  StagingRemoval& operator=(const StagingRemoval&) = delete;

 private:
  fs::path dir_;
};

}  // namespace

// Tries the extension in lower case first, then the whole name. "Main.CPP" is tracked through
// "cpp", ".env" through the name table, and "a.tar.gz" not at all, since only "gz" is looked up.
// Names that are not valid UTF-8 are not tracked.
bool is_tracked_file(const fs::path& path) {
  const std::string name = path.filename().native();
  if (!vorandel_platform::is_valid_utf8(name)) return false;
  // A name that begins with its only "." (".env") has no extension.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0 && name != "..") {
    const std::string extension = vorandel_platform::to_lower_ascii(name.substr(dot + 1));
    if (contains(kTrackedExtensions, extension)) return true;
  }
  return contains(kTrackedNames, name);
}

bool should_skip_dir(std::string_view name) { return contains(kSkippedDirs, name); }

StagedWorkspace scan_and_stage_workspace(const fs::path& workspace, const fs::path& staging_dir) {
  StagedWorkspace staged;
  walk_tracked_files(workspace, [&](const fs::path& path) {
    const fs::path canonical = canonicalize_or_normalize(path);
    PathKey key(canonical);
    // Taken before the copy, so that a write landing during or after the copy leaves a stamp that
    // differs from this one, and the file shows up as changed.
    const auto stamp = stamp_of(path);
    if (!stamp) {
      // Files that were present but have no copy are remembered too; otherwise the comparison
      // would take them for newly created ones.
      staged.unstaged.insert(std::move(key));
      return;
    }
    auto copied = copy_regular_file(canonical, staging_dir / backup_file_name(canonical));
    if (!copied) {
      vorandel_platform::log_debug(
          kLogTarget,
          fmt::format("snapshot cannot copy {}: {}",
                      vorandel_platform::utf8_lossy(canonical.native()), copied.error().message()));
      staged.unstaged.insert(std::move(key));
      return;
    }
    staged.files.insert_or_assign(std::move(key), *stamp);
  });
  return staged;
}

// Works in two passes: the recorded files are looked up by path to find changed and deleted ones,
// then a second walk finds files the first one did not meet. The staged name is worked out again
// from the path, so it must come out as it did when the copy was made.
WorkspaceDiff diff_workspace(const fs::path& workspace, const StagedWorkspace& staged) {
  WorkspaceDiff diff;
  for (const auto& [key, before] : staged.files) {
    const auto now = stamp_of(key.path());
    if (!now) {
      diff.deleted.push_back({key.path(), backup_file_name(key.path())});
    } else if (*now != before) {
      diff.changed.push_back({key.path(), backup_file_name(key.path())});
    }
  }
  walk_tracked_files(workspace, [&](const fs::path& path) {
    PathKey key(canonicalize_or_normalize(path));
    if (!staged.files.contains(key) && !staged.unstaged.contains(key)) {
      diff.created.push_back(key.path());
    }
  });
  return diff;
}

// Returns nothing when no turn is open or when either folder cannot be made; nothing has been
// copied by then.
std::optional<WorkspaceSnapshot> snapshot_workspace(BackupManager& manager,
                                                    const fs::path& workspace) {
  auto turn_id = manager.current_turn();
  if (!turn_id) return std::nullopt;
  const fs::path turn_dir = manager.turn_dir(*turn_id);
  fs::path originals = turn_dir / kOriginalsDirName;
  // Copies go to a folder of their own: a backup already recorded in the turn
  // under the same name must not be replaced by a newer copy.
  fs::path staging =
      turn_dir / (std::string(kStagingDirPrefix) + vorandel_platform::new_uuid_v4_simple());
  if (!vorandel_platform::ensure_private_dir(originals) ||
      !vorandel_platform::ensure_private_dir(staging)) {
    return std::nullopt;
  }
  StagedWorkspace staged = scan_and_stage_workspace(workspace, staging);
  return WorkspaceSnapshot{std::move(*turn_id), std::move(originals), std::move(staging),
                           std::move(staged)};
}

BackupStatus commit_snapshot(BackupManager& manager, WorkspaceSnapshot snapshot,
                             const fs::path& workspace) {
  // Set up before the first return, so the staging folder also goes when nothing changed or a step
  // fails.
  const StagingRemoval removal(snapshot.staging_dir);
  const WorkspaceDiff diff = diff_workspace(workspace, snapshot.staged);
  if (diff.changed.empty() && diff.created.empty() && diff.deleted.empty()) return {};

  // A rollback may have removed the turn folder since the snapshot.
  if (auto made = vorandel_platform::ensure_private_dir(snapshot.originals_dir); !made) {
    return Failure{from_io(std::move(made).error())};
  }
  const std::string& turn_id = snapshot.turn_id;
  std::vector<manifest::Change> changes;
  // Holds only the paths claimed by this call. Undoing them on failure leaves claims made earlier
  // in the turn as they were.
  std::vector<PathKey> claimed;
  auto give_up = [&](BackupError error) -> BackupStatus {
    manager.forget(turn_id, claimed);
    return Failure{std::move(error)};
  };

  for (const auto* list : {&diff.changed, &diff.deleted}) {
    for (const StagedPath& item : *list) {
      PathKey key(item.path);
      // A path the turn already recorded keeps its earlier, older backup.
      if (!manager.claim_recorded(turn_id, key)) continue;
      // Added before the rename, so that a failed rename releases the claim on this path as well.
      claimed.push_back(std::move(key));
      const fs::path from = snapshot.staging_dir / item.staged_name;
      const fs::path to = snapshot.originals_dir / item.staged_name;
      // Both folders lie in the same turn folder, so a rename moves the copy without writing its
      // contents again. It must happen before the staging folder is removed.
      if (std::rename(from.c_str(), to.c_str()) != 0) {
        return give_up(from_io(vorandel_platform::io_error_from_errno(errno)));
      }
      // A deleted file is recorded as Modify too, because in both cases there is an old content to
      // put back. The backup is named relative to the turn folder.
      changes.push_back({manifest::ChangeOp::Modify,
                         vorandel_platform::utf8_lossy(item.path.native()),
                         std::string(kOriginalsDirName) + "/" + item.staged_name});
    }
  }
  for (const fs::path& path : diff.created) {
    PathKey key(path);
    if (!manager.claim_recorded(turn_id, key)) continue;
    claimed.push_back(std::move(key));
    // There is no earlier content for a created file, hence no backup name.
    changes.push_back(
        {manifest::ChangeOp::Create, vorandel_platform::utf8_lossy(path.native()), std::nullopt});
  }
  // Differences were found, but the turn had already recorded each of those paths.
  if (changes.empty()) return {};
  // Comes last, so that the manifest names backups only once they are in the originals folder.
  if (auto appended = manager.append_to_manifest(manager.turn_dir(turn_id), turn_id, changes);
      !appended) {
    return give_up(std::move(appended).error());
  }
  return {};
}

}  // namespace vorandel_tools::backup
