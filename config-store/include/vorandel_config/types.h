#pragma once

// The in-memory form of config.toml: plain records in the file's field order
// (that order is also the key order the TOML writer uses), plus the provider
// and model lookups the chat and configuration handlers rely on. Every field
// has an initializer, so a record can be built naming only the fields that
// matter: ProviderConfig{.id = "p", .type = ProviderType::OpenAi}.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorandel_config::types {

enum class ProviderType : std::uint8_t {
  Anthropic = 0,
  OpenAi = 1,
  Google = 2,
  OpenAiCompatible = 3,
};

// The names of the provider types, in ordinal order.
inline constexpr std::array<std::string_view, 4> kProviderTypeNames = {
    "anthropic", "openai", "google", "openai-compatible"};

// "anthropic", "openai", "google", "openai-compatible".
std::string_view provider_type_name(ProviderType type);
// None for any other text (exact, case-sensitive).
std::optional<ProviderType> provider_type_from_name(std::string_view name);

struct ModelConfig {
  std::string name{};
  std::optional<std::string> display_name{};
  bool enabled = true;
  std::optional<std::uint32_t> context_window{};
  std::optional<std::uint32_t> max_output_tokens{};
  std::vector<std::string> capabilities{};

  bool operator==(const ModelConfig&) const = default;
};

struct ProviderConfig {
  std::string id{};
  ProviderType type = ProviderType::Anthropic;
  std::string api_key{};
  std::string base_url{};  // empty: the provider type's own endpoint
  std::vector<ModelConfig> models{};

  // The name of the first enabled model in list order, or null.
  const std::string* first_enabled_model() const;

  bool operator==(const ProviderConfig&) const = default;
};

// Empty strings mean "no explicit choice" (see AppConfig::default_model).
struct DefaultSettings {
  std::string provider{};
  std::string model{};

  bool operator==(const DefaultSettings&) const = default;
};

struct CompactionSettings {
  bool enabled = true;
  std::optional<std::string> provider{};
  std::optional<std::string> model{};
  std::optional<std::uint32_t> reserve_tokens{};
  std::optional<std::uint32_t> keep_recent_tokens{};

  bool operator==(const CompactionSettings&) const = default;
};

// Each channel's settings belong to that channel's bridge and are kept opaque.
struct ChannelsConfig {
  std::optional<nlohmann::json> fiveg{};
  std::optional<nlohmann::json> whatsapp{};
  std::optional<nlohmann::json> feishu{};
  std::optional<nlohmann::json> wecom{};
  std::optional<nlohmann::json> weixin{};

  bool operator==(const ChannelsConfig&) const = default;
};

// The channel names in field order.
inline constexpr std::array<std::string_view, 5> kChannelNames = {"fiveg", "whatsapp", "feishu",
                                                                  "wecom", "weixin"};

// The slot of the channel with this exact name, or null for an unknown name.
std::optional<nlohmann::json>* channel_slot(ChannelsConfig& channels, std::string_view name);
const std::optional<nlohmann::json>* channel_slot(const ChannelsConfig& channels,
                                                  std::string_view name);

struct HookStateConfig {
  std::optional<bool> enabled{};
  std::optional<std::string> trusted_hash{};

  bool operator==(const HookStateConfig&) const = default;
};

struct HooksSettings {
  std::map<std::string, HookStateConfig> state{};  // ascending byte order of the keys

  bool operator==(const HooksSettings&) const = default;
};

struct AppConfig {
  std::optional<std::string> language{};
  std::optional<std::string> system_prompt{};  // stored for the host only
  std::optional<std::string> system_prompt_extra{};
  std::vector<ProviderConfig> providers{};
  DefaultSettings defaults{};
  CompactionSettings compaction{};
  std::optional<ChannelsConfig> channels{};
  std::optional<std::string> skills_root{};
  HooksSettings hooks{};

  // Appends `provider` unless one with the same id exists; true when appended.
  bool add_provider(ProviderConfig provider);
  // Removes every provider with this id; true when at least one was removed.
  bool remove_provider(std::string_view id);
  // The first provider with exactly this id, or null.
  const ProviderConfig* get_provider(std::string_view id) const;
  ProviderConfig* get_provider_mut(std::string_view id);

  struct ModelChoice {
    const ProviderConfig* provider;
    const ModelConfig* model;
  };
  // The provider named by defaults.provider (else the first provider) and in it
  // the model named by defaults.model (else its first enabled model). None when
  // a named provider or model does not exist: there is no fallback.
  std::optional<ModelChoice> default_model() const;

  bool operator==(const AppConfig&) const = default;
};

// The system prompt of a configuration: the built-in prompt, followed by two
// line feeds and `system_prompt_extra` when that is set and not empty. A free
// function because the record already has a field named `system_prompt`.
std::string system_prompt(const AppConfig& config);

}  // namespace vorandel_config::types
