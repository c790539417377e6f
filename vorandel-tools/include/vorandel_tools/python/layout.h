#pragma once

// Where a managed Python runtime lives. Every Python run goes through a
// virtual environment that belongs to one runtime host directory: the user's
// workspace, or the scratch directory of one session. This module picks that
// directory from the paths a caller knows and names the files kept in and
// around it; it only looks at the file system, it never writes.
//
//   auto host = resolve_runtime_host_dir(cwd, workspace, runtime_cwd, PythonRuntimeScope::Auto);
//   if (!host) return refuse();          // no workspace environment, no session scratch directory
//   fs::path python = python_path_in_venv(*host / ".venv");
//
// A session scratch directory is any directory directly below a folder named
// "scratch", wherever the host keeps that folder. The runtime writes its own
// files there but never overwrites a project file it did not write, and
// abandoning a prewarm removes nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vorandel_tools::python_runtime {

enum class PythonRuntimeScope : std::uint8_t {
  Auto = 0,            // the workspace once it has an environment, else the session scratch
  Workspace = 1,       // the workspace itself
  SessionScratch = 2,  // the session scratch directory
};

inline constexpr std::string_view kVenvDirName = ".venv";
inline constexpr std::string_view kStateDirName = ".vorandel";
inline constexpr std::string_view kPyprojectFileName = "pyproject.toml";
inline constexpr std::string_view kPythonVersionFileName = ".python-version";
inline constexpr std::string_view kLockFileName = "uv.lock";
inline constexpr std::string_view kVenvConfigFileName = "pyvenv.cfg";

inline constexpr std::string_view kReasonAutoExistingRuntime = "auto-existing-runtime";

// The per-user file or directory "~/.vorandel/<name>". Without HOME or USERPROFILE,
// the same below the account's home directory, else below a private per-user
// directory in the temporary directory; never a path other local users share.
std::optional<std::filesystem::path> per_user_path(std::string_view name);

// The workspace's canonical form (as given when that fails); none when it is not a directory.
std::optional<std::filesystem::path> normalize_workspace_dir(
    const std::optional<std::filesystem::path>& workspace);

// The session scratch directory that holds `path`: the directory directly below
// its nearest ancestor named "scratch" (so "/data/scratch/s1/work/out" gives
// "/data/scratch/s1"); none when `path` is no directory or has no such ancestor.
std::optional<std::filesystem::path> normalize_session_scratch_dir(
    const std::filesystem::path& path);

// The normalized workspace when it holds ".venv/bin/python" and ".venv/pyvenv.cfg".
std::optional<std::filesystem::path> workspace_existing_venv(
    const std::optional<std::filesystem::path>& workspace);

std::optional<std::filesystem::path> resolve_runtime_host_dir(
    const std::filesystem::path& cwd, const std::optional<std::filesystem::path>& workspace,
    const std::optional<std::filesystem::path>& runtime_cwd, PythonRuntimeScope scope);

// The automatic order: the workspace with an environment, else the scratch
// directory of `runtime_cwd`, else that of `cwd`.
std::optional<std::filesystem::path> resolve_automatic_host_dir(
    const std::filesystem::path& cwd, const std::optional<std::filesystem::path>& workspace,
    const std::optional<std::filesystem::path>& runtime_cwd);

// "auto-existing-runtime" when "<dir>/.venv/bin/python" exists (`dir` as given).
std::optional<std::string_view> auto_managed_signal_reason(const std::filesystem::path& dir);

// "<venv>/bin/python".
std::filesystem::path python_path_in_venv(const std::filesystem::path& venv);

// Whether `program` names the interpreter of some virtual environment: a
// python, python3, py.exe, python.exe or python3.exe (any letter case) whose
// directory two levels up holds "pyvenv.cfg". Relative programs count from `cwd`.
bool is_venv_python_path(std::string_view program, const std::filesystem::path& cwd);

struct PersistentToolDirectories {
  std::filesystem::path envs;   // "~/.vorandel/python-tools/envs"
  std::filesystem::path bin;    // "~/.vorandel/python-tools/bin"
  std::filesystem::path cache;  // "~/.vorandel/uv-cache"
};

// None only when no per-user directory can be found at all. Creates nothing.
std::optional<PersistentToolDirectories> persistent_python_tool_directories();

// The package cache for the uv commands of one host directory: UV_CACHE_DIR as
// given, else "~/.vorandel/uv-cache", else "<host>/.vorandel/uv-cache".
std::filesystem::path workspace_uv_cache_dir(const std::filesystem::path& host);

}  // namespace vorandel_tools::python_runtime
