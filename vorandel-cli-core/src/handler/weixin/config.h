#pragma once

// The channel settings as the host keeps them (a free-form object with camelCase
// keys) turned into a WeixinConfig, and the small readers that every part of the
// bridge uses on the iLink service's JSON. Nothing here fails: a missing or
// malformed value reads as its default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "handler/weixin/types.h"

namespace vorandel_cli_core::handler::weixin::config {

// Any JSON in, the settings out; a value that is not an object gives the defaults.
types::WeixinConfig normalize_config_value(const nlohmann::json& value);

// The readers below look `key` up in `object`; a missing key, a value of another
// JSON type and an `object` that is no object all read alike. Trimming removes
// Unicode White_Space at both ends.

// The trimmed string, or "" when there is none.
std::string string_field(const nlohmann::json& object, std::string_view key);
// The trimmed string when it is not empty.
std::optional<std::string> optional_string_field(const nlohmann::json& object,
                                                 std::string_view key);
// The trimmed string without any trailing "/" when the trimmed string is not
// empty, otherwise `fallback`.
std::string trimmed_url_field(const nlohmann::json& object, std::string_view key,
                              std::string_view fallback);
// A JSON integer that fits a signed 64-bit number; floats and numeric strings do not count.
std::optional<int64_t> integer_field(const nlohmann::json& object, std::string_view key);
// A JSON integer from 0 to 2^64 - 1.
std::optional<uint64_t> unsigned_field(const nlohmann::json& object, std::string_view key);

}  // namespace vorandel_cli_core::handler::weixin::config
