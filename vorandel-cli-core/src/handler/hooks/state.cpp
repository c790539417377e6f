/*
 * Records the user's decision about one hook by loading the configuration, altering a single entry
 * and writing the whole of it back. set_hook_enabled and trust_hook differ only in the field they
 * assign, which they pass as a callback to update_state. That function keeps the store's update
 * lock from before the load until after the save. A failure comes back as a HookStateError, whose
 * kind picks the wording of its message.
 */
#include "handler/hooks/state.h"

#include <fmt/format.h>

#include <functional>
#include <iterator>

namespace vorandel_cli_core::handler::hooks {
namespace {

using vorandel_config::store::ConfigStore;
using vorandel_config::types::HookStateConfig;
using vorandel_platform::Failure;

constexpr std::string_view kLoadFailed = "failed to load config: {}";
constexpr std::string_view kSaveFailed = "failed to save config: {}";

// Load, change the key's state, drop empty states, save; under the store's
// update lock, so that two changes at once do not lose one of them. A lock that
// cannot be had is reported as the load it keeps from starting.
HookStateStatus update_state(const std::optional<std::string>& config_path, const std::string& key,
                             const std::function<void(HookStateConfig&)>& change,
                             const vorandel_platform::CancellationToken& cancel) {
  ConfigStore store = config_store(config_path);
  auto lock = store.lock_for_update(cancel);
  if (!lock) return Failure{HookStateError{HookStateError::Kind::Load, lock.error().message()}};
  auto config = store.load(*lock);
  // Returning here leaves the file as it was: a configuration that did not load is not overwritten
  // with a fresh one.
  if (!config) return Failure{HookStateError{HookStateError::Kind::Load, config.error().message()}};
  // A key without an entry gets a new one here, so a first decision and a later one take the same
  // path.
  change(config->hooks.state[key]);
  // Looks at the entries of the other keys too, and must come before the save for the removal to
  // reach the file.
  cleanup_empty_hook_states(*config);
  if (auto saved = store.save(*config, *lock); !saved) {
    return Failure{HookStateError{HookStateError::Kind::Save, saved.error().message()}};
  }
  return {};
}

}  // namespace

ConfigStore config_store(const std::optional<std::string>& config_path) {
  return config_path ? ConfigStore(*config_path) : ConfigStore::new_default();
}

std::string HookStateError::message() const {
  return kind == Kind::Load ? fmt::format(kLoadFailed, detail) : fmt::format(kSaveFailed, detail);
}

HookStateStatus set_hook_enabled(const std::optional<std::string>& config_path,
                                 const std::string& key, bool enabled,
                                 const vorandel_platform::CancellationToken& cancel) {
  return update_state(
      config_path, key, [enabled](HookStateConfig& state) { state.enabled = enabled; }, cancel);
}

HookStateStatus trust_hook(const std::optional<std::string>& config_path, const std::string& key,
                           const std::string& hash,
                           const vorandel_platform::CancellationToken& cancel) {
  // The hash can be captured by reference because update_state runs the callback before it
  // returns; a callback kept for later would need a copy.
  return update_state(
      config_path, key, [&hash](HookStateConfig& state) { state.trusted_hash = hash; }, cancel);
}

void cleanup_empty_hook_states(vorandel_config::types::AppConfig& config) {
  std::erase_if(config.hooks.state, [](const auto& entry) {
    return !entry.second.enabled && !entry.second.trusted_hash;
  });
}

}  // namespace vorandel_cli_core::handler::hooks
