/*
 * Builds and maintains the managed Python environment of a host directory.
 * ensure_python_environment first takes that directory's place in a process-wide gate, then
 * set_up_environment checks whose files are there, hides the state from git, writes the project
 * files, drops what has gone stale, and runs uv for whatever is missing. The steps depend on their
 * order: ownership is judged from the project file before that file is written, and stale parts
 * are removed before the existence checks that decide whether uv runs.
 */
#include "vorandel_tools/python/setup.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "file_probe.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/state_file.h"
#include "vorandel_tools/python/uv_command.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using detail::entry_exists;
using detail::path_exists;
using vorandel_platform::Failure;

std::string system_error_text(const std::error_code& error) {
  return vorandel_platform::io_error_from_errno(error.value()).message();
}

// The pieces are views into the text, which must outlive them. An empty text gives one empty line,
// and "a\n" gives "a" and an empty line; a '\r' before the break stays in the piece.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// The first "<dir>/.git/info/exclude" from the host directory up to the root.
std::optional<fs::path> enclosing_exclude_file(const fs::path& host) {
  fs::path dir = host;
  while (true) {
    fs::path exclude = dir / ".git" / "info" / "exclude";
    if (path_exists(exclude)) return exclude;
    // Tested after the lookup, so the root itself is searched too. The parent of "/" is "/", and
    // without this stop the loop would not end.
    if (!dir.has_relative_path()) return std::nullopt;
    dir = dir.parent_path();
  }
}

// Appends ".vorandel/" to the exclude file unless a line already says so.
RuntimeStatus add_exclude_line(const fs::path& exclude) {
  auto content = vorandel_platform::read_utf8_file(exclude, kMaxOwnFileBytes);
  if (!content) {
    return Failure{runtime_failure(
        fmt::format("failed to read {}: {}", exclude.string(), content.error().message()))};
  }
  for (std::string_view line : split_lines(*content)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (vorandel_platform::trim(line) == kExcludeLine) return {};
  }
  std::string updated = std::move(*content);
  // Ends an unfinished last line first, or the entry would merge with it: "*.log" becomes "*.log",
  // a line break, then the new entry.
  if (!updated.empty() && !updated.ends_with('\n')) updated += '\n';
  updated += kExcludeLine;
  updated += '\n';
  struct stat info {};
  // Carries over the file's permission bits, with the file type masked off; 0644 applies when stat
  // fails.
  const mode_t mode = ::stat(exclude.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  // Never past what the read above takes, or every later set-up would fail to read it.
  if (auto written = vorandel_platform::atomic_write_file(exclude, updated, mode, kMaxOwnFileBytes);
      !written) {
    return Failure{runtime_failure(
        fmt::format("failed to write {}: {}", exclude.string(), written.error().message()))};
  }
  return {};
}

// Prefers the exclude file of an enclosing repository, which leaves the work tree untouched. Only
// when there is none does it create the state directory and put an ignore file inside it.
RuntimeStatus keep_out_of_version_control(const fs::path& host) {
  if (auto exclude = enclosing_exclude_file(host)) return add_exclude_line(*exclude);
  const fs::path state_dir = host / kStateDirName;
  std::error_code error;
  fs::create_directories(state_dir, error);
  if (error) {
    return Failure{runtime_failure(
        fmt::format("failed to create workspace state dir: {}", system_error_text(error)))};
  }
  if (auto written = write_if_changed_with_status(state_dir / ".gitignore", kStateDirIgnoreFile);
      !written) {
    return Failure{runtime_failure(written.error())};
  }
  return {};
}

// Returns whether the file was rewritten; set_up_environment uses this to decide if the lock file
// is out of date.
RuntimeResult<bool> write_project_file(const fs::path& path, std::string_view text) {
  auto written = write_if_changed_with_status(path, text);
  if (!written) return Failure{runtime_failure(written.error())};
  return *written;
}

PythonRuntimeError foreign_file(const fs::path& path) {
  // fmt::runtime moves the check of the format string to run time, so the placeholders in
  // kForeignFile must fit a single string argument.
  return runtime_failure(fmt::format(fmt::runtime(kForeignFile), path.string()));
}

// Files of another project that the set-up would have to overwrite or remove, its environment
// among them: one found where the runtime's project is not is never the runtime's.
RuntimeStatus check_project_files_are_ours(const fs::path& host, bool owned) {
  // In a directory that already holds the runtime's project these names are expected, and the
  // set-up may rewrite or remove them.
  if (owned) return {};
  for (std::string_view name :
       {kPyprojectFileName, kPythonVersionFileName, kLockFileName, kVenvDirName}) {
    if (entry_exists(host / name)) return Failure{foreign_file(host / name)};
  }
  return {};
}

}  // namespace

// Looks for the exact name line, ignoring blanks around it; the spelling name="..." without spaces
// does not match. A file that cannot be read, or exceeds the size limit, counts as not the
// runtime's, and check_project_files_are_ours then refuses the directory if the file exists.
bool holds_runtime_project(const fs::path& host) {
  auto content = vorandel_platform::read_file(host / kPyprojectFileName, kMaxOwnFileBytes);
  if (!content) return false;
  const std::string name_line = fmt::format("name = \"{}\"", kProjectName);
  for (std::string_view line : split_lines(*content)) {
    if (vorandel_platform::trim(line) == name_line) return true;
  }
  return false;
}

// True asks for a new environment, which includes one that is missing or has no interpreter. A
// failure means the config is there but could not be read, so nothing is known about it. The
// version passed in must already be normalized, since only the value from the file is normalized
// here.
vorandel_platform::Result<bool> needs_recreate(const fs::path& venv,
                                               std::string_view normalized_version) {
  if (!path_exists(venv) || !path_exists(python_path_in_venv(venv))) return true;
  const fs::path config_path = venv / kVenvConfigFileName;
  auto config = vorandel_platform::read_file(config_path, kMaxOwnFileBytes);
  if (!config) {
    if (config.error().not_found()) return true;
    return Failure{
        fmt::format("failed to read {}: {}", config_path.string(), config.error().message())};
  }
  std::optional<std::string> version_info;
  for (std::string_view line : split_lines(*config)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = vorandel_platform::trim(line.substr(0, equals));
    std::string value = normalize_runtime_version(line.substr(equals + 1));
    // "version" decides at once, even after a "version_info" line. The match is exact: "3.12" in
    // the file against "3.12.1" asks for a new environment.
    if (key == "version") return value != normalized_version;
    // Kept only as a fallback for a config without a "version" line; the first one counts.
    if (key == "version_info" && !version_info) version_info = std::move(value);
  }
  // A config that names no version cannot be matched, so the environment is rebuilt.
  if (!version_info) return true;
  return *version_info != normalized_version;
}

namespace {

// The host directories whose set-up is running. An abandoned prewarm's set-up
// may still be running when a resolution prepares the same directory; two uv
// runs building one environment at once break each other, so the second waits.
struct SetUpGate {
  std::mutex mutex;
  std::condition_variable_any freed;
  // Guarded by the mutex. One set serves all directories, so a release wakes all waiters, and
  // those whose directory is still busy go back to sleep.
  std::set<fs::path> busy;
};

SetUpGate& set_up_gate() {
  static SetUpGate* instance = new SetUpGate();  // lives as long as the process
  return *instance;
}

// Holds the gate of one host directory while it lives.
class HostSetUp {
 public:
  explicit HostSetUp(fs::path host) : host_(std::move(host)) {}
  // A copy would release the same directory a second time, perhaps while another caller holds it.
  HostSetUp(const HostSetUp&) = delete;
  HostSetUp& operator=(const HostSetUp&) = delete;
  ~HostSetUp() {
    // If enter failed, the entry in the set belongs to another set-up, and erasing it would let a
    // third caller in beside that one.
    if (!held_) return;
    auto& gate = set_up_gate();
    {
      std::lock_guard lock(gate.mutex);
      gate.busy.erase(host_);
    }
    gate.freed.notify_all();
  }

  // Waits until no other set-up of the directory runs, within the caller's limits.
  RuntimeStatus enter(const vorandel_platform::CancellationToken& cancel,
                      std::optional<Deadline> deadline) {
    auto& gate = set_up_gate();
    std::unique_lock lock(gate.mutex);
    auto free = [&] { return !gate.busy.contains(host_); };
    const bool entered = deadline ? cancel.wait_until(gate.freed, lock, *deadline, free)
                                  : cancel.wait(gate.freed, lock, free);
    if (!entered) {
      return Failure{cancel.is_cancelled() ? runtime_cancelled() : runtime_timed_out()};
    }
    // Inserted under the lock that saw the directory free, so two waiters woken together cannot
    // both enter.
    gate.busy.insert(host_);
    held_ = true;
    return {};
  }

 private:
  fs::path host_;
  bool held_ = false;
};

// Must run with the directory's gate held. A repeated call is cheap: unchanged files are not
// rewritten, and uv runs only for a missing lock file or environment.
RuntimeResult<PythonExecutionContext> set_up_environment(
    const fs::path& host, const BaseRuntime& base, const PythonToolchain& toolchain,
    std::uint8_t workspace_binding, const vorandel_platform::CancellationToken& cancel,
    std::optional<Deadline> deadline) {
  const std::string version = normalize_runtime_version(base.version);
  // Whose the files here are is settled before anything is written: a file left behind in a
  // refused directory would make the next set-up take it, and all beside it, for its own.
  const bool owned = holds_runtime_project(host);
  if (auto ours = check_project_files_are_ours(host, owned); !ours) return Failure{ours.error()};
  if (auto kept = keep_out_of_version_control(host); !kept) return Failure{kept.error()};

  std::error_code error;
  fs::create_directories(host, error);
  if (error) {
    return Failure{runtime_failure(fmt::format("failed to create workspace python runtime dir: {}",
                                               system_error_text(error)))};
  }
  const fs::path venv = host / kVenvDirName;
  const fs::path lock_file = host / kLockFileName;

  auto project_changed = write_project_file(host / kPyprojectFileName, kProjectFile);
  if (!project_changed) return Failure{project_changed.error()};
  auto version_changed =
      write_project_file(host / kPythonVersionFileName, fmt::format("{}\n", version));
  if (!version_changed) return Failure{version_changed.error()};

  auto recreate = needs_recreate(venv, version);
  if (!recreate) return Failure{runtime_failure(recreate.error())};
  // The lock file goes with the environment, so both are made again for the current base version.
  if (*recreate) {
    fs::remove_all(venv, error);
    fs::remove(lock_file, error);
  } else if (*project_changed || *version_changed) {
    fs::remove(lock_file, error);
  }

  if (!toolchain.uv) return Failure{runtime_failure(std::string(kNoUv))};
  const fs::path cache_dir = workspace_uv_cache_dir(host);
  fs::create_directories(cache_dir, error);
  if (error) {
    return Failure{runtime_failure(
        fmt::format("failed to create uv cache dir: {}", system_error_text(error)))};
  }
  // Missing on a first set-up or because it was removed above. The base interpreter is named
  // explicitly, and uv may neither use the network nor download a Python.
  if (!path_exists(lock_file)) {
    auto locked = run_process(*toolchain.uv,
                              {"lock", "--directory", host.string(), "--python", base.path,
                               "--offline", "--no-python-downloads"},
                              host, cache_dir, cancel, deadline);
    if (!locked) return Failure{locked.error()};
  }
  const fs::path python = python_path_in_venv(venv);
  if (!path_exists(venv) || !path_exists(python)) {
    auto made = run_process(*toolchain.uv,
                            {"venv", venv.string(), "--python", base.path, "--allow-existing",
                             "--offline", "--no-python-downloads"},
                            host, cache_dir, cancel, deadline);
    if (!made) return Failure{made.error()};
  }
  // A zero exit status from uv is not taken as proof; the context must not name an interpreter
  // that is not there.
  if (!path_exists(python)) {
    return Failure{
        runtime_failure(fmt::format(fmt::runtime(kMissingInterpreter), python.string()))};
  }

  PythonExecutionContext context;
  context.python = python.string();
  context.env = build_environment(venv, toolchain.bin_dir, workspace_uv_cache_dir(host));
  // Environment values here are text, so path bytes that are not valid UTF-8 are replaced.
  context.env.emplace_back(kEnvRuntimeRoot, vorandel_platform::utf8_lossy(host.native()));
  context.venv = venv.string();
  context.workspace_binding = workspace_binding;
  return context;
}

}  // namespace

RuntimeResult<PythonExecutionContext> ensure_python_environment(
    const fs::path& host, const BaseRuntime& base, const PythonToolchain& toolchain,
    std::uint8_t workspace_binding, const vorandel_platform::CancellationToken& cancel,
    std::optional<Deadline> deadline) {
  // Lives until the function returns, so the directory is freed after a failure as well as a
  // success. The token and deadline cover both the wait here and the uv runs that follow.
  HostSetUp gate(host);
  if (auto entered = gate.enter(cancel, deadline); !entered) return Failure{entered.error()};
  return set_up_environment(host, base, toolchain, workspace_binding, cancel, deadline);
}

}  // namespace vorandel_tools::python_runtime
