#pragma once

// Execution contexts: how to run Python for one runtime host directory, why
// that context was chosen, and whether one computed earlier may still be used.
//
//   auto context = prepare_managed_python_context(host, false, base, toolchain,
//                                                 PythonExecutionMode::Automatic, {}, token, {});
//   if (context) context = validate_controlled_python_context(host, std::move(*context));

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/cancel.h"
#include "vorandel_tools/python/environment.h"
#include "vorandel_tools/python/error.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/toolchain.h"

namespace vorandel_tools::python_runtime {

// With kReasonAutoExistingRuntime (layout.h), the reasons a context was chosen for.
inline constexpr std::string_view kReasonAutoNoWorkspaceBinding = "auto-no-workspace-binding";
inline constexpr std::string_view kReasonForcedManaged = "forced-managed";
inline constexpr std::string_view kReasonForcedDirect = "forced-direct";

inline constexpr std::string_view kOutsideControlledVenv =
    "resolved Python interpreter is outside the controlled venv; execution was blocked to avoid "
    "using a system Python";

enum class PythonExecutionMode : std::uint8_t {
  Automatic = 0,
  ForcedManaged = 1,
  ForcedDirect = 2,  // refused by the resolution: it would bypass the managed runtime
};

struct ResolvedPythonExecutionContext {
  PythonExecutionContext context;
  std::string reason;  // one of the reason texts above

  friend bool operator==(const ResolvedPythonExecutionContext&,
                         const ResolvedPythonExecutionContext&) = default;
};

struct CachedPythonContext {
  ResolvedPythonExecutionContext resolved;
  std::string base_version;  // normalized
  std::filesystem::path host;
};

// A workspace-bound host whose ".venv/bin/python" exists is used as it is (its
// env from managed_python_environment, nothing written); anything else goes
// through ensure_python_environment. `automatic_reason` is the reason given in
// automatic mode (default "auto-no-workspace-binding").
RuntimeResult<ResolvedPythonExecutionContext> prepare_managed_python_context(
    const std::filesystem::path& host, bool workspace_binding, const BaseRuntime& base,
    const PythonToolchain& toolchain, PythonExecutionMode mode,
    std::optional<std::string_view> automatic_reason,
    const vorandel_platform::CancellationToken& cancel, std::optional<Deadline> deadline);

// Same base version, same host directory, and an environment that needs no rebuild.
bool cached_context_is_valid(const CachedPythonContext& cached, std::string_view normalized_version,
                             const std::filesystem::path& host);

// cached_context_is_valid of the context paired with `base_version` (normalized here).
bool prewarmed_context_is_valid(const ResolvedPythonExecutionContext& context,
                                const std::filesystem::path& host, std::string_view base_version);

// The context when its environment is "<host>/.venv" and its interpreter sits in
// that environment's bin directory (both compared in canonical form); else the
// refusal text, ": " and the interpreter.
RuntimeResult<ResolvedPythonExecutionContext> validate_controlled_python_context(
    const std::filesystem::path& host, ResolvedPythonExecutionContext context);

}  // namespace vorandel_tools::python_runtime
