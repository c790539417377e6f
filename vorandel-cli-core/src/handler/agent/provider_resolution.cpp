/*
 * Turns request params into the provider settings and model name for a run. An "api_key" string
 * selects resolve_inline, which takes everything from the request; otherwise resolve_from_config
 * loads the configuration and picks a provider by id or by default. Both paths return the model
 * name twice, inside the config and beside it. resolve_system_prompt loads the configuration for
 * itself, so it does not depend on resolve_provider_config having run.
 */
#include "handler/agent/provider_resolution.h"

#include <fmt/format.h>

#include "vorandel_config/store.h"
#include "vorandel_config/system_prompt.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using vorandel_ai::provider::ProviderKind;
using vorandel_config::store::ConfigStore;
using vorandel_config::types::ProviderType;
using vorandel_platform::Failure;
using vorandel_platform::lenient_member;

constexpr std::string_view kInlineNeedsType = "inline mode requires params.provider_type";
constexpr std::string_view kInlineNeedsModel = "inline mode requires params.model";
constexpr std::string_view kUnknownProviderType = "unknown provider_type: {}";
constexpr std::string_view kConfigLoadFailed = "failed to load config: {}";
constexpr std::string_view kProviderNotFound = "provider not found in config: {}";
constexpr std::string_view kNoEnabledModel =
    "no model specified and provider {} has no enabled models";
constexpr std::string_view kNoDefaultProvider =
    "no provider specified and no default provider configured";

ProviderKind kind_of(ProviderType type) {
  switch (type) {
    case ProviderType::Anthropic: return ProviderKind::Anthropic;
    case ProviderType::OpenAi: return ProviderKind::OpenAI;
    case ProviderType::Google: return ProviderKind::Google;
    case ProviderType::OpenAiCompatible: return ProviderKind::OpenAICompatible;
  }
  // Reached only by a value outside the cases above, since each of them returns; such a provider
  // is treated as OpenAI-compatible.
  return ProviderKind::OpenAICompatible;
}

ConfigStore config_store(const nlohmann::json& params) {
  if (auto path = lenient_member<std::string>(params, "config_path")) return ConfigStore(*path);
  return ConfigStore::new_default();
}

// Missing fields are reported before an unknown type, so a request with a bad provider_type and no
// model gets the missing-model error.
vorandel_platform::Result<ResolvedProvider> resolve_inline(const nlohmann::json& params,
                                                           std::string api_key) {
  auto type = lenient_member<std::string>(params, "provider_type");
  if (!type) return Failure{std::string(kInlineNeedsType)};
  auto model = lenient_member<std::string>(params, "model");
  if (!model) return Failure{std::string(kInlineNeedsModel)};
  auto kind = vorandel_ai::provider::parse_provider_kind(*type);
  if (!kind) return Failure{fmt::format(kUnknownProviderType, *type)};
  vorandel_ai::provider::ProviderConfig config;
  config.api_key = std::move(api_key);
  // Copied, because the same string is moved into the result at the end.
  config.model = *model;
  config.base_url = lenient_member<std::string>(params, "base_url");
  config.provider_type = *kind;
  return ResolvedProvider{std::move(config), std::move(*model)};
}

vorandel_platform::Result<ResolvedProvider> resolve_from_config(const nlohmann::json& params) {
  auto loaded = config_store(params).load();
  if (!loaded) return Failure{fmt::format(kConfigLoadFailed, loaded.error().message())};
  const auto& config = *loaded;
  auto model = lenient_member<std::string>(params, "model");
  if (auto id = lenient_member<std::string>(params, "provider_id")) {
    const auto* provider = config.get_provider(*id);
    if (provider == nullptr) return Failure{fmt::format(kProviderNotFound, *id)};
    // A model named in the request is used as given, with no check here against the enabled ones;
    // the first enabled model steps in only when the request names none.
    if (!model) {
      const std::string* enabled = provider->first_enabled_model();
      if (enabled == nullptr) return Failure{fmt::format(kNoEnabledModel, *id)};
      model = *enabled;
    }
    return ResolvedProvider{config_provider_to_ai(*provider, *model), *model};
  }
  // The default is needed even when the request names a model, because it supplies the provider:
  // with default model "a" and requested "b", the default provider is called with "b"; with no
  // default the request fails.
  auto choice = config.default_model();
  if (!choice) return Failure{std::string(kNoDefaultProvider)};
  std::string chosen = model.value_or(choice->model->name);
  return ResolvedProvider{config_provider_to_ai(*choice->provider, chosen), chosen};
}

}  // namespace

vorandel_ai::provider::ProviderConfig config_provider_to_ai(
    const vorandel_config::types::ProviderConfig& provider, std::string model) {
  vorandel_ai::provider::ProviderConfig config;
  config.api_key = provider.api_key;
  config.model = std::move(model);
  // For an empty string the optional stays unset instead of holding "".
  if (!provider.base_url.empty()) config.base_url = provider.base_url;
  config.provider_type = kind_of(provider.type);
  return config;
}

vorandel_platform::Result<ResolvedProvider> resolve_provider_config(const nlohmann::json& params) {
  if (auto api_key = lenient_member<std::string>(params, "api_key")) {
    return resolve_inline(params, std::move(*api_key));
  }
  return resolve_from_config(params);
}

std::string resolve_system_prompt(const nlohmann::json& params) {
  if (auto prompt = lenient_member<std::string>(params, "system_prompt");
      prompt && !prompt->empty()) {
    return *prompt;
  }
  // An inline request without a prompt also gets here, so it may read the configuration although
  // its provider did not come from it.
  auto loaded = config_store(params).load();
  if (!loaded) return std::string(vorandel_config::system_prompt::kDefaultSystemPrompt);
  return vorandel_config::types::system_prompt(*loaded);
}

}  // namespace vorandel_cli_core::handler::agent
