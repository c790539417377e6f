#pragma once

// The params object of a request built from parsed arguments: a member only for
// an argument that was given (an empty text included), never null.

#include <nlohmann/json.hpp>

#include <string_view>

#include "cli.h"

namespace vorandel {

// The request one subcommand makes: its method and the params built so far.
struct MethodCall {
  std::string_view method;
  nlohmann::json params = nlohmann::json::object();
};

// The one JSON value of the file at `path` (as given on the command line). A
// file that cannot be read, is not UTF-8 or is not exactly one JSON value ends
// the process with status 1, before any request is made.
nlohmann::json read_json_file(const std::string& path);

void add_text(nlohmann::json& params, std::string_view key, const OptText& value);
void add_number(nlohmann::json& params, std::string_view key, const OptU64& value);

// `params` with "config_path" (respectively "sessions_dir") set when the option
// was given, replacing a member of that name.
nlohmann::json params_with_config_path(nlohmann::json params, const OptText& config_path);
nlohmann::json params_with_sessions_dir(nlohmann::json params, const OptText& sessions_dir);

}  // namespace vorandel
