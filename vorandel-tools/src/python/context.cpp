/*
 * Settles which Python interpreter and environment a run uses, and checks later that a context
 * still fits its host directory. A workspace venv that already has an interpreter is taken as it
 * stands, otherwise ensure_python_environment supplies the context, and either way the reason for
 * the choice is attached. Cached and prewarmed contexts share one validity test. A separate check
 * refuses an interpreter that does not sit in the host's own venv.
 */
#include "vorandel_tools/python/context.h"

#include <fmt/format.h>

#include "file_probe.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/setup.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using detail::canonical_or_given;
using detail::path_exists;
using vorandel_platform::Failure;

// A forced mode wins over the automatic reason, which counts only in Automatic mode and falls back
// to the no-binding text when absent.
std::string reason_for(PythonExecutionMode mode, std::optional<std::string_view> automatic) {
  switch (mode) {
    case PythonExecutionMode::ForcedManaged:
      return std::string(kReasonForcedManaged);
    case PythonExecutionMode::ForcedDirect:
      return std::string(kReasonForcedDirect);
    case PythonExecutionMode::Automatic:
      break;
  }
  return std::string(automatic.value_or(kReasonAutoNoWorkspaceBinding));
}

}  // namespace

RuntimeResult<ResolvedPythonExecutionContext> prepare_managed_python_context(
    const fs::path& host, bool workspace_binding, const BaseRuntime& base,
    const PythonToolchain& toolchain, PythonExecutionMode mode,
    std::optional<std::string_view> automatic_reason,
    const vorandel_platform::CancellationToken& cancel, std::optional<Deadline> deadline) {
  const fs::path venv = host / kVenvDirName;
  const fs::path python = python_path_in_venv(venv);
  ResolvedPythonExecutionContext resolved;
  // The probe follows links, so a venv whose interpreter link dangles takes the other branch and
  // goes through ensure_python_environment.
  if (workspace_binding && path_exists(python)) {
    resolved.context.python = python.string();
    resolved.context.env = managed_python_environment(host, venv, toolchain.bin_dir, true);
    resolved.context.venv = venv.string();
    resolved.context.workspace_binding = 1;
  } else {
    auto context = ensure_python_environment(host, base, toolchain, workspace_binding ? 1 : 0,
                                             cancel, deadline);
    if (!context) return Failure{std::move(context).error()};
    resolved.context = std::move(*context);
  }
  resolved.reason = reason_for(mode, automatic_reason);
  return resolved;
}

bool cached_context_is_valid(const CachedPythonContext& cached, std::string_view normalized_version,
                             const fs::path& host) {
  if (cached.base_version != normalized_version || cached.host != host) return false;
  if (!cached.resolved.context.venv) return false;
  auto recreate = needs_recreate(fs::path(*cached.resolved.context.venv), normalized_version);
  // Both an error from needs_recreate and an answer of true make the entry invalid, so a venv that
  // cannot be judged is not reused.
  return recreate && !*recreate;
}

bool prewarmed_context_is_valid(const ResolvedPythonExecutionContext& context, const fs::path& host,
                                std::string_view base_version) {
  // The entry is built from the given version and host, so those comparisons hold by construction
  // and the result rests on the venv alone.
  CachedPythonContext cached{context, normalize_runtime_version(base_version), host};
  return cached_context_is_valid(cached, cached.base_version, host);
}

RuntimeResult<ResolvedPythonExecutionContext> validate_controlled_python_context(
    const fs::path& host, ResolvedPythonExecutionContext context) {
  const auto& venv = context.context.venv;
  if (!venv) return Failure{runtime_failure(std::string(kOutsideControlledVenv))};
  // A venv's interpreter is usually a link to the system one, so the interpreter
  // itself is never resolved: its directory must be the environment's bin.
  const fs::path python(context.context.python);
  // Both sides are resolved, so a host reached through a link still matches its venv.
  const bool in_host_venv =
      canonical_or_given(fs::path(*venv)) == canonical_or_given(host / kVenvDirName);
  const bool in_venv_bin =
      python.has_filename() && python.filename() == "python" &&
      canonical_or_given(python.parent_path()) == canonical_or_given(fs::path(*venv) / "bin");
  if (in_host_venv && in_venv_bin) return context;
  return Failure{
      runtime_failure(fmt::format("{}: {}", kOutsideControlledVenv, context.context.python))};
}

}  // namespace vorandel_tools::python_runtime
