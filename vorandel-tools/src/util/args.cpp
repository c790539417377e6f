#include "vorandel_tools/util/args.h"

#include <fmt/format.h>

namespace vorandel_tools::util::args {
namespace {

const nlohmann::json* find(const nlohmann::json& arguments, std::string_view name) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(name);
  return it == arguments.end() ? nullptr : &*it;
}

}  // namespace

vorandel_platform::Result<std::string> required_string(const nlohmann::json& arguments,
                                                        std::string_view name) {
  if (auto value = optional_string(arguments, name)) return std::move(*value);
  return vorandel_platform::Failure{fmt::format("Missing required parameter: {}", name)};
}

std::optional<std::string> optional_string(const nlohmann::json& arguments,
                                           std::string_view name) {
  const nlohmann::json* value = find(arguments, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::uint64_t> optional_count(const nlohmann::json& arguments,
                                            std::string_view name) {
  const nlohmann::json* value = find(arguments, name);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number >= 0) return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

bool flag(const nlohmann::json& arguments, std::string_view name) {
  const nlohmann::json* value = find(arguments, name);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace vorandel_tools::util::args
