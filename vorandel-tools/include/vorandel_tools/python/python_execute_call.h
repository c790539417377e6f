#pragma once

// The arguments of a python_execute call, checked and read into one record:
//
//   auto call = read_python_execute_call(arguments, tool_cwd);
//   if (!call) return ToolResult::error(call.error());   // "Missing required parameter: code"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/result.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::python_execute {

inline constexpr std::string_view kMissingCode = "Missing required parameter: code";
inline constexpr std::string_view kNotAStringArray = "Parameter {} must be an array of strings";
inline constexpr std::string_view kBlankArrayItem =
    "Parameter {} must be an array of non-empty strings";
inline constexpr std::string_view kPackageOption =
    "Parameter packages must hold package names or requirement specifiers, not options: {}";
inline constexpr std::string_view kInstallFailedPrefix = "Package installation failed";
inline constexpr double kDefaultTimeoutSeconds = 120.0;

struct PythonExecuteCall {
  std::string code;                   // as given, untrimmed
  std::vector<std::string> packages;  // installed first, when any
  std::vector<std::string> args;      // sys.argv after "-c"
  std::filesystem::path cwd;
  std::vector<std::pair<std::string, std::string>> env;  // ascending names
  double timeout_seconds = kDefaultTimeoutSeconds;
};

// The first bad argument's message, in the order code, packages, args, env. A
// relative "cwd" counts from `tool_cwd`, as it does for run_process.
vorandel_platform::Result<PythonExecuteCall> read_python_execute_call(
    const nlohmann::json& arguments, const std::filesystem::path& tool_cwd);

// A finite JSON number above zero, else 120 (a number written as a string too).
double parse_timeout_seconds(const nlohmann::json* value);

// "{prefix}:\n{the result's texts joined by line feeds}" as an error result.
types::ToolResult prefix_error(std::string_view prefix, const types::ToolResult& result);

}  // namespace vorandel_tools::python_execute
