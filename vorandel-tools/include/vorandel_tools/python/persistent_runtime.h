#pragma once

// Persistent tool runtimes: named Python environments that belong to the user,
// not to a workspace or a chat. Each lives in "~/.vorandel/python-tools/runtimes/<id>"
// with its uv environment ".venv", a "manifest.json" that records what it was
// built from, and one link per entry in "bin" that points to the companion
// executable "vorandel-python-shim" beside the running program; starting a link
// runs its entry with the runtime's interpreter.
//
//   PythonRuntimeOwnerHint owner{.id = "vorandel-ocr", .label = "Local OCR", .source = "agent",
//                                .source_root = root, .scripts = {{"vorandel-ocr", "run.py",
//                                                                  {"somepkg==1.0"}}}};
//   auto runtime = materialize_python_runtime_owner(owner);
//   if (!runtime) return runtime.error();  // one English text
//   start(runtime->bin_dir / "vorandel-ocr");
//
// Materialising is idempotent: once the interpreter exists and the manifest lists
// the current packages, it costs a few file reads and no uv run. Two
// materialisations of one runtime at a time (threads or processes) take turns on
// a lock file in the runtime root.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/result.h"

namespace vorandel_tools::python_runtime {

struct PythonRuntimeOwnerToolHint {
  std::string package;     // installed, and run as a module
  std::string executable;  // the entry's link name in "bin"
};

struct PythonRuntimeOwnerScriptHint {
  std::string name;                       // the entry's link name in "bin"
  std::string path;                       // relative to the owner's source root
  std::vector<std::string> requirements;  // requirement specifiers
};

struct PythonRuntimeOwnerHint {
  std::string id;           // sanitised before it names a directory
  std::string label;        // for people; written to the manifest as it is
  std::string source;       // who declared the owner
  std::string source_root;  // absolute directory holding the scripts
  std::vector<PythonRuntimeOwnerToolHint> tools;
  std::vector<PythonRuntimeOwnerScriptHint> scripts;
};

struct PythonScriptRuntimeEnvironment {
  std::string id;
  std::filesystem::path root_dir;
  std::filesystem::path venv_dir;       // "<root>/.venv"
  std::filesystem::path bin_dir;        // "<root>/bin"
  std::filesystem::path manifest_path;  // "<root>/manifest.json"
};

inline constexpr std::string_view kShimExecutableName = "vorandel-python-shim";
inline constexpr std::string_view kManifestFileName = "manifest.json";
inline constexpr std::string_view kNoPerUserToolsDir =
    "unable to locate the per-user directory for persistent Python tool runtimes";

// Lower-case ASCII letters and digits stay, every other character becomes "-",
// "-" at both ends go, and each "--" becomes "-" in one pass ("a---b" -> "a--b").
std::string sanitize_python_owner_id(std::string_view id);
// Non-empty, [a-z0-9-], a letter or digit at both ends, no "--".
bool is_valid_persistent_python_id(std::string_view id);

// "~/.vorandel/python-tools"; none when no per-user directory can be found.
std::optional<std::filesystem::path> persistent_tools_root();

// The paths of runtime `id`; touches nothing ("invalid python runtime id: {}").
vorandel_platform::Result<PythonScriptRuntimeEnvironment> python_script_runtime_environment(
    std::string_view id);

// The trimmed value; "invalid {label}: {quoted value}" when it is blank or holds
// a control character.
vorandel_platform::Result<std::string> validate_owner_text_field(std::string_view label,
                                                                 std::string_view value);
// A plain file name of ASCII letters, digits, ".", "_" and "-", not "." or "..".
vorandel_platform::Status validate_owner_entry_name(std::string_view label, std::string_view name);
// The canonical source root, which must be given absolute and exist.
vorandel_platform::Result<std::filesystem::path> validate_owner_source_root(
    const PythonRuntimeOwnerHint& hint);
// The canonical script file, which must lie inside the canonical source root.
vorandel_platform::Result<std::filesystem::path> validate_owner_script_target(
    const PythonRuntimeOwnerHint& hint, const PythonRuntimeOwnerScriptHint& script);
// The whole hint; the first fault wins.
vorandel_platform::Status validate_python_runtime_owner(const PythonRuntimeOwnerHint& hint);

// Every tool package, then every script requirement, each string once, in order.
std::vector<std::string> owner_runtime_packages(const PythonRuntimeOwnerHint& hint);
// {"PYTHONIOENCODING": "utf-8", "PYTHONUTF8": "1"}
nlohmann::json owner_entry_environment();
// The manifest the hint should have; fails as validation does.
vorandel_platform::Result<nlohmann::json> owner_manifest_value(const PythonRuntimeOwnerHint& hint);
// The stored manifest equals the expected one (false when it cannot be read).
bool owner_manifest_contract_match(const PythonScriptRuntimeEnvironment& runtime,
                                   const PythonRuntimeOwnerHint& hint);
// The stored manifest (schema 1) lists exactly the hint's packages, in order.
bool owner_manifest_requirements_match(const std::filesystem::path& manifest_path,
                                       const PythonRuntimeOwnerHint& hint);

// Makes `link` a symbolic link to the shim beside the running program, unless it
// already is one.
vorandel_platform::Status write_owner_shim_executable(const std::filesystem::path& link);
// Mode 0755 for anything but a symbolic link, which is left alone.
vorandel_platform::Status set_owner_shim_executable_permissions(const std::filesystem::path& path);

// Creates or brings up to date the runtime of `hint` and returns its paths.
vorandel_platform::Result<PythonScriptRuntimeEnvironment> materialize_python_runtime_owner(
    const PythonRuntimeOwnerHint& hint);

}  // namespace vorandel_tools::python_runtime
