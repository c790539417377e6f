/*
 * Builds the variables for a Python process as an ordered list of name and value pairs, and looks
 * names up in such a list. The search path runs from the venv through the persistent tool
 * directories and the toolchain to the inherited PATH, so earlier places win a lookup. The managed
 * variant adds the runtime root and mode to that base.
 */
#include "vorandel_tools/python/environment.h"

#include <cstdlib>

#include "vorandel_platform/text.h"
#include "vorandel_tools/python/layout.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;

constexpr char kPathListSeparator = ':';

// Whether a directory can stand in a PATH value as it is.
bool fits_path_list(std::string_view entry) {
  return entry.find(kPathListSeparator) == std::string_view::npos &&
         vorandel_platform::is_valid_utf8(entry);
}

// An unset or empty PATH gives no entries, but empty fields inside a set one are kept: "/a::/b"
// yields "/a", "" and "/b".
std::vector<std::string> inherited_path_entries() {
  std::vector<std::string> entries;
  const char* value = std::getenv("PATH");
  if (value == nullptr || *value == '\0') return entries;
  std::string_view rest(value);
  while (true) {
    const std::size_t end = rest.find(kPathListSeparator);
    entries.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) return entries;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace

EnvPairs build_environment(const std::optional<fs::path>& venv,
                           const std::optional<fs::path>& bin_dir,
                           const std::optional<fs::path>& cache_dir) {
  std::vector<std::string> entries;
  if (venv) entries.push_back((*venv / "bin").native());
  if (auto tools = persistent_python_tool_directories()) entries.push_back(tools->bin.native());
  if (bin_dir) entries.push_back(bin_dir->native());
  for (auto& entry : inherited_path_entries()) entries.push_back(std::move(entry));

  std::string path;
  bool first = true;
  for (const auto& entry : entries) {
    // A colon inside an entry would split it into two directories, so such an entry is left out as
    // a whole.
    if (!fits_path_list(entry)) continue;
    // The flag is needed because path can still be empty after a leading empty entry, which must
    // keep its separator.
    if (!first) path += kPathListSeparator;
    path += entry;
    first = false;
  }
  EnvPairs env{{std::string(kEnvPath), std::move(path)}};
  if (venv) env.emplace_back(kEnvVirtualEnv, vorandel_platform::utf8_lossy(venv->native()));
  if (cache_dir) {
    env.emplace_back(kEnvUvCacheDir, vorandel_platform::utf8_lossy(cache_dir->native()));
  }
  return env;
}

EnvPairs managed_python_environment(const fs::path& host, const fs::path& venv,
                                    const std::optional<fs::path>& bin_dir,
                                    bool workspace_binding) {
  EnvPairs env = build_environment(venv, bin_dir, workspace_uv_cache_dir(host));
  env.emplace_back(kEnvRuntimeRoot, vorandel_platform::utf8_lossy(host.native()));
  env.emplace_back(kEnvRuntimeMode, workspace_binding ? kModeWorkspace : kModeSessionScratch);
  return env;
}

// The first match wins, and the pointer refers into env, so it must not outlive the list or a
// change to it.
const std::string* find_env(const EnvPairs& env, std::string_view name) {
  for (const auto& [key, value] : env) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace vorandel_tools::python_runtime
