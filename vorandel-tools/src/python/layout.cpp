/*
 * Decides which directory hosts a Python environment and where the per-user tool and cache
 * directories lie. A host is either a workspace or the direct child of a "scratch" directory;
 * resolve_runtime_host_dir picks between the two by scope. The functions hold no state of their
 * own: they look at the file system again on each call, and a directory that cannot be determined
 * comes back as nullopt, which callers must handle.
 */
#include "vorandel_tools/python/layout.h"

#include <cstdlib>
#include <string>

#include "file_probe.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using detail::canonical_or_given;
using detail::is_directory_path;
using detail::path_exists;

constexpr std::string_view kScratchDirName = "scratch";
constexpr std::string_view kInterpreterNames[] = {"python", "python3", "py.exe", "python.exe",
                                                  "python3.exe"};

}  // namespace

std::optional<fs::path> per_user_path(std::string_view name) {
  if (auto path = util::path::vorandel_user_dir(name)) return path;
  auto home = vorandel_platform::vorandel_home();
  if (!home) return std::nullopt;
  return *home / fs::path(name);
}

std::optional<fs::path> normalize_workspace_dir(const std::optional<fs::path>& workspace) {
  if (!workspace || !is_directory_path(*workspace)) return std::nullopt;
  return canonical_or_given(*workspace);
}

// Walks up to the entry directly below the nearest "scratch" ancestor, so all directories inside
// one session share a host: /h/scratch/s1/a/b gives /h/scratch/s1. The climb ends with nullopt
// once only the root is left.
std::optional<fs::path> normalize_session_scratch_dir(const fs::path& path) {
  if (!is_directory_path(path)) return std::nullopt;
  fs::path candidate = canonical_or_given(path);
  // With the slash left on, parent_path would only strip the slash, and "/h/scratch/" would be
  // returned as if it were a session.
  if (!candidate.has_filename()) candidate = candidate.parent_path();  // a trailing "/"
  while (true) {
    if (!candidate.has_relative_path()) return std::nullopt;
    fs::path parent = candidate.parent_path();
    if (parent.filename() == kScratchDirName) return candidate;
    candidate = std::move(parent);
  }
}

std::optional<fs::path> workspace_existing_venv(const std::optional<fs::path>& workspace) {
  auto normalized = normalize_workspace_dir(workspace);
  if (!normalized) return std::nullopt;
  const fs::path venv = *normalized / kVenvDirName;
  // Both files must exist, so a half-made environment does not count. The result is the workspace,
  // not the environment inside it.
  if (!path_exists(python_path_in_venv(venv)) || !path_exists(venv / kVenvConfigFileName)) {
    return std::nullopt;
  }
  return normalized;
}

std::optional<fs::path> resolve_automatic_host_dir(const fs::path& cwd,
                                                   const std::optional<fs::path>& workspace,
                                                   const std::optional<fs::path>& runtime_cwd) {
  if (auto existing = workspace_existing_venv(workspace)) return existing;
  if (runtime_cwd) {
    if (auto scratch = normalize_session_scratch_dir(*runtime_cwd)) return scratch;
  }
  return normalize_session_scratch_dir(cwd);
}

std::optional<fs::path> resolve_runtime_host_dir(const fs::path& cwd,
                                                 const std::optional<fs::path>& workspace,
                                                 const std::optional<fs::path>& runtime_cwd,
                                                 PythonRuntimeScope scope) {
  switch (scope) {
    case PythonRuntimeScope::Workspace:
      // An explicit workspace scope does not fall back to a scratch directory.
      return normalize_workspace_dir(workspace);
    case PythonRuntimeScope::Auto:
      return resolve_automatic_host_dir(cwd, workspace, runtime_cwd);
    case PythonRuntimeScope::SessionScratch:
    default:
      break;
  }
  if (runtime_cwd) {
    if (auto scratch = normalize_session_scratch_dir(*runtime_cwd)) return scratch;
  }
  return normalize_session_scratch_dir(cwd);
}

std::optional<std::string_view> auto_managed_signal_reason(const fs::path& dir) {
  // Looser than workspace_existing_venv: the interpreter alone is enough, without the
  // configuration file.
  if (path_exists(python_path_in_venv(dir / kVenvDirName))) return kReasonAutoExistingRuntime;
  return std::nullopt;
}

fs::path python_path_in_venv(const fs::path& venv) { return venv / "bin" / "python"; }

// Judges the path by its text and does not resolve links, because a virtual environment's
// interpreter is commonly a link to one outside it. For /w/.venv/bin/python the configuration file
// is looked for in /w/.venv. A bare "python" is taken relative to cwd, not searched on PATH.
bool is_venv_python_path(std::string_view program, const fs::path& cwd) {
  const std::string_view trimmed = vorandel_platform::trim(program);
  const fs::path path{std::string(trimmed)};
  const std::string name = path.filename().native();
  if (!vorandel_platform::is_valid_utf8(name)) return false;
  const std::string lower = vorandel_platform::to_lower_ascii(name);
  bool accepted = false;
  for (std::string_view candidate : kInterpreterNames) accepted = accepted || lower == candidate;
  if (!accepted) return false;
  const fs::path absolute = path.is_absolute() ? path : cwd / path;
  if (!absolute.has_relative_path()) return false;
  const fs::path bin = absolute.parent_path();
  if (!bin.has_relative_path()) return false;
  return path_exists(bin.parent_path() / kVenvConfigFileName);
}

std::optional<PersistentToolDirectories> persistent_python_tool_directories() {
  auto tools = per_user_path("python-tools");
  auto cache = per_user_path("uv-cache");
  // Both directories are needed; one without the other counts as none.
  if (!tools || !cache) return std::nullopt;
  return PersistentToolDirectories{*tools / "envs", *tools / "bin", std::move(*cache)};
}

fs::path workspace_uv_cache_dir(const fs::path& host) {
  if (const char* value = std::getenv("UV_CACHE_DIR");
      value != nullptr && vorandel_platform::is_valid_utf8(value)) {
    return fs::path(value);
  }
  if (auto user = util::path::vorandel_user_dir("uv-cache")) return *user;
  // Last resort: a cache inside the host's own state directory, when neither the variable nor a
  // user directory gives one.
  return host / kStateDirName / "uv-cache";
}

}  // namespace vorandel_tools::python_runtime
