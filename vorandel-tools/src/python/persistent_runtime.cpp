/*
 * Builds and maintains a long-lived Python environment for each owner of tools and scripts. A hint
 * describes the owner; it is validated, turned into directories below the per-user tools root, and
 * made real by materialize_python_runtime_owner. That function takes a lock, creates the
 * environment and installs packages where needed, then writes a manifest and links one shim per
 * tool or script name. The manifest also serves as the memory between calls: its package list
 * decides whether an install can be skipped. For that reason it must be written after the install,
 * not before.
 */
#include "vorandel_tools/python/persistent_runtime.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"
#include "vorandel_tools/python/environment.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/package_command.h"
#include "vorandel_tools/python/package_policy.h"
#include "vorandel_tools/python/setup.h"
#include "vorandel_tools/python/state_file.h"
#include "vorandel_tools/python/toolchain.h"
#include "vorandel_tools/python/uv_command.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::Failure;
using vorandel_platform::Result;
using vorandel_platform::Status;

constexpr std::string_view kRuntimesDirName = "runtimes";
constexpr std::string_view kBinDirName = "bin";
constexpr std::string_view kMaterializeLockFileName = "materialize.lock";
constexpr std::uint64_t kManifestSchemaVersion = 1;
constexpr std::string_view kVenvPythonRelative = ".venv/bin/python";

// The value can be read as an errno number because the filesystem library reports system errors
// that way on POSIX.
std::string system_text(const std::error_code& error) {
  return vorandel_platform::io_error_from_errno(error.value()).message();
}

// Paths may hold bytes that are not UTF-8, and the JSON library throws when it has to write such a
// string.
std::string lossy(const fs::path& path) { return vorandel_platform::utf8_lossy(path.string()); }

// Takes a decoded character, not a byte. U+0085 is a control character, but the byte 0x85 is also
// the second half of the letter U+00C5 in UTF-8, which must pass.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

template <class Test>
bool any_char(std::string_view text, Test test) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // next_char moves pos past the character it returns, which is what ends the loop.
    if (test(vorandel_platform::next_char(text, pos))) return true;
  }
  return false;
}

bool has_control(std::string_view text) { return any_char(text, is_control); }

bool is_trimmed(std::string_view text) { return vorandel_platform::trim(text) == text; }

// The canonical form, the way a foreign-OS verbatim prefix would be written in
// a manifest: "\\?\UNC\host\share" as "\\host\share", "\\?\C:\x" as "C:\x".
std::string manifest_path_text(const fs::path& path) {
  std::string text = lossy(path);
  // The longer prefix has to be tested first, since it also begins with the shorter one; otherwise
  // "\\?\UNC\host\share" would become "UNC\host\share".
  if (text.starts_with(R"(\\?\UNC\)")) return R"(\\)" + text.substr(8);
  if (text.starts_with(R"(\\?\)")) return text.substr(4);
  return text;
}

// Compares whole path components, so /srv/app2 is not within /srv/app, although the text is a
// prefix. The root itself counts as within. Both paths must be canonical, because ".." and links
// are not resolved here.
bool lies_within(const fs::path& path, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

Result<fs::path> canonical_source_root(const std::string& source_root) {
  std::error_code error;
  // canonical also requires the directory to exist, so a missing source root is an error here.
  fs::path root = fs::canonical(fs::path(source_root), error);
  if (error) {
    return Failure{
        fmt::format("failed to resolve owner source root {}: {}", source_root, system_text(error))};
  }
  return root;
}

// Stricter than a script requirement: the same text is used as package and as module name, so no
// white space is allowed anywhere.
Status validate_tool_package(std::string_view package) {
  if (package.empty() || has_control(package) ||
      any_char(package, vorandel_platform::is_white_space)) {
    return Failure{
        fmt::format("invalid tool package/module: {}", vorandel_platform::debug_quoted(package))};
  }
  return {};
}

// Spaces inside are allowed, as in "requests >= 2", but not at either end.
Status validate_script_requirement(std::string_view requirement) {
  if (vorandel_platform::trim(requirement).empty() || !is_trimmed(requirement) ||
      has_control(requirement)) {
    return Failure{fmt::format("invalid script requirement: {}",
                               vorandel_platform::debug_quoted(requirement))};
  }
  return {};
}

Result<fs::path> shared_uv_cache_dir() {
  auto directories = persistent_python_tool_directories();
  if (!directories) return Failure{std::string(kNoPerUserToolsDir)};
  return directories->cache;
}

Status create_owner_dir(const fs::path& dir, std::string_view what) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error)
    return Failure{
        fmt::format("failed to create owner {} {}: {}", what, dir.string(), system_text(error))};
  return {};
}

// Held while a runtime is materialised, so that two callers never run uv
// against one environment or replace each other's links at once. The lock is
// the kernel's: it ends with the descriptor, also when a process dies.
class MaterializeLock {
 public:
  static Result<MaterializeLock> acquire(const fs::path& root) {
    const fs::path path = root / kMaterializeLockFileName;
    // O_CLOEXEC keeps child processes from inheriting the descriptor; a child that outlived this
    // call would otherwise go on holding the lock. O_NOFOLLOW makes the open fail if the lock file
    // is a symbolic link. The root directory must already exist.
    vorandel_platform::UniqueFd fd(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
      return Failure{fmt::format("failed to lock owner runtime {}: {}", path.string(),
                                 vorandel_platform::io_error_from_errno(errno).message())};
    }
    // Waits without a time limit until the lock is free. A signal can interrupt the wait, which is
    // no failure, so it is started again.
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      return Failure{fmt::format("failed to lock owner runtime {}: {}", path.string(),
                                 vorandel_platform::io_error_from_errno(errno).message())};
    }
    return MaterializeLock(std::move(fd));
  }

 private:
  explicit MaterializeLock(vorandel_platform::UniqueFd fd) : fd_(std::move(fd)) {}
  vorandel_platform::UniqueFd fd_;
};

// Both fields are empty for an attempt that leaves the choice of index to uv's own configuration.
struct InstallAttempt {
  std::optional<std::string> source_id;
  std::optional<std::string> index_url;
};

// The list has at least one entry, so install_packages runs uv at least once and has a message to
// return on failure. Without a policy that entry is a plain attempt; a policy without a selected
// index puts the plain attempt before its fallbacks.
std::vector<InstallAttempt> install_attempts(
    const std::optional<PythonPackageCommandPolicy>& policy) {
  if (!policy) return {InstallAttempt{}};
  std::vector<InstallAttempt> attempts;
  if (policy->selected_index_url) {
    attempts.push_back({policy->selected_source_id, policy->selected_index_url});
  } else {
    attempts.push_back({});
  }
  for (const auto& candidate : policy->fallbacks) {
    attempts.push_back({candidate.id, candidate.index_url});
  }
  return attempts;
}

// "uv pip install" of the whole package list, through the index policy when uv
// is the one on PATH; the first attempt that succeeds ends it.
Status install_packages(const std::string& uv, const fs::path& python, const fs::path& root,
                        const fs::path& cache, const std::vector<std::string>& packages) {
  // The interpreter is named explicitly, so the packages go into this environment and not into one
  // uv would find by itself. The first two arguments are also what the policy code recognises as
  // an install.
  std::vector<std::string> args = {"pip", "install", "--python", python.string()};
  args.insert(args.end(), packages.begin(), packages.end());
  const vorandel_platform::CancellationToken never;
  const auto policy = resolve_python_package_process_policy(root, std::nullopt, uv, args, never);

  std::string last_failure;
  for (const auto& attempt : install_attempts(policy)) {
    std::vector<std::pair<std::string, std::string>> env;
    if (attempt.index_url) env.emplace_back(kEnvUvDefaultIndex, *attempt.index_url);
    auto run = run_process(uv, args, root, cache, never, std::nullopt, env);
    // Only an attempt with a known index can be recorded; a plain one says nothing about a
    // particular index.
    if (attempt.source_id && attempt.index_url) {
      std::optional<std::string> failure_class;
      if (!run) failure_class = classify_uv_failure(run.error().message());
      record_python_package_command_result(root, std::nullopt, PythonPackageCommandKind::Install,
                                           *attempt.source_id, *attempt.index_url,
                                           static_cast<bool>(run), failure_class);
    }
    if (run) return {};
    // Unlike run_python_package_command, any failure leads to the next attempt, a semantic one
    // included. The caller sees only the message of the last.
    last_failure = run.error().message();
  }
  return Failure{std::move(last_failure)};
}

// A file that cannot be read or parsed counts as absent, so the runtime is treated as out of date
// instead of failing the call.
std::optional<json> read_manifest(const fs::path& path) {
  auto text = vorandel_platform::read_file(path, kMaxOwnFileBytes);
  if (!text) return std::nullopt;
  auto value = vorandel_platform::parse_json_value(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

json entry_value(std::string_view kind, const std::string& name,
                 std::vector<std::string> requirements) {
  // The JSON library makes an object from a braced list whose elements are all pairs that start
  // with a string; any other element would turn it into an array.
  return {{"env", owner_entry_environment()},
          {"kind", kind},
          {"name", name},
          {"requirements", std::move(requirements)}};
}

}  // namespace

// Replaces each character other than a-z and 0-9 by a dash, trims dashes at both ends and shortens
// pairs of them in one pass. Upper case is replaced, not lowered: "My.Tool_2" becomes "-y--ool-2"
// and then "y-ool-2". The result may be empty, as for "ABC", so callers must still check it with
// is_valid_persistent_python_id.
std::string sanitize_python_owner_id(std::string_view id) {
  std::string mapped;
  std::size_t pos = 0;
  while (pos < id.size()) {
    const char32_t c = vorandel_platform::next_char(id, pos);
    const bool keep = (c >= 'a' && c <= 'z') || vorandel_platform::is_ascii_digit(c);
    mapped.push_back(keep ? static_cast<char>(c) : '-');
  }
  const auto first = mapped.find_first_not_of('-');
  if (first == std::string::npos) return {};
  const auto last = mapped.find_last_not_of('-');
  std::string_view trimmed = std::string_view(mapped).substr(first, last - first + 1);

  std::string result;
  for (std::size_t i = 0; i < trimmed.size();) {
    if (trimmed.substr(i, 2) == "--") {
      result.push_back('-');
      i += 2;
    } else {
      result.push_back(trimmed[i]);
      i += 1;
    }
  }
  return result;
}

// The id becomes a directory name below the runtimes directory. With only a-z, 0-9 and single
// inner dashes it can hold neither a separator nor "..", so it stays one component.
bool is_valid_persistent_python_id(std::string_view id) {
  if (id.empty() || id.front() == '-' || id.back() == '-') return false;
  if (id.find("--") != std::string_view::npos) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || vorandel_platform::is_ascii_digit(c) || c == '-';
  });
}

std::optional<fs::path> persistent_tools_root() { return per_user_path("python-tools"); }

// Only computes paths; no directory is created and no existing one is checked. The id must already
// be in sanitized form, as it is refused here and not converted.
Result<PythonScriptRuntimeEnvironment> python_script_runtime_environment(std::string_view id) {
  if (!is_valid_persistent_python_id(id)) {
    return Failure{fmt::format("invalid python runtime id: {}", id)};
  }
  const auto tools = persistent_tools_root();
  if (!tools) return Failure{std::string(kNoPerUserToolsDir)};
  PythonScriptRuntimeEnvironment runtime;
  runtime.id = std::string(id);
  runtime.root_dir = *tools / kRuntimesDirName / runtime.id;
  runtime.venv_dir = runtime.root_dir / kVenvDirName;
  runtime.bin_dir = runtime.root_dir / kBinDirName;
  runtime.manifest_path = runtime.root_dir / kManifestFileName;
  return runtime;
}

Result<std::string> validate_owner_text_field(std::string_view label, std::string_view value) {
  const std::string_view trimmed = vorandel_platform::trim(value);
  // Control characters are looked for in the untrimmed value, so "x\n" is refused although
  // trimming would remove the line break, while " x " gives "x".
  if (trimmed.empty() || has_control(value)) {
    return Failure{fmt::format("invalid {}: {}", label, vorandel_platform::debug_quoted(value))};
  }
  return std::string(trimmed);
}

// The name becomes a file name in the runtime's bin directory. Separators, "." and ".." are
// refused so that the link cannot land anywhere else.
Status validate_owner_entry_name(std::string_view label, std::string_view name) {
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(c)) ||
                              c == '.' || c == '_' || c == '-';
                     });
  if (!plain) {
    return Failure{fmt::format("invalid {}: {}", label, vorandel_platform::debug_quoted(name))};
  }
  return {};
}

Result<fs::path> validate_owner_source_root(const PythonRuntimeOwnerHint& hint) {
  if (auto field = validate_owner_text_field("owner source root", hint.source_root); !field) {
    return Failure{field.error()};
  }
  // A relative root would depend on the working directory of the process that happens to read the
  // hint.
  if (!fs::path(hint.source_root).is_absolute()) {
    return Failure{fmt::format("owner source root must be absolute: {}", hint.source_root)};
  }
  return canonical_source_root(hint.source_root);
}

// Returns the real location of the script, which must exist and lie inside the source root. With
// root /srv/app, "lib/../run.py" may pass as /srv/app/run.py, while "../x.py" resolves to
// /srv/x.py and is refused.
Result<fs::path> validate_owner_script_target(const PythonRuntimeOwnerHint& hint,
                                              const PythonRuntimeOwnerScriptHint& script) {
  if (auto field = validate_owner_text_field("script path", script.path); !field) {
    return Failure{field.error()};
  }
  // Joining a rooted path would discard the source root altogether, so it is refused before the
  // join.
  if (fs::path(script.path).has_root_path()) {
    return Failure{fmt::format("script path must be relative: {}", script.path)};
  }
  auto root = validate_owner_source_root(hint);
  if (!root) return Failure{root.error()};
  std::error_code error;
  // Links and ".." are resolved before the containment test, so a link inside the root that points
  // outside is caught as well.
  fs::path target = fs::canonical(*root / script.path, error);
  if (error) {
    return Failure{fmt::format("failed to resolve script target {} under {}: {}", script.path,
                               hint.source_root, system_text(error))};
  }
  if (!lies_within(target, *root)) {
    return Failure{fmt::format("script target escapes owner source root: {}", target.string())};
  }
  return target;
}

// Checks the hint without changing anything on disk and stops at the first problem. Existing paths
// are part of the check, so the same hint can pass now and fail later when a script has been
// removed.
Status validate_python_runtime_owner(const PythonRuntimeOwnerHint& hint) {
  // The id is tested in its sanitized form, because that is the form used for the directory; the
  // hint may spell it differently.
  if (!is_valid_persistent_python_id(sanitize_python_owner_id(hint.id))) {
    return Failure{fmt::format("invalid python runtime owner id: {}", hint.id)};
  }
  if (auto source = validate_owner_text_field("owner source", hint.source); !source) {
    return Failure{source.error()};
  }
  if (auto root = validate_owner_source_root(hint); !root) return Failure{root.error()};
  for (const auto& tool : hint.tools) {
    if (auto name = validate_owner_entry_name("tool executable", tool.executable); !name) {
      return name;
    }
    if (auto package = validate_tool_package(tool.package); !package) return package;
  }
  for (const auto& script : hint.scripts) {
    if (auto name = validate_owner_entry_name("script name", script.name); !name) return name;
    if (auto target = validate_owner_script_target(hint, script); !target) {
      return Failure{target.error()};
    }
    for (const auto& requirement : script.requirements) {
      if (auto checked = validate_script_requirement(requirement); !checked) return checked;
    }
  }
  return {};
}

// Lists each text once, in order of first appearance, tools before scripts. Only identical texts
// are merged: "a" and "a>=1" both stay. The order matters, because the stored list is compared
// element by element, so swapping two packages in the hint leads to a new install.
std::vector<std::string> owner_runtime_packages(const PythonRuntimeOwnerHint& hint) {
  std::vector<std::string> packages;
  auto take = [&](const std::string& package) {
    if (std::find(packages.begin(), packages.end(), package) == packages.end()) {
      packages.push_back(package);
    }
  };
  for (const auto& tool : hint.tools) take(tool.package);
  for (const auto& script : hint.scripts) {
    for (const auto& requirement : script.requirements) take(requirement);
  }
  return packages;
}

json owner_entry_environment() { return {{"PYTHONIOENCODING", "utf-8"}, {"PYTHONUTF8", "1"}}; }

// Validates the hint and describes the whole runtime as one value. The object type used here sorts
// its keys, so the same hint and the same resolved targets give the same text each time.
Result<json> owner_manifest_value(const PythonRuntimeOwnerHint& hint) {
  if (auto valid = validate_python_runtime_owner(hint); !valid) return Failure{valid.error()};
  json entries = json::array();
  for (const auto& tool : hint.tools) {
    json entry = entry_value("module", tool.executable, {tool.package});
    entry["module"] = tool.package;
    entries.push_back(std::move(entry));
  }
  for (const auto& script : hint.scripts) {
    // Resolved a second time, since the validation above reports only success and not the path.
    auto target = validate_owner_script_target(hint, script);
    if (!target) return Failure{target.error()};
    json entry = entry_value("script", script.name, script.requirements);
    entry["target"] = manifest_path_text(*target);
    entries.push_back(std::move(entry));
  }
  return json{{"entries", std::move(entries)},
              {"install", {{"requirements", owner_runtime_packages(hint)}}},
              {"owner",
               {{"id", hint.id},
                {"label", hint.label},
                {"source", hint.source},
                {"sourceRoot", hint.source_root}}},
              {"runtime",
               {{"kind", "python-venv"}, {"python", kVenvPythonRelative}, {"venv", kVenvDirName}}},
              {"schemaVersion", kManifestSchemaVersion}};
}

// Compares the complete manifest, including names, labels and resolved targets. A hint that is no
// longer valid, for instance because a script is gone, counts as no match.
bool owner_manifest_contract_match(const PythonScriptRuntimeEnvironment& runtime,
                                   const PythonRuntimeOwnerHint& hint) {
  auto stored = read_manifest(runtime.manifest_path);
  if (!stored) return false;
  auto expected = owner_manifest_value(hint);
  return expected && *stored == *expected;
}

// Compares only the schema version and the package list. A new label or script path therefore does
// not cause an install; the manifest is simply written again.
bool owner_manifest_requirements_match(const fs::path& manifest_path,
                                       const PythonRuntimeOwnerHint& hint) {
  auto stored = read_manifest(manifest_path);
  if (!stored || !stored->is_object()) return false;
  const auto version = stored->find("schemaVersion");
  // The type is tested before the value is read, because get would throw on a string, for example.
  // A non-negative integer in parsed JSON is stored as unsigned, so a plain 1 passes.
  if (version == stored->end() || !version->is_number_unsigned() ||
      version->get<std::uint64_t>() != kManifestSchemaVersion) {
    return false;
  }
  const auto install = stored->find("install");
  if (install == stored->end() || !install->is_object()) return false;
  const auto requirements = install->find("requirements");
  if (requirements == install->end() || !requirements->is_array()) return false;
  return vorandel_platform::lenient_strings(*requirements) == owner_runtime_packages(hint);
}

// Leaves link as a symbolic link to the shared shim and replaces whatever file or link stood there
// before. Callers should hold the materialize lock, since removing and linking are two separate
// steps.
Status write_owner_shim_executable(const fs::path& link) {
  const auto bin_dir = current_bin_dir();
  if (!bin_dir) return Failure{"failed to locate Vorandel binary directory"};
  const fs::path shim = *bin_dir / kShimExecutableName;
  std::error_code error;
  (void)fs::status(shim, error);  // follows links, as starting it will
  if (error)
    return Failure{fmt::format("missing Vorandel Python shim executable: {}", shim.string())};

  if (link.has_parent_path()) {
    fs::create_directories(link.parent_path(), error);
    if (error) return Failure{fmt::format("failed to create parent dir: {}", system_text(error))};
  }
  // Looks at the link itself. Following it would report a dangling link as missing, and
  // create_symlink would then fail because the name is taken. The error is not tested, as a
  // missing link is the normal first case.
  const auto existing = fs::symlink_status(link, error);
  if (fs::is_symlink(existing)) {
    auto target = fs::read_symlink(link, error);
    // A correct link is left alone, so a shim in use does not vanish for a moment on each call.
    if (!error && target == shim) return {};
  }
  if (fs::exists(existing) || fs::is_symlink(existing)) {
    // Removes the link and not its target. A directory with content under this name is not removed
    // and ends in the error below.
    fs::remove(link, error);
    if (error) {
      return Failure{
          fmt::format("failed to remove existing shim {}: {}", link.string(), system_text(error))};
    }
  }
  fs::create_symlink(shim, link, error);
  if (error) {
    return Failure{fmt::format("failed to symlink Python shim {} to {}: {}", shim.string(),
                               link.string(), system_text(error))};
  }
  return {};
}

Status set_owner_shim_executable_permissions(const fs::path& path) {
  std::error_code error;
  const auto own = fs::symlink_status(path, error);
  if (error)
    return Failure{fmt::format("failed to stat {}: {}", path.string(), system_text(error))};
  // Changing the mode through a link would alter the shared shim itself. Links made by
  // write_owner_shim_executable therefore end here; the mode below is for a real file.
  if (fs::is_symlink(own)) return {};
  (void)fs::status(path, error);
  if (error)
    return Failure{fmt::format("failed to stat {}: {}", path.string(), system_text(error))};
  fs::permissions(path, static_cast<fs::perms>(0755), fs::perm_options::replace, error);
  if (error)
    return Failure{fmt::format("failed to chmod {}: {}", path.string(), system_text(error))};
  return {};
}

// Can be called repeatedly with the same hint: finished steps are detected and skipped. A failure
// returns at once and leaves completed steps in place for the next call to build on.
Result<PythonScriptRuntimeEnvironment> materialize_python_runtime_owner(
    const PythonRuntimeOwnerHint& hint) {
  if (auto valid = validate_python_runtime_owner(hint); !valid) return Failure{valid.error()};
  auto runtime = python_script_runtime_environment(sanitize_python_owner_id(hint.id));
  if (!runtime) return runtime;
  auto cache = shared_uv_cache_dir();
  if (!cache) return Failure{cache.error()};
  // The directories come before the lock, because the lock file lies in the runtime's root
  // directory.
  for (const auto& [dir, what] :
       {std::pair{runtime->bin_dir, "bin dir"}, std::pair{runtime->root_dir, "root dir"},
        std::pair{*cache, "uv cache dir"}}) {
    if (auto made = create_owner_dir(dir, what); !made) return Failure{made.error()};
  }
  // Held until the function returns, so links and manifest are covered too. The checks below must
  // stay after it: a second caller that had to wait then finds the finished runtime and does not
  // install again.
  auto lock = MaterializeLock::acquire(runtime->root_dir);
  if (!lock) return Failure{lock.error()};

  const fs::path python = python_path_in_venv(runtime->venv_dir);
  const auto packages = owner_runtime_packages(hint);
  std::error_code error;
  // exists follows links, so an interpreter whose base Python has been removed counts as missing.
  // Without packages the interpreter alone is enough, and the manifest is not consulted.
  const bool up_to_date =
      fs::exists(python, error) &&
      (packages.empty() || owner_manifest_requirements_match(runtime->manifest_path, hint));
  if (!up_to_date) {
    const PythonToolchain toolchain = current_python_toolchain();
    // The toolchain is needed only on this path, so a runtime that is up to date keeps working
    // without uv or a base Python.
    if (!toolchain.base_python) return Failure{std::string(kNoBasePython)};
    if (!toolchain.uv) return Failure{std::string(kNoUv)};
    const bool create = !fs::exists(python, error);
    if (create) {
      // The directory may exist with a broken interpreter, hence --allow-existing.
      // --no-python-downloads keeps uv to the base interpreter found above.
      auto made = run_process(
          *toolchain.uv,
          {"venv", runtime->venv_dir.string(), "--python", toolchain.base_python->path,
           "--allow-existing", "--seed", "--no-python-downloads"},
          runtime->root_dir, *cache, vorandel_platform::CancellationToken(), std::nullopt);
      if (!made) return Failure{made.error().message()};
    }
    // A new environment is empty even if a manifest from an earlier one still matches, so create
    // alone forces the install. An existing environment is added to: packages that have left the
    // list are not uninstalled here.
    if (!packages.empty() &&
        (create || !owner_manifest_requirements_match(runtime->manifest_path, hint))) {
      if (auto installed =
              install_packages(*toolchain.uv, python, runtime->root_dir, *cache, packages);
          !installed) {
        return Failure{installed.error()};
      }
    }
    // Success from uv is not taken as proof. Without this check a manifest would be written for a
    // runtime that cannot start.
    if (!fs::exists(python, error)) {
      return Failure{fmt::format("owner Python runtime missing interpreter: {}", python.string())};
    }
  }

  // Written only after the install has succeeded, because the next call reads its package list as
  // a sign that the packages are present. Written earlier, a failed install would look complete.
  auto manifest = owner_manifest_value(hint);
  if (!manifest) return Failure{manifest.error()};
  std::string text;
  try {
    // dump throws when a string taken from the hint is not valid UTF-8; the exception becomes an
    // ordinary failure here.
    text = manifest->dump(2);
  } catch (const json::exception& failure) {
    return Failure{fmt::format("serialize owner manifest: {}", failure.what())};
  }
  if (auto written = write_if_changed_with_status(runtime->manifest_path, text); !written) {
    return Failure{written.error()};
  }

  // The views point into hint, which outlives this loop. A name used twice ends up as one link,
  // since the second pass finds it correct. Links for names that have left the hint are not
  // removed.
  std::vector<std::string_view> names;
  for (const auto& tool : hint.tools) names.push_back(vorandel_platform::trim(tool.executable));
  for (const auto& script : hint.scripts) names.push_back(vorandel_platform::trim(script.name));
  for (const auto name : names) {
    const fs::path link = runtime->bin_dir / name;
    if (auto written = write_owner_shim_executable(link); !written) return Failure{written.error()};
    if (auto mode = set_owner_shim_executable_permissions(link); !mode) {
      return Failure{mode.error()};
    }
  }
  return runtime;
}

}  // namespace vorandel_tools::python_runtime
