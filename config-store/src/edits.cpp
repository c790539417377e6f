/*
 * Applies one change at a time to the stored configuration. A change is a lambda over a loaded
 * AppConfig, handed to `update`, which does the locking, loading and saving around it; `replace`
 * locks and saves by itself since it needs no load. The getters go through `load`, take no update
 * lock and return copies, because the configuration they read is local to the call. Store failures
 * become EditErrors through `store_error`, while the lambdas report refusals with kinds of their
 * own.
 */
#include "vorandel_config/edits.h"

#include <fmt/format.h>

namespace vorandel_config::edits {

namespace {

using store::ConfigStore;
using types::AppConfig;
using vorandel_platform::CancellationToken;
using vorandel_platform::Failure;

// Flattens a store error into its finished text, so its Io, Parse or Serialize kind survives only
// as the prefix of that text.
EditError store_error(const store::ConfigError& error) {
  return {EditError::Kind::Store, error.message()};
}

// Runs `change` on the loaded configuration and saves it when the change
// succeeds, all under the file's update lock.
template <class Change>
auto update(const ConfigStore& store, const CancellationToken& cancel, Change&& change)
    -> decltype(change(std::declval<AppConfig&>())) {
  // Declared first and so destroyed last: the lock outlives the save on each way out of this
  // function.
  auto lock = store.lock_for_update(cancel);
  if (!lock) return Failure{store_error(lock.error())};
  // The overload taking the lock reads the file the lock guards, even if a link was pointed
  // elsewhere after it was taken.
  auto config = store.load(*lock);
  if (!config) return Failure{store_error(config.error())};
  auto changed = change(*config);
  // A refusal leaves before the save, so whatever the change did to the in-memory copy is dropped
  // with it.
  if (!changed) return changed;
  if (auto saved = store.save(*config, *lock); !saved) return Failure{store_error(saved.error())};
  return changed;
}

// Returns a reference into `config`, so the same lookup serves reading and assigning; it must not
// outlive that configuration.
std::optional<std::string>& text_slot(AppConfig& config, TextSetting setting) {
  switch (setting) {
    case TextSetting::Language:
      return config.language;
    case TextSetting::SkillsRoot:
      return config.skills_root;
    case TextSetting::SystemPrompt:
      return config.system_prompt;
  }
  return config.system_prompt;
}

EditError provider_not_found(std::string_view id) {
  return {EditError::Kind::ProviderNotFound, std::string(id)};
}

EditError unknown_channel(std::string_view name) {
  return {EditError::Kind::UnknownChannel, std::string(name)};
}

}  // namespace

// A Store detail is already a whole sentence and passes through unchanged. The others fill a
// placeholder: kind ProviderNotFound with detail "p1" gives "provider not found: p1".
std::string EditError::message() const {
  switch (kind) {
    case Kind::Store:
      return detail;
    case Kind::ProviderNotFound:
      return fmt::format(kProviderNotFound, detail);
    case Kind::ProviderExists:
      return std::string(kProviderExists);
    case Kind::UnknownChannel:
      return fmt::format(kUnknownChannel, detail);
  }
  return detail;
}

EditResult<AppConfig> load(const ConfigStore& store) {
  auto config = store.load();
  if (!config) return Failure{store_error(config.error())};
  return std::move(config).value();
}

EditResult<void> replace(const ConfigStore& store, const AppConfig& config,
                         const CancellationToken& cancel) {
  // The lock is needed although nothing is read: without it this save could land between another
  // change's load and save and then be overwritten by it.
  auto lock = store.lock_for_update(cancel);
  if (!lock) return Failure{store_error(lock.error())};
  if (auto saved = store.save(config, *lock); !saved) return Failure{store_error(saved.error())};
  return {};
}

EditResult<types::DefaultSettings> set_default(const ConfigStore& store,
                                               std::optional<std::string> provider,
                                               std::optional<std::string> model,
                                               const CancellationToken& cancel) {
  // An absent argument leaves its field alone, an empty one clears it: provider "" with no model
  // empties defaults.provider and keeps defaults.model.
  return update(store, cancel, [&](AppConfig& config) -> EditResult<types::DefaultSettings> {
    if (provider) config.defaults.provider = std::move(*provider);
    if (model) config.defaults.model = std::move(*model);
    return config.defaults;
  });
}

EditResult<types::ProviderConfig> get_provider(const ConfigStore& store, std::string_view id) {
  auto config = load(store);
  // The error is already an EditError from `load`, so it is passed on without `store_error`.
  if (!config) return Failure{std::move(config).error()};
  const types::ProviderConfig* provider = config->get_provider(id);
  if (provider == nullptr) return Failure{provider_not_found(id)};
  return *provider;
}

EditResult<void> add_provider(const ConfigStore& store, types::ProviderConfig provider,
                              const CancellationToken& cancel) {
  return update(store, cancel, [&](AppConfig& config) -> EditResult<void> {
    // Moving the captured provider is fine because `update` calls the change at most once.
    if (!config.add_provider(std::move(provider))) {
      return Failure{EditError{EditError::Kind::ProviderExists, {}}};
    }
    return {};
  });
}

EditResult<types::ProviderConfig> edit_provider(const ConfigStore& store, std::string_view id,
                                                ProviderEdit edit,
                                                const CancellationToken& cancel) {
  return update(store, cancel, [&](AppConfig& config) -> EditResult<types::ProviderConfig> {
    // Points into config.providers, so the list must not grow or shrink while the pointer is in
    // use.
    types::ProviderConfig* provider = config.get_provider_mut(id);
    if (provider == nullptr) return Failure{provider_not_found(id)};
    if (edit.api_key) provider->api_key = std::move(*edit.api_key);
    if (edit.base_url) provider->base_url = std::move(*edit.base_url);
    if (edit.models) provider->models = std::move(*edit.models);
    // Copied before the save, but `update` hands it to the caller only once the save has
    // succeeded.
    return *provider;
  });
}

EditResult<void> remove_provider(const ConfigStore& store, std::string_view id,
                                 const CancellationToken& cancel) {
  return update(store, cancel, [&](AppConfig& config) -> EditResult<void> {
    // False means no entry matched, and the file is then not rewritten.
    if (!config.remove_provider(id)) return Failure{provider_not_found(id)};
    return {};
  });
}

EditResult<std::optional<std::string>> get_text(const ConfigStore& store, TextSetting setting) {
  auto config = load(store);
  if (!config) return Failure{std::move(config).error()};
  return text_slot(*config, setting);
}

EditResult<std::string> set_text(const ConfigStore& store, TextSetting setting, std::string value,
                                 const CancellationToken& cancel) {
  return update(store, cancel, [&](AppConfig& config) -> EditResult<std::string> {
    // Copied rather than moved, because the same text is returned on the next line.
    text_slot(config, setting) = value;
    return value;
  });
}

EditResult<std::optional<nlohmann::json>> get_channel(const ConfigStore& store,
                                                      std::string_view name) {
  auto config = load(store);
  if (!config) return Failure{std::move(config).error()};
  // A missing channels table counts as one with no channel set, so a known name yields none and an
  // unknown name is still reported.
  types::ChannelsConfig channels = config->channels.value_or(types::ChannelsConfig{});
  const std::optional<nlohmann::json>* slot = types::channel_slot(channels, name);
  if (slot == nullptr) return Failure{unknown_channel(name)};
  return *slot;
}

EditResult<void> set_channel(const ConfigStore& store, std::string_view name, nlohmann::json value,
                             const CancellationToken& cancel) {
  return update(store, cancel, [&](AppConfig& config) -> EditResult<void> {
    // Works on a copy that is put back only after the name is found. When the configuration had no
    // channels table, this is also what creates it.
    types::ChannelsConfig channels = config.channels.value_or(types::ChannelsConfig{});
    std::optional<nlohmann::json>* slot = types::channel_slot(channels, name);
    if (slot == nullptr) return Failure{unknown_channel(name)};
    *slot = std::move(value);
    config.channels = std::move(channels);
    return {};
  });
}

}  // namespace vorandel_config::edits
