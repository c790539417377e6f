/*
 * Decides whether a runtime profile admits a method or a tool call. The local profile admits
 * everything, while the cloud profile works from fixed lists and then checks the arguments of the
 * tools that touch files or start processes. ToolExecutionGuard::validate is the entry: it tests
 * the tool name, then sends the arguments to the path, pattern or process checks, and the first
 * failure is returned as the result. Path checks bring the candidate and the workspace root into
 * the same canonical, lower-cased form and compare them component by component. The guard keeps no
 * state between calls, but path results depend on the file system at that moment.
 */
#include "handler/profile_rules.h"

#include <fmt/format.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::profile {
namespace fs = std::filesystem;
using vorandel_platform::Failure;
using vorandel_platform::lenient_member;

namespace {

constexpr std::string_view kMissingFilePath = "missing params.file_path";
constexpr std::string_view kNoWorkspace = "cloud profile requires params.workspace or params.cwd";
constexpr std::string_view kOutsideWorkspace = "path is outside cloud workspace: {}";
constexpr std::string_view kPatternAbsolute = "glob pattern must be relative in cloud profile";
constexpr std::string_view kPatternEscapes = "glob pattern must not escape the cloud workspace";
constexpr std::string_view kTimeoutTooLong = "timeout exceeds cloud profile limit: {}s > {}s";
constexpr std::string_view kTerminalMode =
    "run_process terminal mode is not allowed in cloud profile";
constexpr std::string_view kShellWrapper =
    "run_process direct shell wrappers are not allowed in cloud profile";

constexpr double kCloudTimeoutLimitSeconds = 120;

// Keep the array size equal to the number of names. A shorter list would be padded with empty
// entries, and those match an empty name.
constexpr std::array<std::string_view, 9> kCloudExactMethods = {
    "ping",         "version",      "tool.list",      "tool.execute",      "tool.update",
    "tool.respond", "agent.cancel", "request.cancel", "permission.respond"};
// Each prefix ends in its dot, so "session.x" matches and "sessions" does not. An empty entry,
// such as one left by a wrong array size, would match every method.
constexpr std::array<std::string_view, 3> kCloudMethodPrefixes = {"agent.", "session.",
                                                                 "temporal."};
constexpr std::array<std::string_view, 9> kCloudTools = {
    "read", "write", "edit", "glob", "grep", "ls", "run_process", "web_search", "web_fetch"};
// Entries must be lower-case and without an extension, because they are compared with a stem that
// has been reduced to that form.
constexpr std::array<std::string_view, 8> kShells = {"sh",   "zsh",  "cmd",  "bash",
                                                     "dash", "fish", "pwsh", "powershell"};

template <class List>
bool contains(const List& list, std::string_view value) {
  for (auto item : list) {
    if (item == value) return true;
  }
  return false;
}

// The path's components as matched: empty parts and "." dropped, the root kept
// as "/". Lower-cased text in, so the comparison is case-insensitive.
std::vector<std::string_view> components(std::string_view path) {
  // For example "/a//./b" gives "/", "a", "b". The views point into the caller's text, which must
  // outlive them.
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') out.push_back("/");
  std::size_t start = 0;
  // The bound includes path.size() so that the last part is handled like the others; substr at
  // exactly the end is valid and gives an empty part, which is dropped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

// Works on the text alone and never asks the file system, so "/a/./b/../c" becomes "/a/c" even
// where b is a symbolic link. Callers resolve links first as far as the path exists.
fs::path lexically_clean(const fs::path& path) {
  std::vector<fs::path> kept;
  fs::path root = path.root_path();
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      continue;  // never climbs above the root
    }
    kept.push_back(part);
  }
  fs::path out = root;
  for (const auto& part : kept) out /= part;
  return out;
}

std::optional<fs::path> canonical_path(const fs::path& path) {
  // With a null buffer, realpath allocates the result, which must be released with free. It fails
  // when any component is missing, and also for other reasons such as a directory that cannot be
  // searched.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

// Shortest decimal form, without a fraction when the number is whole.
std::string format_seconds(double value) {
  if (std::isfinite(value) && value == std::floor(value)) return fmt::format("{:.0f}", value);
  return fmt::format("{}", value);
}

// The last path component (either separator) without its extension.
std::string_view file_stem(std::string_view program) {
  // "C:\Tools\CMD.EXE" gives "CMD" and "/usr/bin/bash" gives "bash". A leading dot is part of the
  // name, so ".profile" stays whole, and a program that ends in a separator is returned unchanged.
  std::size_t slash = program.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  if (name.empty() || name == "..") return program;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// A path that does not exist yet is resolved through its deepest existing
// ancestor: cleaning it only lexically would let a symbolic link inside the
// workspace ("escape/new-file" with escape -> /elsewhere) pass as inside.
fs::path resolve_through_existing_ancestor(const fs::path& joined) {
  std::vector<fs::path> parts(joined.begin(), joined.end());
  // Tries ever shorter prefixes, starting one part below the full path, which the caller has
  // already tried. With "/w/escape/new-file" the first prefix is "/w/escape"; it resolves to
  // "/elsewhere", and the result is "/elsewhere/new-file".
  for (std::size_t keep = parts.size(); keep-- > 1;) {
    fs::path prefix;
    for (std::size_t i = 0; i < keep; ++i) prefix /= parts[i];
    auto canonical = canonical_path(prefix);
    if (!canonical) continue;
    fs::path rest;
    for (std::size_t i = keep; i < parts.size(); ++i) rest /= parts[i];
    return lexically_clean(*canonical / lexically_clean(rest));
  }
  return lexically_clean(joined);
}

}  // namespace

bool allows_method(RuntimeProfile profile, std::string_view method) {
  if (profile == RuntimeProfile::Local) return true;
  // Under the cloud profile "permission.respond" passes as an exact name, while
  // "permission.set_hold" is in neither list and is refused.
  if (contains(kCloudExactMethods, method)) return true;
  for (auto prefix : kCloudMethodPrefixes) {
    if (method.starts_with(prefix)) return true;
  }
  return false;
}

bool allows_tool(RuntimeProfile profile, std::string_view tool) {
  return profile == RuntimeProfile::Local || contains(kCloudTools, tool);
}

// The result serves comparison and messages only. Its case is lost, so it must not be used to open
// a file.
std::string normalize_for_matching(const fs::path& path, const fs::path& base) {
  fs::path joined = path.is_absolute() ? path : base / path;
  fs::path resolved;
  if (auto canonical = canonical_path(joined)) {
    resolved = *canonical;
  } else {
    resolved = resolve_through_existing_ancestor(joined);
  }
  return vorandel_platform::to_lower(vorandel_platform::utf8_lossy(resolved.native()));
}

GuardStatus validate_relative_pattern(std::string_view pattern) {
  fs::path path{std::string(pattern)};
  if (path.is_absolute() || pattern.starts_with('/')) return Failure{kPatternAbsolute};
  // Whole components are compared, so "a..b" passes, while "src/../x" is refused even though it
  // would end up inside. An empty pattern has no components and passes.
  for (const auto& part : path) {
    if (part == ".." || part == "/") return Failure{kPatternEscapes};
  }
  return {};
}

// A tool added to kCloudTools also needs a branch here if its arguments matter; without one it
// falls through to the final return and is accepted by name alone.
GuardStatus ToolExecutionGuard::validate(std::string_view tool_name,
                                         const nlohmann::json& arguments) const {
  if (!allows_tool(runtime_profile, tool_name)) {
    return Failure{fmt::format(kToolNotAllowed, tool_name)};
  }
  if (runtime_profile == RuntimeProfile::Local) return {};
  if (tool_name == "ls" || tool_name == "grep") return validate_param_path(arguments, "path");
  if (tool_name == "read" || tool_name == "edit" || tool_name == "write") {
    auto file_path = lenient_member<std::string>(arguments, "file_path");
    if (!file_path) return Failure{kMissingFilePath};
    return validate_path(*file_path);
  }
  if (tool_name == "glob") {
    auto status = validate_param_path(arguments, "path");
    if (!status) return status;
    if (auto pattern = lenient_member<std::string>(arguments, "pattern")) {
      return validate_relative_pattern(*pattern);
    }
    return {};
  }
  if (tool_name == "run_process") return validate_process_params(arguments);
  return {};  // web_search, web_fetch
}

GuardStatus ToolExecutionGuard::validate_path(std::string_view path) const {
  if (!workspace_root) return Failure{kNoWorkspace};
  std::string candidate = normalize_for_matching(fs::path(std::string(path)), base_dir);
  // The root goes through the same normalization as the candidate, so a link above the workspace
  // does not matter: if /tmp links to /private/tmp, both sides begin with /private/tmp.
  std::string root = normalize_for_matching(*workspace_root, *workspace_root);
  auto candidate_parts = components(candidate);
  auto root_parts = components(root);
  // The size test must come first, because std::equal reads as many candidate parts as the root
  // has. Comparing parts keeps "/work/app2" out of "/work/app", which a plain text prefix would
  // let in.
  bool inside = candidate_parts.size() >= root_parts.size() &&
                std::equal(root_parts.begin(), root_parts.end(), candidate_parts.begin());
  if (inside) return {};
  return Failure{fmt::format(kOutsideWorkspace, candidate)};
}

GuardStatus ToolExecutionGuard::validate_param_path(const nlohmann::json& arguments,
                                                    std::string_view name) const {
  // Without a value the path is ".", so base_dir itself is checked and must lie inside the
  // workspace too.
  return validate_path(lenient_member<std::string>(arguments, name).value_or("."));
}

GuardStatus ToolExecutionGuard::validate_timeout(const nlohmann::json& arguments) const {
  auto seconds = lenient_member<double>(arguments, "timeout");
  if (!seconds) return {};
  // The limit itself is allowed: 120 passes, and 120.5 fails with "120.5s > 120s".
  if (*seconds > kCloudTimeoutLimitSeconds) {
    return Failure{fmt::format(kTimeoutTooLong, format_seconds(*seconds),
                               format_seconds(kCloudTimeoutLimitSeconds))};
  }
  return {};
}

GuardStatus ToolExecutionGuard::validate_process_params(const nlohmann::json& arguments) const {
  if (auto status = validate_param_path(arguments, "cwd"); !status) return status;
  if (auto status = validate_timeout(arguments); !status) return status;
  if (auto mode = lenient_member<std::string>(arguments, "mode")) {
    if (*mode == "terminal") return Failure{kTerminalMode};
    if (*mode != "direct") return {};
  }
  std::string program;
  // A named program takes precedence; otherwise the first element of args stands for it. On
  // arguments that are not a JSON object, find returns end, so the lookup needs no type test of
  // its own.
  if (auto named = lenient_member<std::string>(arguments, "program")) {
    program = std::move(*named);
  } else if (auto args = arguments.find("args"); args != arguments.end() && args->is_array() &&
                                                 !args->empty() && args->front().is_string()) {
    program = args->front().get<std::string>();
  } else {
    return {};
  }
  std::string stem = vorandel_platform::to_lower_ascii(file_stem(program));
  if (contains(kShells, stem)) return Failure{kShellWrapper};
  return {};
}

}  // namespace vorandel_cli_core::handler::profile
