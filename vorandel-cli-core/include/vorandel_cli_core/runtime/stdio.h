#pragma once

// `vorandel stdio`: the long-running JSON Lines server that one host drives over
// stdin and stdout, under a single-instance lock.

#include <chrono>
#include <optional>
#include <string>

#include "vorandel_cli_core/handler/profile.h"

namespace vorandel_cli_core::runtime::stdio {

struct StdioOptions {
  std::string app_name;        // reported in the start-up log line
  std::string lock_env_var;    // environment variable that may name the lock file
  std::string lock_file_name;  // file name of the lock in ~/.vorandel/
  bool acquire_lock = true;
  bool start_backup_gc = true;
  handler::profile::RuntimeProfile profile = handler::profile::RuntimeProfile::Local;
  // How long a permission prompt waits for the host's answer, counting only the
  // time it is not held; none: the standard minute. Tests shorten it.
  std::optional<std::chrono::milliseconds> permission_budget;
};

// Where the server reads requests and writes lines; the process's stdin and
// stdout unless a test or benchmark gives other descriptors.
struct StdioStreams {
  int input_fd = 0;
  int output_fd = 1;
};

// Serves until the input ends (or fails), then shuts down: waits up to 5 s for
// running requests, cancels the rest and drops their late lines, writes every
// line queued before that, and releases the lock. A request still running then
// may hold a thread; the caller ends the process without running destructors
// under it (see main). When the lock cannot be taken the process exits (41/42).
void run_stdio_with_options(const StdioOptions& options, StdioStreams streams = {});

}  // namespace vorandel_cli_core::runtime::stdio
