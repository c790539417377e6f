#pragma once

// The request dispatcher: one host request in, one reply out. It asks the runtime
// profile first, then routes by exact method name and by method prefix to the
// handler of the method's family (one file per family under handler/).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "vorandel_cli_core/handler/profile.h"
#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_tools::policy {
class PolicyEngine;
}
namespace vorandel_tools::backup {
class BackupManager;
}
namespace vorandel_cli_core::handler::permission {
class PermissionBroker;
}

namespace vorandel_cli_core::handler {

using BackupManagerHandle = std::shared_ptr<vorandel_tools::backup::BackupManager>;

// Checkpoint managers by workspace path exactly as the request gives it; created
// on first use and kept for the life of the process.
struct BackupManagerMap {
  using CreateSession =
      std::function<vorandel_platform::Result<BackupManagerHandle>(const std::string& workspace)>;

  CreateSession create_session;  // empty: checkpoints are not available
  std::shared_mutex mutex;
  std::map<std::string, BackupManagerHandle> managers;
};

// The permission and checkpoint state the handlers of one stdio server share.
// Copies share everything.
struct SecurityContext {
  std::shared_ptr<vorandel_tools::policy::PolicyEngine> policy_engine;
  std::shared_ptr<permission::PermissionBroker> permission_broker;
  std::shared_ptr<BackupManagerMap> backup_managers = std::make_shared<BackupManagerMap>();

  // The workspace's checkpoint manager, created on first use; nothing (and a
  // warning in the log) when it cannot be created, so the next call tries again.
  BackupManagerHandle ensure_backup(const std::string& workspace) const;
};

using OptionalToken = std::optional<vorandel_platform::CancellationToken>;
using OptionalSecurity = std::optional<SecurityContext>;

// True for "agent." and every longer name that begins with it (case-sensitive).
bool is_streaming_method(std::string_view method);
// True for the thirteen methods that get a cancellation token.
bool is_cancellable_method(std::string_view method);

// Never fails: every failure is a reply carrying the request's id.
protocol::Response handle_with_profile(const protocol::Request& request,
                                       profile::RuntimeProfile profile, OptionalToken token,
                                       OptionalSecurity security);

// The command line's entry: local profile, no token, no security context.
protocol::Response handle(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler
