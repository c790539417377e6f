/*
 * Turns the JSON arguments of a Python execution call into a checked PythonExecuteCall, and wraps
 * a failed step's output under a prefix. Fields are read in a fixed order and the first bad one
 * ends the reading with its message, so a caller never sees a half-filled call. The timeout is the
 * exception: an unusable value falls back to the default.
 */
#include "vorandel_tools/python/python_execute_call.h"

#include <cmath>

#include <fmt/format.h>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/process/run_process_tool.h"
#include "vorandel_tools/python/package_command.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::python_execute {
namespace {

using nlohmann::json;
using vorandel_platform::Failure;

using vorandel_platform::find_member;
using vorandel_platform::lenient_member;

// A null pointer means the member is absent and gives an empty list. One blank or non-string item
// rejects the whole list; accepted items keep their surrounding spaces, since trimming serves only
// the test.
vorandel_platform::Result<std::vector<std::string>> read_text_list(const json* value,
                                                                   std::string_view name) {
  std::vector<std::string> items;
  if (value == nullptr) return items;
  if (!value->is_array()) return Failure{fmt::format(fmt::runtime(kNotAStringArray), name)};
  for (const auto& item : *value) {
    if (!item.is_string() || vorandel_platform::trim(item.get_ref<const std::string&>()).empty()) {
      return Failure{fmt::format(fmt::runtime(kBlankArrayItem), name)};
    }
    items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace

vorandel_platform::Result<PythonExecuteCall> read_python_execute_call(
    const json& arguments, const std::filesystem::path& tool_cwd) {
  PythonExecuteCall call;
  auto code = lenient_member<std::string>(arguments, "code");
  if (!code || vorandel_platform::trim(*code).empty()) return Failure{std::string(kMissingCode)};
  call.code = std::move(*code);

  auto packages = read_text_list(find_member(arguments, "packages"), "packages");
  if (!packages) return Failure{packages.error()};
  for (const auto& package : *packages) {
    // uv would take it for one of its own options (another index, a file to read).
    if (vorandel_platform::trim(package).starts_with('-')) {
      return Failure{fmt::format(fmt::runtime(kPackageOption), package)};
    }
  }
  call.packages = std::move(*packages);

  auto args = read_text_list(find_member(arguments, "args"), "args");
  if (!args) return Failure{args.error()};
  call.args = std::move(*args);

  if (const json* env = find_member(arguments, "env")) {
    if (!env->is_object()) return Failure{std::string(run_process::kInvalidEnv)};
    for (const auto& [name, value] : env->items()) {
      // One non-string value, such as a number, refuses the whole call instead of being converted
      // or skipped.
      if (!value.is_string()) return Failure{std::string(run_process::kInvalidEnv)};
      call.env.emplace_back(name, value.get<std::string>());
    }
  }

  const auto cwd = lenient_member<std::string>(arguments, "cwd");
  call.cwd = cwd ? util::path::resolve_path(*cwd, tool_cwd) : tool_cwd;
  call.timeout_seconds = parse_timeout_seconds(find_member(arguments, "timeout"));
  return call;
}

double parse_timeout_seconds(const json* value) {
  if (value == nullptr || !value->is_number()) return kDefaultTimeoutSeconds;
  const double seconds = value->get<double>();
  // So 0.5 is kept, while 0, -5 and the string "30" all give the default.
  return std::isfinite(seconds) && seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

types::ToolResult prefix_error(std::string_view prefix, const types::ToolResult& result) {
  return types::ToolResult::error(
      fmt::format("{}:\n{}", prefix, python_runtime::result_text(result)));
}

}  // namespace vorandel_tools::python_execute
