/*
 * Takes the held checkpoint before a write and turns its failure into a warning, so the caller's
 * write goes ahead either way; an empty handle means no checkpoint.
 */
#include "backup/checkpoint_hook.h"

#include <fmt/format.h>

#include "vorandel_platform/logging.h"

namespace vorandel_tools::backup {

void save_before_write_or_warn(const WriteCheckpointHandle& backup,
                               const std::filesystem::path& path) {
  if (!backup) return;
  auto saved = backup->save_before_write(path);
  if (!saved) {
    vorandel_platform::log_warn(
        "vorandel_tools::backup",
        fmt::format("backup failed for {}: {}", path.string(), saved.error()));
  }
}

}  // namespace vorandel_tools::backup
