#pragma once

// One-shot requests of the command line: build the request, run it through the
// dispatcher, print the reply.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "vorandel_cli_core/protocol.h"

namespace vorandel {

inline constexpr int kExitFailure = 1;

// Runs `method` with `params` (none when null) and prints the reply; ends the
// process with status 1 when the reply carries an error.
void dispatch(std::string_view method, nlohmann::json params);

// A string result as its text, any other result as pretty JSON, nothing without
// a result; an error as "error: {message}" on stderr and exit status 1.
void print_response(const vorandel_cli_core::protocol::Response& response);

// The JSON value of a file; ends the process with status 1 when it cannot be read
// or is not exactly one JSON value.
nlohmann::json read_json_file(const std::string& path);

nlohmann::json params_with_config_path(nlohmann::json params,
                                       const std::optional<std::string>& config_path);
nlohmann::json params_with_sessions_dir(nlohmann::json params,
                                        const std::optional<std::string>& sessions_dir);

}  // namespace vorandel
