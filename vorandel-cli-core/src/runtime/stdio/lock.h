#pragma once

// The single-instance lock of `vorandel stdio` and its start-up error line.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>

#include "vorandel_cli_core/runtime/stdio.h"
#include "vorandel_platform/fs.h"

namespace vorandel_cli_core::runtime::stdio {

// The lock file: the options' environment variable when set to valid UTF-8 (taken
// as it is, even when empty), else {home}/.vorandel/{lock_file_name}; an error when
// there is no usable home directory.
vorandel_platform::IoResult<std::filesystem::path> stdio_lock_path(const StdioOptions& options);

// Opens (creating it 0600, and its missing directories 0700; never through a symbolic
// link) and truncates the lock file and takes an exclusive advisory lock on it; returns
// its descriptor. On failure it
// writes the start-up error line and exits with 42 (cannot create) or 41 (held).
int acquire_stdio_lock(const StdioOptions& options);

// Writes "VORANDEL_STARTUP_ERROR {json}" to stderr and exits with `exit_code` at
// once, without running any destructor.
[[noreturn]] void emit_startup_error_and_exit(int exit_code, std::string_view kind,
                                              std::string_view message,
                                              const nlohmann::json& details);

}  // namespace vorandel_cli_core::runtime::stdio
