/*
 * Answers questions about a configuration held in memory and edits its provider list; no file is
 * touched here. Names and ids are compared exactly, so "A" and "a" are different providers. The
 * pointers handed out, including those put in a ModelChoice, point into the config itself, so a
 * later add_provider or remove_provider can leave them dangling.
 */
#include "vorandel_config/types.h"

#include <algorithm>

#include "vorandel_config/system_prompt.h"

namespace vorandel_config::types {

namespace {

// Shared by both channel_slot overloads, so constness follows the argument. Null means the name is
// unknown; a known channel that is not configured gives a pointer to an empty optional.
template <class Channels>
auto* find_channel(Channels& channels, std::string_view name) {
  if (name == "fiveg") return &channels.fiveg;
  if (name == "whatsapp") return &channels.whatsapp;
  if (name == "feishu") return &channels.feishu;
  if (name == "wecom") return &channels.wecom;
  if (name == "weixin") return &channels.weixin;
  // auto* cannot deduce a type from a bare nullptr, so the cast gives it the type of the other
  // returns.
  return static_cast<decltype(&channels.fiveg)>(nullptr);
}

}  // namespace

// The enum value is the index into kProviderTypeNames, so the two must keep the same order.
std::string_view provider_type_name(ProviderType type) {
  return kProviderTypeNames[static_cast<std::size_t>(type)];
}

std::optional<ProviderType> provider_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kProviderTypeNames.size(); ++i) {
    if (kProviderTypeNames[i] == name) return static_cast<ProviderType>(i);
  }
  return std::nullopt;
}

std::optional<nlohmann::json>* channel_slot(ChannelsConfig& channels, std::string_view name) {
  return find_channel(channels, name);
}

const std::optional<nlohmann::json>* channel_slot(const ChannelsConfig& channels,
                                                  std::string_view name) {
  return find_channel(channels, name);
}

const std::string* ProviderConfig::first_enabled_model() const {
  for (const ModelConfig& model : models) {
    if (model.enabled) return &model.name;
  }
  return nullptr;
}

bool AppConfig::add_provider(ProviderConfig provider) {
  if (get_provider(provider.id) != nullptr) return false;
  providers.push_back(std::move(provider));
  return true;
}

// Drops each provider with this id, not just the first, and leaves defaults untouched.
bool AppConfig::remove_provider(std::string_view id) {
  auto removed = std::erase_if(providers, [&](const ProviderConfig& p) { return p.id == id; });
  return removed > 0;
}

const ProviderConfig* AppConfig::get_provider(std::string_view id) const {
  auto it = std::find_if(providers.begin(), providers.end(),
                         [&](const ProviderConfig& p) { return p.id == id; });
  return it == providers.end() ? nullptr : &*it;
}

ProviderConfig* AppConfig::get_provider_mut(std::string_view id) {
  return const_cast<ProviderConfig*>(std::as_const(*this).get_provider(id));
}

// A provider named in defaults but not found gives nothing, with no fallback to the first one. A
// named model matches even when disabled; enabled counts only when no model is named. With
// defaults {"", "m"}, only the first provider is searched for "m".
std::optional<AppConfig::ModelChoice> AppConfig::default_model() const {
  const ProviderConfig* provider = nullptr;
  if (!defaults.provider.empty()) {
    provider = get_provider(defaults.provider);
  } else if (!providers.empty()) {
    provider = &providers.front();
  }
  if (provider == nullptr) return std::nullopt;

  const auto& models = provider->models;
  auto model = defaults.model.empty()
                   ? std::find_if(models.begin(), models.end(),
                                  [](const ModelConfig& m) { return m.enabled; })
                   : std::find_if(models.begin(), models.end(),
                                  [&](const ModelConfig& m) { return m.name == defaults.model; });
  if (model == models.end()) return std::nullopt;
  return ModelChoice{provider, &*model};
}

std::string system_prompt(const AppConfig& config) {
  std::string prompt(vorandel_config::system_prompt::kDefaultSystemPrompt);
  if (config.system_prompt_extra && !config.system_prompt_extra->empty()) {
    prompt += "\n\n";
    prompt += *config.system_prompt_extra;
  }
  return prompt;
}

}  // namespace vorandel_config::types
