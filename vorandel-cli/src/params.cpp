/*
 * Fills a request's params from the command line: JSON files are parsed whole, and options become
 * members only when present. A failed read or parse leaves through exit_with_error, so callers
 * have no failure to handle.
 */
#include "params.h"

#include <fmt/format.h>

#include <cstdint>

#include "dispatch.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel {
namespace {

constexpr std::string_view kCannotReadFile = "cannot read file {}: {}";
constexpr std::string_view kInvalidJsonFile = "invalid JSON in {}: {}";

}  // namespace

nlohmann::json read_json_file(const std::string& path) {
  // The user names this path on purpose: a pipe (`--file /dev/stdin`, a shell's `<(…)`) is read
  // to its end like a file.
  auto text = vorandel_platform::read_utf8_file(path, SIZE_MAX, vorandel_platform::FileKind::Any);
  // exit_with_error does not return, so the dereference of the text below, like that of the parsed
  // value, has something to read.
  if (!text) exit_with_error(fmt::format(kCannotReadFile, path, text.error().message()));
  auto value = vorandel_platform::parse_json_value(*text);
  if (!value) exit_with_error(fmt::format(kInvalidJsonFile, path, value.error().message()));
  // The value sits inside the parse result, so without the move it would be copied.
  return std::move(*value);
}

void add_text(nlohmann::json& params, std::string_view key, const OptText& value) {
  if (value) params[std::string(key)] = *value;
}

void add_number(nlohmann::json& params, std::string_view key, const OptU64& value) {
  // Tests presence, not the number: a given 0 is still set.
  if (value) params[std::string(key)] = *value;
}

nlohmann::json params_with_config_path(nlohmann::json params, const OptText& config_path) {
  add_text(params, "config_path", config_path);
  return params;
}

nlohmann::json params_with_sessions_dir(nlohmann::json params, const OptText& sessions_dir) {
  add_text(params, "sessions_dir", sessions_dir);
  return params;
}

}  // namespace vorandel
