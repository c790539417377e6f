/*
 * Reads typed values by name from a JSON arguments object. All reads end in lenient_member; only
 * required_string turns an empty result into a failure, while the optional readers pass it on and
 * flag takes it as false.
 */
#include "vorandel_tools/util/args.h"

#include <fmt/format.h>

#include "vorandel_platform/json_reader.h"

namespace vorandel_tools::util::args {

using vorandel_platform::lenient_member;

vorandel_platform::Result<std::string> required_string(const nlohmann::json& arguments,
                                                        std::string_view name) {
  // Only presence is tested, so an empty string that was found is accepted.
  if (auto value = optional_string(arguments, name)) return std::move(*value);
  return vorandel_platform::Failure{fmt::format("Missing required parameter: {}", name)};
}

std::optional<std::string> optional_string(const nlohmann::json& arguments,
                                           std::string_view name) {
  return lenient_member<std::string>(arguments, name);
}

std::optional<std::uint64_t> optional_count(const nlohmann::json& arguments,
                                            std::string_view name) {
  return lenient_member<std::uint64_t>(arguments, name);
}

bool flag(const nlohmann::json& arguments, std::string_view name) {
  return lenient_member<bool>(arguments, name).value_or(false);
}

}  // namespace vorandel_tools::util::args
