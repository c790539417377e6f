#pragma once

// Byte lengths of the compact JSON text that vorandel_platform::write_json gives
// for the serialized forms, computed by walking the values: measuring a request
// this way copies neither its strings (image data included) nor its text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_ai/types.h"

namespace vorandel_ai::types {

// A quoted, escaped string, invalid UTF-8 counted as the U+FFFD that replaces it.
std::uint64_t json_string_size(std::string_view text);
std::uint64_t compact_json_size(const nlohmann::json& value);
std::uint64_t compact_json_size(const Message& message);
std::uint64_t compact_json_size(const ToolSchema& schema);

// {"messages":[...],"system":...,"tools":[...]}: the conversation part of a model
// request, whose size decides how long a stream may go without progress.
std::uint64_t request_json_size(const std::optional<std::string>& system,
                                const std::vector<Message>& messages,
                                const std::vector<ToolSchema>& tools);

}  // namespace vorandel_ai::types
