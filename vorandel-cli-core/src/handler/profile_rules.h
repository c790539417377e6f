#pragma once

// What each runtime profile allows: which methods and tools, and for the cloud
// profile which paths and arguments a tool call may use.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_cli_core/handler/profile.h"
#include "vorandel_platform/result.h"

namespace vorandel_cli_core::handler::profile {

// The refusal of a tool the profile does not allow, with its name.
inline constexpr std::string_view kToolNotAllowed = "tool is not allowed in cloud profile: {}";

bool allows_method(RuntimeProfile profile, std::string_view method);
bool allows_tool(RuntimeProfile profile, std::string_view tool);

// Success, or the text that the caller turns into the tool's error result.
using GuardStatus = vorandel_platform::Status;

// The check of one request's tool calls against the profile.
struct ToolExecutionGuard {
  std::filesystem::path base_dir;                       // relative tool paths resolve here
  std::optional<std::filesystem::path> workspace_root;  // cloud paths must stay inside
  RuntimeProfile runtime_profile = RuntimeProfile::Local;

  GuardStatus validate(std::string_view tool_name, const nlohmann::json& arguments) const;
  GuardStatus validate_path(std::string_view path) const;
  GuardStatus validate_param_path(const nlohmann::json& arguments, std::string_view member) const;
  GuardStatus validate_timeout(const nlohmann::json& arguments) const;
  GuardStatus validate_process_params(const nlohmann::json& arguments) const;
};

// Absolute (joined to `base` when relative), canonical when it exists, else
// lexically cleaned; then lossy UTF-8 and fully lower-cased.
std::string normalize_for_matching(const std::filesystem::path& path,
                                   const std::filesystem::path& base);

GuardStatus validate_relative_pattern(std::string_view pattern);

}  // namespace vorandel_cli_core::handler::profile
