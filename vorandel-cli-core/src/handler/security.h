#pragma once

// The permission and checkpoint state that the handlers of one stdio server share for the
// life of the process. The command line has none, so its permission and checkpoint methods
// refuse.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "vorandel_platform/result.h"

namespace vorandel_tools::backup {
class BackupManager;
}
namespace vorandel_tools::policy {
class PolicyEngine;
}

namespace vorandel_cli_core::handler {

using BackupManagerHandle = std::shared_ptr<vorandel_tools::backup::BackupManager>;

// A new checkpoint session for the workspace under ~/.vorandel/checkpoints; the error is the
// checkpoint manager's text.
vorandel_platform::Result<BackupManagerHandle> create_backup_session(
    const std::filesystem::path& workspace);

// Checkpoint managers by workspace path exactly as the requests give it (not normalised: two
// spellings of one folder are two checkpoint sessions); created on first use.
struct BackupManagerMap {
  using CreateSession = std::function<vorandel_platform::Result<BackupManagerHandle>(
      const std::filesystem::path& workspace)>;

  CreateSession create_session = create_backup_session;
  std::shared_mutex mutex;
  std::map<std::string, BackupManagerHandle> managers;
};

// Copies share everything.
struct SecurityContext {
  SecurityContext();

  // Allows, refuses or asks about the tool calls the host runs; keeps each session's
  // grants and YOLO mode.
  std::shared_ptr<vorandel_tools::policy::PolicyEngine> policy;
  std::shared_ptr<BackupManagerMap> backup_managers = std::make_shared<BackupManagerMap>();

  // The workspace's checkpoint manager, created on first use. Nothing (and a warning in the
  // log) when it cannot be created; the next call tries again.
  BackupManagerHandle ensure_backup(const std::string& workspace) const;
  // The workspace's manager when one has been created; never creates one.
  BackupManagerHandle find_backup(const std::string& workspace) const;
};

}  // namespace vorandel_cli_core::handler
