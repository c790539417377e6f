#pragma once

// config.toml text <-> AppConfig. The reader accepts any valid TOML that fits
// the model (unknown keys are skipped, records may be positional arrays); the
// writer produces one exact layout so that saved files are stable and diffable.

#include <string>
#include <string_view>

#include "vorandel_config/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_config::toml_form {

// Fails with the reader's report: "TOML parse error at line L, column C", the
// offending line with a caret marker, then the reason; each line ends with a
// line feed.
vorandel_platform::Result<types::AppConfig> read_app_config(std::string_view text);

// The whole file, UTF-8 with line feeds, no comments. Fails only for values
// TOML cannot hold ("unsupported unit type" for a null inside a channel value).
vorandel_platform::Result<std::string> write_app_config(const types::AppConfig& config);

}  // namespace vorandel_config::toml_form
