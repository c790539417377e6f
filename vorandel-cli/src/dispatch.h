#pragma once

// Requests of the command line: build the request, run it through the same
// handlers that serve a host, print what comes back.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "vorandel_cli_core/protocol.h"

namespace vorandel {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// Flushes the output and ends the process with `status` at once. Handlers may
// leave background work behind (a session deletion's clean-up, which the next
// store handle resumes); exit handlers must not tear down libraries under it.
[[noreturn]] void end_process(int status);

// Writes "error: {message}" to stderr and ends the process with status 1.
[[noreturn]] void exit_with_error(std::string_view message);

// Runs `method` with `params` (none when null) and prints the reply; ends the
// process with status 1 when the reply carries an error.
void dispatch(std::string_view method, nlohmann::json params);

// A string result as its text, any other result as pretty JSON, nothing without
// a result; an error as "error: {message}" on stderr and exit status 1.
void print_response(const vorandel_cli_core::protocol::Response& response);

// Runs a streaming "agent." method to its end, then prints every line it wrote,
// unchanged, one per line. Whatever the lines report, the command succeeded.
void dispatch_streaming(std::string_view method, nlohmann::json params);

}  // namespace vorandel
