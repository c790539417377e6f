#pragma once

// What a run_process child actually runs: the program, its arguments and the
// environment it gets on top of this process's own. Terminal lines that would
// start Python are refused and the line goes to the first shell found; in
// direct mode Python and pip go to a virtual environment, any other program
// keeps its name. Nothing is started here, but files are looked at.
//
//   auto target = resolve_process_target({.program = "git", .args = {"status"}, .cwd = dir});
//   if (!target) return ToolResult::error(target.error());

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"
#include "vorandel_tools/python/error.h"
#include "vorandel_tools/python/prewarm.h"

namespace vorandel_tools::run_process {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kTerminalCommandRequired =
    "run_process with mode=terminal requires command: string. Do not pass args in terminal "
    "mode; use mode=direct for argv.";
inline constexpr std::string_view kTerminalEmptyCommand =
    "run_process with mode=terminal requires a non-empty command string";
inline constexpr std::string_view kTerminalBlocksPython =
    "run_process terminal mode blocks Python execution. Use python_execute for temporary Python "
    "code with packages, or run_process direct mode with program='python' for existing scripts.";
inline constexpr std::string_view kNoSupportedShell =
    "No supported shell is available for run_process. Use a direct executable or install a "
    "shell runtime.";
// The refusal when no managed Python runtime can be had for a call.
using python_runtime::kNoIsolatedPython;

struct ProcessTargetRequest {
  std::optional<std::string> program;  // unused in terminal mode
  std::vector<std::string> args;       // terminal mode: the one command line
  std::filesystem::path cwd;
  EnvPairs env;  // the caller's, in order
  std::optional<std::filesystem::path> workspace;
  std::optional<std::filesystem::path> runtime_cwd;
  bool terminal = false;
  // The interpreter gets the arguments exactly as given: no joining of what
  // follows "-c" into one code text (python_execute hands over code and
  // script arguments one by one).
  bool verbatim_python_args = false;
};

struct ResolvedProcessTarget {
  std::string program;  // a name looked up on the PATH, or a path
  std::vector<std::string> args;
  EnvPairs env;  // set in order over the inherited environment; a later pair wins

  friend bool operator==(const ResolvedProcessTarget&, const ResolvedProcessTarget&) = default;
};

// The target, or the text the call fails with. Python that needs the managed
// runtime may wait while its environment is prepared; `cancel` and `deadline`
// end that wait (the token is then cancelled, or the deadline has passed).
vorandel_platform::Result<ResolvedProcessTarget> resolve_process_target(
    const ProcessTargetRequest& request,
    const vorandel_platform::CancellationToken& cancel = vorandel_platform::CancellationToken(),
    std::optional<python_runtime::Deadline> deadline = std::nullopt);

// The shell terminal mode runs a line with: the first that exists of the
// value of SHELL, its file name, nu, fish, xonsh, pwsh, elvish, ion, zsh,
// bash and sh; none when there is none.
std::optional<std::string> terminal_shell();

// Adds a shell to try unless it is blank or one with the same key (trimmed,
// ASCII lower-cased) is already there.
void push_shell_candidate(std::vector<std::string>& candidates, std::set<std::string>& keys,
                          std::string candidate);

// Gives the first pair of this exact name the value, or appends the pair.
void upsert_env(EnvPairs& env, std::string_view name, std::string value);

// Puts each "<venv>/lib/*/site-packages" that exists in front of PYTHONPATH
// (the pair in `env`, else this process's); nothing without one.
void add_venv_site_packages_to_pythonpath(EnvPairs& env,
                                          const std::optional<std::filesystem::path>& venv);

}  // namespace vorandel_tools::run_process
