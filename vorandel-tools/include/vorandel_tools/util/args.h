#pragma once

// Reading the arguments object of a built-in tool call. A required string that
// is absent or not a string is an error; an optional argument of the wrong type
// counts as absent; numbers count only as non-negative JSON integers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vorandel_platform/result.h"

namespace vorandel_tools::util::args {

// The string, or "Missing required parameter: {name}".
vorandel_platform::Result<std::string> required_string(const nlohmann::json& arguments,
                                                        std::string_view name);
std::optional<std::string> optional_string(const nlohmann::json& arguments,
                                           std::string_view name);
std::optional<std::uint64_t> optional_count(const nlohmann::json& arguments,
                                            std::string_view name);
// True only for the JSON value true.
bool flag(const nlohmann::json& arguments, std::string_view name);

}  // namespace vorandel_tools::util::args
