/*
 * Finds the tracked files of a workspace with an explicit stack of folders instead of recursion.
 * The tracked files of a folder are visited before its subfolders are entered, and a folder that
 * cannot be opened is dropped while the walk goes on.
 */
#include "workspace_walk.h"

#include <string>
#include <system_error>
#include <vector>

#include "vorandel_platform/text.h"
#include "vorandel_tools/backup/snapshot.h"

namespace vorandel_tools::backup {
namespace {

namespace fs = std::filesystem;

bool is_skipped(const fs::path& name) {
  const std::string& text = name.native();
  return vorandel_platform::is_valid_utf8(text) && should_skip_dir(text);
}

// The workspace folder's own name, trailing separators aside ("/a/build/" is
// "build").
fs::path folder_name(const fs::path& folder) {
  std::string text = folder.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text).filename();
}

}  // namespace

void walk_tracked_files(const fs::path& workspace,
                        const std::function<void(const fs::path&)>& visit) {
  if (is_skipped(folder_name(workspace))) return;
  std::vector<fs::path> pending{workspace};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error) continue;
    // Gathered apart and pushed in reverse, because the stack is popped from its end: for a
    // listing of a, b it ends in b, a, and a comes out first.
    std::vector<fs::path> subdirs;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      // Describes a link itself, not its target, so links are neither entered nor visited.
      const fs::file_status status = it->symlink_status(error);
      if (error) continue;
      const fs::path& path = it->path();
      if (fs::is_directory(status)) {
        if (!is_skipped(path.filename())) subdirs.push_back(path);
      } else if (fs::is_regular_file(status) && is_tracked_file(path)) {
        visit(path);
      }
    }
    // Depth first: the folders listed here are entered next, in listing order.
    pending.insert(pending.end(), subdirs.rbegin(), subdirs.rend());
  }
}

}  // namespace vorandel_tools::backup
