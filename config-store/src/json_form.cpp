/*
 * Builds the host's JSON from configuration records and reads records back from it. Writing goes
 * top down, each `to_json` calling the ones for the records it contains, and unset optionals take
 * one of two routes: `or_null` keeps the key with a null, `put_if_set` leaves it out. Reading is
 * left to `record_readers`, whose errors are cut down to their message.
 */
#include "vorandel_config/json_form.h"

#include "record_readers.h"

namespace vorandel_config::json_form {

namespace {

using nlohmann::json;
using vorandel_platform::Failure;
using vorandel_platform::Result;
using namespace types;

// For keys the host finds even when unset, such as context_window.
template <class T>
json or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// For keys that are absent when unset, such as language. An empty string is set and is therefore
// written.
template <class T>
void put_if_set(json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

json to_json(const ChannelsConfig& channels) {
  json out = json::object();
  for (std::string_view name : kChannelNames) {
    // The names come from kChannelNames itself, so the slot pointer is dereferenced without a null
    // check.
    const auto& value = *channel_slot(channels, name);
    if (value) out[std::string(name)] = *value;
  }
  return out;
}

json to_json(const HookStateConfig& hook) {
  json out = json::object();
  put_if_set(out, "enabled", hook.enabled);
  put_if_set(out, "trusted_hash", hook.trusted_hash);
  return out;
}

// The readers report only their message: the host gets no position in JSON.
template <class T>
Result<T> message_only(vorandel_platform::ReadResult<T> result) {
  if (!result) return Failure{std::move(result).error().detail};
  return std::move(result).value();
}

}  // namespace

json to_json(const ModelConfig& model) {
  // A list of pairs that each start with a string becomes an object. A model with only the name
  // "m" gives name "m", enabled true, capabilities [], both limits null and no display_name key.
  json out = {
      {"name", model.name},
      {"enabled", model.enabled},
      {"context_window", or_null(model.context_window)},
      {"max_output_tokens", or_null(model.max_output_tokens)},
      {"capabilities", model.capabilities},
  };
  put_if_set(out, "display_name", model.display_name);
  return out;
}

json to_json(const ProviderConfig& provider) {
  // Starts as an explicit array so that a provider without models gives [] and not null.
  json models = json::array();
  for (const auto& model : provider.models) models.push_back(to_json(model));
  return {
      {"id", provider.id},
      {"type", provider_type_name(provider.type)},
      {"api_key", provider.api_key},
      {"base_url", provider.base_url},
      {"models", std::move(models)},
  };
}

json to_json(const DefaultSettings& defaults) {
  return {{"provider", defaults.provider}, {"model", defaults.model}};
}

json to_json(const CompactionSettings& compaction) {
  return {
      {"enabled", compaction.enabled},
      {"provider", or_null(compaction.provider)},
      {"model", or_null(compaction.model)},
      {"reserve_tokens", or_null(compaction.reserve_tokens)},
      {"keep_recent_tokens", or_null(compaction.keep_recent_tokens)},
  };
}

json to_json(const AppConfig& config) {
  json providers = json::array();
  for (const auto& provider : config.providers) providers.push_back(to_json(provider));
  json out = {
      {"providers", std::move(providers)},
      {"defaults", to_json(config.defaults)},
      {"compaction", to_json(config.compaction)},
  };
  put_if_set(out, "language", config.language);
  put_if_set(out, "system_prompt", config.system_prompt);
  put_if_set(out, "system_prompt_extra", config.system_prompt_extra);
  if (config.channels) out["channels"] = to_json(*config.channels);
  put_if_set(out, "skills_root", config.skills_root);
  // Hooks have no optional to test, so an empty map stands for unset and the key is left out.
  if (!config.hooks.state.empty()) {
    json state = json::object();
    for (const auto& [key, hook] : config.hooks.state) state[key] = to_json(hook);
    // The outer braces hold one key-value pair, which makes this an object with the single key
    // `state`.
    out["hooks"] = {{"state", std::move(state)}};
  }
  return out;
}

Result<AppConfig> app_config_from_value(const json& value) {
  // Returns the first mismatch found as plain text; no partly filled configuration comes back.
  return message_only(record_readers::read_app_config(value));
}

Result<ProviderConfig> provider_config_from_value(const json& value) {
  return message_only(record_readers::read_provider_config(value));
}

Result<std::vector<ModelConfig>> models_from_value(const json& value) {
  return message_only(record_readers::read_models(value));
}

}  // namespace vorandel_config::json_form
