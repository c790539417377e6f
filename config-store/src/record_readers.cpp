/*
 * Fills the configuration structs from a JSON value, with one reader per record. The readers share
 * one path: construct the struct, bind its members to keys in a field list, pass that list to
 * read_record, and let finish join the status and the struct into one result. Nested records are
 * reached by handing another reader to a field, so read_app_config descends through providers to
 * their models and through hooks to the state of each hook. The order of a field list is part of
 * the accepted format, because a record may also arrive as a positional array. No state is kept
 * between calls.
 */
#include "record_readers.h"

#include <fmt/format.h>

namespace vorandel_config::record_readers {

namespace {

using namespace types;
using vorandel_platform::defaulted_field;
using vorandel_platform::Failure;
using vorandel_platform::field;
using vorandel_platform::FieldSpec;
using vorandel_platform::finish;
using vorandel_platform::JsonView;
using vorandel_platform::list_of;
using vorandel_platform::optional_field;
using vorandel_platform::ReadResult;
using vorandel_platform::ReadStatus;

// A record given as a table or object, or positionally as an array of its values in field
// order. An array longer than the record fails before any of its values is read.
ReadStatus read_record(JsonView v, std::string_view name, std::initializer_list<FieldSpec> fields) {
  // The limit is the number of specs passed in: DefaultSettings has two, so an array of three
  // entries fails here with lengths 3 and 2, while one of two entries goes on to read_struct.
  // Shorter arrays pass this check too.
  if (v.is_array() && v.size() > fields.size()) {
    return Failure{vorandel_platform::invalid_record_length(
        v, v.size(), fmt::format("struct {}", name), fields.size())};
  }
  return vorandel_platform::read_struct(v, name, fields);
}

// The type must be a string, so a number is reported as an invalid type, while a string that
// provider_type_from_name does not know is reported as an unknown variant together with the
// accepted names.
ReadResult<ProviderType> read_provider_type(JsonView v) {
  if (!v.is_string()) return Failure{vorandel_platform::invalid_type(v, "enum ProviderType")};
  if (auto type = provider_type_from_name(v.as_string())) return *type;
  return Failure{vorandel_platform::unknown_variant(
      v, v.as_string(),
      std::vector<std::string_view>(kProviderTypeNames.begin(), kProviderTypeNames.end()))};
}

ReadResult<ModelConfig> read_model(JsonView v) {
  ModelConfig model;
  // In the array form `name` is entry 0 and `capabilities` entry 5. A new field belongs at the
  // end, since inserting one earlier would shift the meaning of existing arrays.
  ReadStatus status = read_record(v, "ModelConfig",
                                  {
                                      field("name", model.name),
                                      optional_field("display_name", model.display_name),
                                      defaulted_field("enabled", model.enabled),
                                      optional_field("context_window", model.context_window),
                                      optional_field("max_output_tokens", model.max_output_tokens),
                                      defaulted_field("capabilities", model.capabilities),
                                  });
  // The specs refer to members of the local struct, so it can be moved out only after read_record
  // has returned.
  return finish(std::move(status), std::move(model));
}

}  // namespace

// Uses the same element reader as a provider's `models` field, so a model is accepted in the same
// forms in both places.
ReadResult<std::vector<ModelConfig>> read_models(JsonView value) {
  return vorandel_platform::read_list(value, read_model);
}

ReadResult<ProviderConfig> read_provider_config(JsonView v) {
  ProviderConfig provider;
  // `id` and `type` are the required fields here; the other three may be left out.
  ReadStatus status =
      read_record(v, "ProviderConfig",
                  {
                      field("id", provider.id),
                      field("type", provider.type, read_provider_type),
                      defaulted_field("api_key", provider.api_key),
                      defaulted_field("base_url", provider.base_url),
                      defaulted_field("models", provider.models, list_of(read_model)),
                  });
  return finish(std::move(status), std::move(provider));
}

namespace {

ReadResult<DefaultSettings> read_defaults(JsonView v) {
  DefaultSettings defaults;
  ReadStatus status = read_record(v, "DefaultSettings",
                                  {
                                      defaulted_field("provider", defaults.provider),
                                      defaulted_field("model", defaults.model),
                                  });
  return finish(std::move(status), std::move(defaults));
}

ReadResult<CompactionSettings> read_compaction(JsonView v) {
  CompactionSettings compaction;
  // To give `keep_recent_tokens` in an array, the four entries before it must be present as well,
  // since it is entry 4.
  ReadStatus status =
      read_record(v, "CompactionSettings",
                  {
                      defaulted_field("enabled", compaction.enabled),
                      optional_field("provider", compaction.provider),
                      optional_field("model", compaction.model),
                      optional_field("reserve_tokens", compaction.reserve_tokens),
                      optional_field("keep_recent_tokens", compaction.keep_recent_tokens),
                  });
  return finish(std::move(status), std::move(compaction));
}

// Channel values stay opaque; null means the channel is not set.
ReadResult<ChannelsConfig> read_channels(JsonView v) {
  ChannelsConfig channels;
  ReadStatus status = read_record(v, "ChannelsConfig",
                                  {
                                      optional_field("fiveg", channels.fiveg),
                                      optional_field("whatsapp", channels.whatsapp),
                                      optional_field("feishu", channels.feishu),
                                      optional_field("wecom", channels.wecom),
                                      optional_field("weixin", channels.weixin),
                                  });
  return finish(std::move(status), std::move(channels));
}

// `enabled` is optional here rather than defaulted as in a model, so a hook with no setting stays
// distinct from one set to false.
ReadResult<HookStateConfig> read_hook_state(JsonView v) {
  HookStateConfig hook;
  ReadStatus status = read_record(v, "HookStateConfig",
                                  {
                                      optional_field("enabled", hook.enabled),
                                      optional_field("trusted_hash", hook.trusted_hash),
                                  });
  return finish(std::move(status), std::move(hook));
}

// Hook names are free-form map keys and are not checked against a list here; each value goes
// through read_hook_state.
ReadResult<std::map<std::string, HookStateConfig>> read_hook_states(JsonView v) {
  return vorandel_platform::read_map(v, read_hook_state);
}

ReadResult<HooksSettings> read_hooks(JsonView v) {
  HooksSettings hooks;
  // For example, {"state": {"x": {"enabled": false}}} ends up as the entry "x" in hooks.state with
  // enabled set to false.
  ReadStatus status = read_record(v, "HooksSettings",
                                  {
                                      defaulted_field("state", hooks.state, read_hook_states),
                                  });
  return finish(std::move(status), std::move(hooks));
}

}  // namespace

ReadResult<AppConfig> read_app_config(JsonView value) {
  AppConfig config;
  // No field is required at this level, so an empty object lacks nothing; required keys first
  // appear inside a listed provider or model. `channels` is optional while `defaults`,
  // `compaction` and `hooks` are defaulted, which keeps an absent channels table distinct from an
  // empty one.
  ReadStatus status =
      read_record(value, "AppConfig",
                  {
                      optional_field("language", config.language),
                      optional_field("system_prompt", config.system_prompt),
                      optional_field("system_prompt_extra", config.system_prompt_extra),
                      defaulted_field("providers", config.providers, list_of(read_provider_config)),
                      defaulted_field("defaults", config.defaults, read_defaults),
                      defaulted_field("compaction", config.compaction, read_compaction),
                      optional_field("channels", config.channels, read_channels),
                      optional_field("skills_root", config.skills_root),
                      defaulted_field("hooks", config.hooks, read_hooks),
                  });
  return finish(std::move(status), std::move(config));
}

}  // namespace vorandel_config::record_readers
