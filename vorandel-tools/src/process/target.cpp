/*
 * Works out which program, arguments and environment a process request stands for, without
 * starting it. Terminal requests found to run Python are refused, and others become one shell
 * invocation. Direct requests go to a local .venv, to the managed Python runtime, or to the named
 * program as it stands. Environments are ordered lists that may hold a name twice, and the code
 * counts on a later pair to override an earlier one. Values are therefore computed and upserted
 * first, the caller's pairs appended next, and pairs the caller must not change added last.
 */
#include "vorandel_tools/process/target.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "vorandel_platform/text.h"
#include "vorandel_tools/process/direct_command.h"
#include "vorandel_tools/process/program_lookup.h"
#include "vorandel_tools/process/python_detection.h"
#include "vorandel_tools/python/resolve.h"

namespace vorandel_tools::run_process {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;
using Target = vorandel_platform::Result<ResolvedProcessTarget>;
using Kind = PythonCommandIntent::Kind;

constexpr char kPathListSeparator = ':';
constexpr std::string_view kFallbackShells[] = {"nu",  "fish", "xonsh", "pwsh", "elvish",
                                                "ion", "zsh",  "bash",  "sh"};
constexpr std::string_view kTerminalEnvironment[][2] = {
    {"CI", "1"}, {"NONINTERACTIVE", "1"}, {"NO_COLOR", "1"}, {"TERM", "dumb"}};

std::string path_text(const fs::path& path) { return vorandel_platform::utf8_lossy(path.native()); }

python_runtime::PythonRuntimeTarget runtime_target(const ProcessTargetRequest& request) {
  return {request.cwd, request.workspace, request.runtime_cwd};
}

// The environment every child gets: the managed Python runtime's when a
// healthy one is known for the call's directories, else the base environment.
// Never waits and never prepares anything.
EnvPairs shell_environment(const ProcessTargetRequest& request) {
  return python_runtime::resolve_shell_environment_with_runtime_cwd(
      runtime_target(request), python_runtime::current_python_toolchain());
}

// Holds the token by reference, so it must not outlive the call that made it. Of the routes, only
// the managed runtime uses it, since preparing that can take time.
struct WaitLimits {
  const vorandel_platform::CancellationToken& cancel;
  std::optional<python_runtime::Deadline> deadline;
};

// The pointer leads into env and may dangle once a pair is added.
const std::string* find_env(const EnvPairs& env, std::string_view name) {
  for (const auto& [key, value] : env) {
    if (key == name) return &value;
  }
  return nullptr;
}

// The value of the first pair of this name, else of this process's variable.
std::optional<std::string> env_or_process(const EnvPairs& env, const char* name) {
  if (const auto* value = find_env(env, name)) return *value;
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

// A path list's entries; an empty list has none.
std::vector<std::string> split_path_list(const std::optional<std::string>& list) {
  std::vector<std::string> entries;
  if (!list || list->empty()) return entries;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = list->find(kPathListSeparator, begin);
    // For the last entry end is npos, and end - begin is then a huge count that substr cuts to the
    // rest of the list. "a::b" gives "a", "" and "b".
    entries.push_back(list->substr(begin, end - begin));
    if (end == std::string::npos) return entries;
    begin = end + 1;
  }
}

// None when an entry holds the separator itself.
std::optional<std::string> join_path_list(const std::vector<std::string>& entries) {
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Such an entry would be read back as two. Both callers then leave the variable as it was.
    if (entries[i].find(kPathListSeparator) != std::string::npos) return std::nullopt;
    if (i > 0) joined += kPathListSeparator;
    joined += entries[i];
  }
  return joined;
}

bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_interpreter_name(std::string_view name) {
  return name == "py" || name == "python" || name == "python3";
}

void append(EnvPairs& env, const EnvPairs& more) {
  env.insert(env.end(), more.begin(), more.end());
}

// The `.venv` an interpreter call runs in: the shell environment's own, else
// the first with bin/python in the runtime directory, cwd or workspace.
std::optional<fs::path> local_venv(const ProcessTargetRequest& request, const EnvPairs& shell_env) {
  // Returned unchecked, and it ends the search even when it has no interpreter; interpreter_target
  // tests bin/python itself and turns to the managed runtime if it is missing. The caller's own
  // env is not looked at, as shell_env does not hold it yet.
  if (const auto* active = find_env(shell_env, "VIRTUAL_ENV")) return fs::path(*active);
  std::vector<fs::path> roots;
  if (request.runtime_cwd) roots.push_back(*request.runtime_cwd);
  roots.push_back(request.cwd);
  if (request.workspace) roots.push_back(*request.workspace);
  for (const auto& root : roots) {
    if (path_exists(root / ".venv" / "bin" / "python")) return root / ".venv";
  }
  return std::nullopt;
}

bool names_an_interpreter(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg == "--python" || arg == "-p" || arg.starts_with("--python=");
  });
}

// The managed runtime of the call's directories, prepared when need be: its
// interpreter runs `args`, or for pip, uv is pointed at its environment.
Target managed_python_target(const ProcessTargetRequest& request, std::vector<std::string> args,
                             bool pip, const WaitLimits& limits) {
  const auto toolchain = python_runtime::current_python_toolchain();
  auto resolved = python_runtime::resolve_python_execution_context_with_runtime_cwd(
      runtime_target(request), python_runtime::PythonExecutionMode::Automatic, toolchain,
      limits.cancel, limits.deadline);
  if (!resolved) return Failure{resolved.error().message()};
  const python_runtime::PythonExecutionContext& context = resolved->context;
  EnvPairs env = context.env;
  std::optional<fs::path> venv;
  if (context.venv) venv = fs::path(*context.venv);
  add_venv_site_packages_to_pythonpath(env, venv);
  append(env, request.env);
  if (!pip) {
    std::vector<std::string> full = context.args;
    full.insert(full.end(), args.begin(), args.end());
    return ResolvedProcessTarget{context.python, std::move(full), std::move(env)};
  }
  const std::string environment = context.venv.value_or(context.python);
  // After the caller's pairs: a call cannot point pip at another environment.
  env.emplace_back("UV_PYTHON", environment);
  env.emplace_back("UV_PROJECT_ENVIRONMENT", environment);
  // Places the option right after the subcommand: ["pip", "install", "x"] becomes ["pip",
  // "install", "--python", environment, "x"]. The min keeps a lone ["pip"] within bounds, where
  // the option goes in at index 1. Arguments that already name an interpreter are left alone.
  if (!args.empty() && args[0] == "pip" && !names_an_interpreter(args)) {
    const auto at =
        args.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(args.size(), 2));
    args.insert(at, {"--python", environment});
  }
  // The uv that was detected: one shipped beside the executable is not on PATH.
  return ResolvedProcessTarget{toolchain.uv.value_or("uv"), std::move(args), std::move(env)};
}

// Prefers an existing .venv, whose interpreter is named by its full path with no preparation, and
// leaves the rest to the managed runtime, which may first have to be set up.
Target interpreter_target(const ProcessTargetRequest& request, std::vector<std::string> args,
                          const WaitLimits& limits) {
  EnvPairs env = shell_environment(request);
  const auto venv = local_venv(request, env);
  if (!venv || !path_exists(*venv / "bin" / "python")) {
    return managed_python_target(request, std::move(args), false, limits);
  }
  upsert_env(env, "VIRTUAL_ENV", path_text(*venv));
  if (venv->has_parent_path()) {
    upsert_env(env, "VORANDEL_PYTHON_RUNTIME_ROOT", path_text(venv->parent_path()));
  }
  // The .venv's bin goes first so that programs the script starts find its tools ahead of the
  // system's: with PATH /usr/bin:/bin and /work/.venv the result is /work/.venv/bin:/usr/bin:/bin.
  // The old PATH comes from the shell environment or this process, not from the request.
  std::vector<std::string> path_entries = {path_text(*venv / "bin")};
  for (auto& entry : split_path_list(env_or_process(env, "PATH"))) {
    path_entries.push_back(std::move(entry));
  }
  if (auto path = join_path_list(path_entries)) upsert_env(env, "PATH", std::move(*path));
  add_venv_site_packages_to_pythonpath(env, venv);
  append(env, request.env);
  return ResolvedProcessTarget{path_text(*venv / "bin" / "python"), std::move(args),
                               std::move(env)};
}

// Pip commands go to the managed runtime even when a local .venv exists, while interpreter calls
// try the .venv first. request.program has to be set, which direct_target checks before it calls
// this.
Target route_python(const ProcessTargetRequest& request, PythonCommandIntent intent,
                    const WaitLimits& limits) {
  if (intent.kind == Kind::Pip) return managed_python_target(request, intent.args, true, limits);
  // With the flag set, the request's own arguments replace those the detection produced, but just
  // for a program spelled exactly py, python or python3.
  if (request.verbatim_python_args && is_interpreter_name(*request.program)) {
    intent.args = request.args;
  }
  return interpreter_target(request, std::move(intent.args), limits);
}

Target direct_target(const ProcessTargetRequest& request, const WaitLimits& limits) {
  if (!request.program) return Failure{std::string(kMissingProgramError)};
  const std::string& program = *request.program;
  // A uv run on a skill's project skips the Python detection, which could otherwise route it to
  // another environment.
  const bool skill = is_uv_run_with_skill_project(request.cwd, program, request.args);
  if (!skill) {
    if (auto intent = detect_python_command_intent(false, program, request.args)) {
      return route_python(request, std::move(*intent), limits);
    }
  }
  // Catches interpreter names the detection did not claim, with case and outer blanks ignored, so
  // " Python3 " counts as python3. The arguments go on unchanged.
  const std::string name = vorandel_platform::to_lower_ascii(vorandel_platform::trim(program));
  if (is_interpreter_name(name)) return managed_python_target(request, request.args, false, limits);
  EnvPairs env = shell_environment(request);
  append(env, request.env);
  // Runs after the append, so both variables are dropped even where the caller supplied them.
  if (skill) {
    // A skill's project has its own environment, which uv must pick itself.
    std::erase_if(env, [](const auto& pair) {
      return pair.first == "VIRTUAL_ENV" || pair.first == "UV_PROJECT_ENVIRONMENT";
    });
  }
  return ResolvedProcessTarget{program, request.args, std::move(env)};
}

std::string shell_key(std::string_view candidate) {
  return vorandel_platform::to_lower_ascii(vorandel_platform::trim(candidate));
}

// How each kind of shell is handed one command line.
std::vector<std::string> shell_args(std::string_view shell_name, const std::string& command) {
  // A command that is nothing but /c or /k is passed on as a flag of its own; otherwise the whole
  // line goes in as one argument after /C.
  if (shell_name == "cmd") {
    if (vorandel_platform::equals_ignore_ascii_case(command, "/c") ||
        vorandel_platform::equals_ignore_ascii_case(command, "/k")) {
      return {command};
    }
    return {"/C", command};
  }
  if (shell_name == "pwsh" || shell_name == "powershell") {
    for (std::string_view flag :
         {"-c", "-f", "-File", "-NoProfile", "-Command", "-NonInteractive"}) {
      if (command == flag) return {command};
    }
    return {"-Command", command};
  }
  // For the remaining shells the line stays one argument, so "ls | wc -l" becomes ["-c", "ls | wc
  // -l"] and the shell does the parsing. A line that begins with a dash is handed over as it is,
  // without -c.
  if (command.starts_with('-')) return {command};
  return {"-c", command};
}

Target terminal_target(const ProcessTargetRequest& request) {
  EnvPairs env = shell_environment(request);
  append(env, request.env);
  // After the caller's pairs, so that no call can turn them off.
  for (const auto& [name, value] : kTerminalEnvironment) {
    env.emplace_back(std::string(name), std::string(value));
  }
  const auto shell = terminal_shell();
  if (!shell) return Failure{std::string(kNoSupportedShell)};
  if (request.args.empty()) return Failure{std::string(kTerminalEmptyCommand)};
  if (request.args.size() > 1) return Failure{std::string(kTerminalCommandRequired)};
  // shell_args compares bare names such as cmd or pwsh, so a full path has to be reduced to its
  // name first.
  const auto name = normalize_program_name(*shell);
  if (!name) return Failure{std::string(kNoSupportedShell)};
  return ResolvedProcessTarget{*shell, shell_args(*name, request.args[0]), std::move(env)};
}

}  // namespace

// Tries the value of SHELL, then its file name alone, then the fallbacks in their order, and
// returns the first that exists. With SHELL=/opt/x/fish and no such file, a fish that can be found
// by name is still used before nu.
std::optional<std::string> terminal_shell() {
  std::vector<std::string> candidates;
  std::set<std::string> keys;
  if (const char* shell = std::getenv("SHELL")) {
    const fs::path path(shell);
    push_shell_candidate(candidates, keys, vorandel_platform::utf8_lossy(shell));
    const std::string file_name = path.filename().native();
    if (!file_name.empty() && vorandel_platform::is_valid_utf8(file_name)) {
      push_shell_candidate(candidates, keys, file_name);
    }
  }
  for (std::string_view name : kFallbackShells)
    push_shell_candidate(candidates, keys, std::string(name));
  for (const auto& candidate : candidates) {
    const bool found =
        candidate.starts_with('/') ? path_exists(candidate) : command_exists(candidate);
    if (found) return candidate;
  }
  return std::nullopt;
}

vorandel_platform::Result<ResolvedProcessTarget> resolve_process_target(
    const ProcessTargetRequest& request, const vorandel_platform::CancellationToken& cancel,
    std::optional<python_runtime::Deadline> deadline) {
  // Python is refused before a shell is looked for, so this message wins over the one for a
  // missing shell. An empty args list skips the test and is left to terminal_target to report.
  if (request.terminal && !request.args.empty() &&
      (terminal_command_invokes_python(request.args[0]) ||
       detect_python_command_intent(true, request.program, request.args))) {
    return Failure{std::string(kTerminalBlocksPython)};
  }
  if (request.terminal) return terminal_target(request);
  return direct_target(request, WaitLimits{cancel, deadline});
}

void push_shell_candidate(std::vector<std::string>& candidates, std::set<std::string>& keys,
                          std::string candidate) {
  std::string key = shell_key(candidate);
  // insert reports false for a key already seen, so "Bash" after "bash" is dropped and the first
  // spelling stays. Blank candidates have an empty key and are dropped as well.
  if (key.empty() || !keys.insert(std::move(key)).second) return;
  candidates.push_back(std::move(candidate));
}

// Changes only the first pair of that name and leaves later ones standing, which is why the Python
// routes finish their upserts before they append the request's environment.
void upsert_env(EnvPairs& env, std::string_view name, std::string value) {
  for (auto& [key, current] : env) {
    if (key == name) {
      current = std::move(value);
      return;
    }
  }
  env.emplace_back(std::string(name), std::move(value));
}

void add_venv_site_packages_to_pythonpath(EnvPairs& env,
                                          const std::optional<std::filesystem::path>& venv) {
  if (!venv) return;
  std::vector<std::string> entries;
  std::error_code error;
  // Walks the version directories, as in .venv/lib/python3.12/site-packages. A missing or
  // unreadable lib sets error, which ends the loop without an exception and keeps what was found
  // so far.
  for (fs::directory_iterator entry(*venv / "lib", error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path site = entry->path() / "site-packages";
    if (path_exists(site)) entries.push_back(path_text(site));
  }
  // Nothing found leaves PYTHONPATH untouched. Otherwise the .venv's packages go ahead of the
  // entries already there and so shadow them.
  if (entries.empty()) return;
  for (auto& entry : split_path_list(env_or_process(env, "PYTHONPATH"))) {
    entries.push_back(std::move(entry));
  }
  if (auto joined = join_path_list(entries)) upsert_env(env, "PYTHONPATH", std::move(*joined));
}

}  // namespace vorandel_tools::run_process
