#pragma once

// What the process runner asks of the managed runtime for each child:
//
//   // a Python target: the interpreter and environment to run it with
//   auto context = resolve_python_execution_context_with_runtime_cwd(
//       target, PythonExecutionMode::Automatic, toolchain, token, deadline);
//
//   // every child: the managed runtime's variables when a healthy one is known
//   EnvPairs env = resolve_shell_environment_with_runtime_cwd(target, toolchain);
//
// A context comes from a finished prewarm of the host directory, else from a
// process-wide cache, else from a fresh preparation that other callers for the
// same directory and mode wait for. Waiting and preparing end when the caller's
// token fires or its deadline passes.

#include <optional>

#include "vorandel_platform/cancel.h"
#include "vorandel_tools/python/context.h"
#include "vorandel_tools/python/environment.h"
#include "vorandel_tools/python/error.h"
#include "vorandel_tools/python/prewarm.h"
#include "vorandel_tools/python/toolchain.h"

namespace vorandel_tools::python_runtime {

// Blocks while a prewarm or another caller prepares the same host directory.
// Fails with kNoBasePython, kNoIsolatedPython (mode ForcedDirect, or no host
// directory), a failed prewarm's error, the set-up's error or the isolation
// check's refusal; as cancelled or timed out when the caller's limits end it.
RuntimeResult<ResolvedPythonExecutionContext> resolve_python_execution_context_with_runtime_cwd(
    const PythonRuntimeTarget& target, PythonExecutionMode mode, const PythonToolchain& toolchain,
    const vorandel_platform::CancellationToken& cancel, std::optional<Deadline> deadline);

// Never waits, prepares or writes: a ready prewarm's or cached context's env, else
// the env of a healthy environment on disk, else the base environment (PATH only).
EnvPairs resolve_shell_environment_with_runtime_cwd(const PythonRuntimeTarget& target,
                                                    const PythonToolchain& toolchain);

}  // namespace vorandel_tools::python_runtime
