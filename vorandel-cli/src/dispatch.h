#pragma once

// One-shot requests of the command line: build the request, run it through the
// dispatcher, print the reply.

#include <nlohmann/json.hpp>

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

}  // namespace vorandel
