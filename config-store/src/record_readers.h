#pragma once

// The configuration records read from a JSON value model: the host's JSON values and the
// document built from config.toml go through the same readers, so both forms share defaults,
// positional arrays and messages ("missing field `id`", "invalid type: integer `1`, expected a
// string").

#include <vector>

#include "vorandel_config/types.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_config::record_readers {

vorandel_platform::ReadResult<types::AppConfig> read_app_config(vorandel_platform::JsonView value);
vorandel_platform::ReadResult<types::ProviderConfig> read_provider_config(
    vorandel_platform::JsonView value);
vorandel_platform::ReadResult<std::vector<types::ModelConfig>> read_models(
    vorandel_platform::JsonView value);

}  // namespace vorandel_config::record_readers
