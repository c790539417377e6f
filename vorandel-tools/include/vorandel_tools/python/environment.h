#pragma once

// How to run Python for one runtime host directory, and the environment
// variables a managed Python child gets.
//
//   EnvPairs env = managed_python_environment(host, host / ".venv", bin_dir, false);
//   // PATH (<venv>/bin first), VIRTUAL_ENV, UV_CACHE_DIR,
//   // VORANDEL_PYTHON_RUNTIME_ROOT, VORANDEL_PYTHON_RUNTIME_MODE

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorandel_tools::python_runtime {

// Set over the inherited environment in order; a later pair of a name wins.
using EnvPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kEnvPath = "PATH";
inline constexpr std::string_view kEnvVirtualEnv = "VIRTUAL_ENV";
inline constexpr std::string_view kEnvUvCacheDir = "UV_CACHE_DIR";
inline constexpr std::string_view kEnvRuntimeRoot = "VORANDEL_PYTHON_RUNTIME_ROOT";
inline constexpr std::string_view kEnvRuntimeMode = "VORANDEL_PYTHON_RUNTIME_MODE";
inline constexpr std::string_view kModeWorkspace = "workspace";
inline constexpr std::string_view kModeSessionScratch = "session-scratch";

struct PythonExecutionContext {
  std::string python;             // the interpreter to start
  std::vector<std::string> args;  // put before the caller's arguments; empty so far
  EnvPairs env;
  std::optional<std::string> venv;     // the environment directory
  std::uint8_t workspace_binding = 0;  // 1: the host directory is the user's workspace

  friend bool operator==(const PythonExecutionContext&, const PythonExecutionContext&) = default;
};

// PATH with "<venv>/bin", the persistent tools' link directory and `bin_dir` in
// front of the inherited entries; then VIRTUAL_ENV and UV_CACHE_DIR when given.
// An entry that cannot go into a PATH (it holds ":" or is not UTF-8) is left
// out, never the whole list.
EnvPairs build_environment(const std::optional<std::filesystem::path>& venv,
                           const std::optional<std::filesystem::path>& bin_dir,
                           const std::optional<std::filesystem::path>& cache_dir);

// build_environment with the host's package cache, then the runtime's root and
// its mode ("workspace" when bound to the workspace, else "session-scratch").
EnvPairs managed_python_environment(const std::filesystem::path& host,
                                    const std::filesystem::path& venv,
                                    const std::optional<std::filesystem::path>& bin_dir,
                                    bool workspace_binding);

// The value of the first pair of that name.
const std::string* find_env(const EnvPairs& env, std::string_view name);

}  // namespace vorandel_tools::python_runtime
