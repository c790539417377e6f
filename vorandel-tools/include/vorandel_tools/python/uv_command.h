#pragma once

// The runtime's own small runner for uv: one command run to its end with the
// inherited environment and the package cache, no input, both outputs kept.
//
//   auto done = run_process(uv, {"venv", venv, "--python", base, "--allow-existing",
//                                "--offline", "--no-python-downloads"},
//                           host, cache_dir, token, deadline);
//   if (!done) return done.error();   // "uv venv ... failed: <uv's stderr>"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_tools/python/error.h"

namespace vorandel_tools::python_runtime {

// Fails with "failed to execute {program}: {system error}" when uv cannot start,
// "{program} {args joined by spaces} failed: {detail}" when it exits non-zero
// (its trimmed stderr, else its stdout, else the exit status), and as cancelled
// or timed out when the token or the deadline ends it first (uv is then killed).
// `extra_env` is set after the package cache (an index choice, for instance).
RuntimeStatus run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const std::filesystem::path& cache_dir,
                          const vorandel_platform::CancellationToken& cancel,
                          std::optional<Deadline> deadline,
                          const std::vector<std::pair<std::string, std::string>>& extra_env = {});

}  // namespace vorandel_tools::python_runtime
