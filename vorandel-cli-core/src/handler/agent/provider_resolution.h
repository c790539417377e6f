#pragma once

// Which model a chat or compaction talks to, and with which system prompt.
//
// Inline mode: the request carries "api_key" (any string, "" included),
// "provider_type", "model" and maybe "base_url"; the host keeps the secrets.
// Configuration mode: config.toml ("config_path", else the default file), with
// an optional "provider_id" and "model" override. Keys of the wrong JSON type
// count as absent.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "vorandel_ai/provider.h"
#include "vorandel_config/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_cli_core::handler::agent {

struct ResolvedProvider {
  vorandel_ai::provider::ProviderConfig config;
  std::string model;
};

// The error is the text the caller reports as a -2 error line.
vorandel_platform::Result<ResolvedProvider> resolve_provider_config(const nlohmann::json& params);

// An empty base URL means the provider type's own endpoint.
vorandel_ai::provider::ProviderConfig config_provider_to_ai(
    const vorandel_config::types::ProviderConfig& provider, std::string model);

// A non-empty "system_prompt" as given; else the configuration's prompt; else,
// when the configuration cannot be loaded, the built-in prompt. Never fails.
std::string resolve_system_prompt(const nlohmann::json& params);

}  // namespace vorandel_cli_core::handler::agent
