#pragma once

// Lenient reading of agent request params: a key whose value has another JSON
// type than the one wanted counts as absent.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorandel_cli_core::handler::agent {

inline const nlohmann::json* param(const nlohmann::json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

inline std::optional<std::string> string_param(const nlohmann::json& params,
                                               std::string_view key) {
  const nlohmann::json* value = param(params, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

inline std::optional<bool> bool_param(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* value = param(params, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

}  // namespace vorandel_cli_core::handler::agent
