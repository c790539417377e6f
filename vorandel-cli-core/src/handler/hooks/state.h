#pragma once

// What the user decided about each hook, kept in config.toml under
// [hooks.state], by hook key: whether it is enabled, and which content hash
// they trusted. Only "hooks.set-enabled" and "hooks.trust" write it.

#include <optional>
#include <string>

#include "vorandel_config/store.h"
#include "vorandel_config/types.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_cli_core::handler::hooks {

// The store at `config_path`, else the default configuration file.
vorandel_config::store::ConfigStore config_store(const std::optional<std::string>& config_path);

struct HookStateError {
  enum class Kind { Load, Save };

  Kind kind;
  std::string detail;  // the store's text

  // "failed to load config: {}" or "failed to save config: {}".
  std::string message() const;
};

using HookStateStatus = vorandel_platform::Result<void, HookStateError>;

// Each stores its value under `key` (any text: the key is not checked against
// the hooks found) and saves the whole configuration. The hash is stored as
// given: a wrong one leaves the hook untrusted or modified. The change waits
// for the configuration's update lock until `cancel` fires.
HookStateStatus set_hook_enabled(const std::optional<std::string>& config_path,
                                 const std::string& key, bool enabled,
                                 const vorandel_platform::CancellationToken& cancel);
HookStateStatus trust_hook(const std::optional<std::string>& config_path, const std::string& key,
                           const std::string& hash,
                           const vorandel_platform::CancellationToken& cancel);

// Drops the entries that hold neither an enabled flag nor a trusted hash.
void cleanup_empty_hook_states(vorandel_config::types::AppConfig& config);

}  // namespace vorandel_cli_core::handler::hooks
