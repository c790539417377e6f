#pragma once

// Creating and repairing the managed virtual environment of one runtime host
// directory with uv, offline and from the base interpreter only:
//
//   <host>/pyproject.toml    the runtime's project ("vorandel-ws-runtime", no dependencies)
//   <host>/.python-version   the base interpreter's version
//   <host>/uv.lock           made by "uv lock"
//   <host>/.venv             made by "uv venv"
//   <host>/.vorandel/.gitignore, or ".vorandel/" in the enclosing repository's
//                            .git/info/exclude
//
// Set-up blocks while uv runs; callers run it on threads that may block and make
// sure one set-up at most runs per host directory. Running it again on a
// prepared directory writes nothing and starts nothing.
//
// The runtime only ever rewrites or removes files it made itself: a
// "pyproject.toml" of another project, or a ".python-version" or "uv.lock"
// without the runtime's project beside it, ends the set-up with an error naming
// the file, and an environment it did not make is never removed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/cancel.h"
#include "vorandel_tools/python/environment.h"
#include "vorandel_tools/python/error.h"
#include "vorandel_tools/python/toolchain.h"

namespace vorandel_tools::python_runtime {

inline constexpr std::string_view kProjectName = "vorandel-ws-runtime";
inline constexpr std::string_view kProjectFile =
    "[project]\n"
    "name = \"vorandel-ws-runtime\"\n"
    "version = \"1.0.0\"\n"
    "requires-python = \">3.10\"\n"
    "dependencies = []\n";
inline constexpr std::string_view kStateDirIgnoreFile = "*\n!.gitignore\n";
inline constexpr std::string_view kExcludeLine = ".vorandel/";

inline constexpr std::string_view kNoBasePython =
    "unable to create an isolated Python environment because no base Python runtime is "
    "available";
inline constexpr std::string_view kNoUv =
    "unable to create an isolated Python environment because no uv runtime is available";
inline constexpr std::string_view kMissingInterpreter =
    "workspace Python runtime missing interpreter: {}";
inline constexpr std::string_view kForeignFile =
    "the managed Python runtime does not overwrite or remove {}: it belongs to another "
    "project; use a directory without its own Python project for the managed runtime";

// Prepares "<host>/.venv" and returns how to run its interpreter. The context's
// env is build_environment(venv, bin_dir, package cache) followed by
// VORANDEL_PYTHON_RUNTIME_ROOT. A set-up of the same directory that is running
// already (an abandoned prewarm's) is waited for first; the token and deadline
// bound that wait and the uv runs.
RuntimeResult<PythonExecutionContext> ensure_python_environment(
    const std::filesystem::path& host, const BaseRuntime& base, const PythonToolchain& toolchain,
    std::uint8_t workspace_binding, const vorandel_platform::CancellationToken& cancel,
    std::optional<Deadline> deadline);

// Whether the environment must be rebuilt: its interpreter or "pyvenv.cfg" is
// missing, or the version the configuration records ("version", else
// "version_info") differs from `normalized_version`.
vorandel_platform::Result<bool> needs_recreate(const std::filesystem::path& venv,
                                               std::string_view normalized_version);

// Whether `host` holds the runtime's own project file.
bool holds_runtime_project(const std::filesystem::path& host);

}  // namespace vorandel_tools::python_runtime
