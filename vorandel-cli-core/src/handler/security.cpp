/*
 * Hands out one checkpoint manager per workspace string and creates it when a caller first needs
 * it. Lookups go through find_backup under a shared lock; ensure_backup tries that first and takes
 * the exclusive lock only when nothing is there. The map and its mutex sit behind a shared
 * pointer, so copies of a SecurityContext work on the same managers.
 */
#include "handler/security.h"

#include <fmt/format.h>

#include <mutex>

#include "vorandel_platform/logging.h"
#include "vorandel_tools/backup/manager.h"
#include "vorandel_tools/policy/engine.h"

namespace vorandel_cli_core::handler {

namespace {

constexpr std::string_view kLogTarget = "vorandel_cli_core::handler";
constexpr std::string_view kBackupSessionFailed = "failed to create backup session: {}";

}  // namespace

vorandel_platform::Result<BackupManagerHandle> create_backup_session(
    const std::filesystem::path& workspace) {
  auto manager = vorandel_tools::backup::BackupManager::create_session(workspace);
  // Only the text of the manager's error goes on; ensure_backup puts it into its warning.
  if (!manager) return vorandel_platform::Failure{manager.error().message()};
  return std::move(*manager);
}

SecurityContext::SecurityContext()
    : policy(std::make_shared<vorandel_tools::policy::PolicyEngine>()) {}

BackupManagerHandle SecurityContext::ensure_backup(const std::string& workspace) const {
  if (BackupManagerHandle found = find_backup(workspace)) return found;
  BackupManagerMap& map = *backup_managers;
  // Held across the creation, so that two first requests for one workspace share one
  // manager (and one checkpoint session).
  std::unique_lock<std::shared_mutex> write(map.mutex);
  // A second look is needed because find_backup has released its shared lock by now, so another
  // thread may have added the manager in between.
  if (auto it = map.managers.find(workspace); it != map.managers.end()) return it->second;
  auto created = map.create_session(workspace);
  if (!created) {
    vorandel_platform::log_warn(kLogTarget, fmt::format(kBackupSessionFailed, created.error()));
    return nullptr;
  }
  map.managers.emplace(workspace, *created);
  return *created;
}

BackupManagerHandle SecurityContext::find_backup(const std::string& workspace) const {
  BackupManagerMap& map = *backup_managers;
  std::shared_lock<std::shared_mutex> read(map.mutex);
  auto it = map.managers.find(workspace);
  return it == map.managers.end() ? nullptr : it->second;
}

}  // namespace vorandel_cli_core::handler
