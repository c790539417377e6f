#pragma once

// The JSON forms the host exchanges: objects with ascending keys, unset
// optional fields either left out or null exactly as the host expects.
// Readers take an already-parsed value and fail with a reader message such as
// "missing field `id`" or "invalid type: integer `1`, expected a string".

#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_config/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_config::json_form {

nlohmann::json to_json(const types::AppConfig& config);
nlohmann::json to_json(const types::ProviderConfig& provider);
nlohmann::json to_json(const types::ModelConfig& model);
nlohmann::json to_json(const types::DefaultSettings& defaults);
nlohmann::json to_json(const types::CompactionSettings& compaction);

// The `config` parameter of "config.save": every key optional.
vorandel_platform::Result<types::AppConfig> app_config_from_value(const nlohmann::json& value);
// The `provider` parameter of "config.add-provider": `id` and `type` required.
vorandel_platform::Result<types::ProviderConfig> provider_config_from_value(
    const nlohmann::json& value);
// The `models` parameter of "config.edit-provider": each entry needs `name`.
vorandel_platform::Result<std::vector<types::ModelConfig>> models_from_value(
    const nlohmann::json& value);

}  // namespace vorandel_config::json_form
