#pragma once

// Where the programs that tools start are found: beside the running executable
// (copies shipped with the program) or on the PATH. Nothing here starts a
// process.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vorandel_tools::run_process {

// The running executable's directory; none when unknown.
std::optional<std::filesystem::path> infer_bin_dir();

// Whether a command of this name would be found and could be started: a name
// with a "/" is checked as it is; any other name in each PATH directory in
// order, an empty entry meaning the current directory. Found means a regular
// file (links followed) that this process may execute. No PATH, or an empty
// one, finds nothing.
bool command_exists(std::string_view name);

}  // namespace vorandel_tools::run_process
