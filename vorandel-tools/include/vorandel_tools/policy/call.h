#pragma once

// What the policy reads from a tool call: its subject (the name rules and
// grants speak of), the file path it touches and the command line it runs.
// Missing or mistyped arguments never fail: they only leave a value out.
//
// A process call's arguments are read once, into a ProcessCall that the
// rules, the grants and the shell-line reader all take from: the free
// functions below that read a process call are views of that record.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorandel_tools/process/direct_command.h"
#include "vorandel_tools/process/rewrites.h"

namespace vorandel_tools::policy {

inline constexpr std::string_view kTerminalSubject = "run_process_terminal";
inline constexpr std::string_view kDirectSubject = "run_process_direct";
inline constexpr std::string_view kPythonSubject = "run_process_python";

// How a call runs, as far as the policy tells calls apart.
enum class CallMode {
  NotProcess,  // any tool but run_process and python_execute
  Python,      // python_execute: Python code
  Terminal,    // run_process with "mode" "terminal": a shell line
  Direct,      // run_process with "mode" "direct", absent or not a string
  Unknown,     // run_process with any other "mode": runs nothing
};

// A tool call as the policy reads it. Of a call that runs no process only
// its tool and subject are known.
struct ProcessCall {
  std::string tool;
  // The policy subject (derive_policy_subject).
  std::string subject;
  CallMode mode = CallMode::NotProcess;
  // Terminal mode: the line, when "command" is a string.
  std::optional<std::string> line;
  // run_process, whatever its mode: the program and arguments its "program"
  // and "args" give, as the runner infers them.
  std::optional<run_process::DirectCommand> inferred;
  // The same as the rules read them, uv running Python read as Python
  // (infer_run_process_direct_program_and_args).
  std::optional<run_process::DirectCommand> direct;
  // The normalised name of direct's program.
  std::optional<std::string> program_name;
  // run_process: "cwd" when a string, and the string members of "env" (in
  // the order of their names), which the line starts with.
  std::optional<std::string> cwd;
  std::vector<std::pair<std::string, std::string>> environment;
  // The command line rules and grants match (extract_command).
  std::optional<std::string> command;
};

// Reads a call's arguments once.
ProcessCall read_tool_call(std::string_view tool_name, const nlohmann::json& arguments);

// A direct call's program and arguments exactly as the runner will run them,
// after its rewrites (run_process::normalize_direct_command, asking
// `find_bun` only for a command Bun would take over); none in another mode
// and where the call has no `inferred` command. Worked out apart from the
// reading: only the shell-line reader needs it, and looking for Bun may wait
// for the runtime detection.
std::optional<run_process::DirectCommand> direct_command_as_run(
    const ProcessCall& call, const run_process::BunLocator& find_bun);

// The tool name, except for process calls: "python_execute" is
// run_process_python; "run_process" is run_process_terminal in terminal mode,
// else by the program it runs: a shell is run_process_terminal, Python
// run_process_python, anything else (or no usable program)
// run_process_direct.
std::string derive_policy_subject(std::string_view tool_name, const nlohmann::json& arguments);

// The subject a permission prompt shows: the policy subject.
std::string permission_prompt_subject(std::string_view tool_name, const nlohmann::json& arguments);

// The normalised path of the call (path::normalize_for_matching against
// `cwd`): the "file_path" of read, write and edit; for ls, glob and grep the
// location they search ("path", else `cwd`; for glob the fixed directories
// at the start of its pattern below that). None for other tools.
std::optional<std::filesystem::path> extract_file_path(std::string_view tool_name,
                                                       const nlohmann::json& arguments,
                                                       const std::filesystem::path& cwd);

// The command line of a process call: the Python code of python_execute, the
// command of terminal mode, and for direct mode the command a shell wrapper
// (sh -c, cmd /c, powershell -Command) runs, else the program and its
// arguments joined with spaces.
std::optional<std::string> extract_command(std::string_view tool_name,
                                           const nlohmann::json& arguments);

// The name a program is compared by here: trimmed, its last "/" or "\"
// segment, ASCII letters lower-cased, a ".exe" ending removed. None for a
// blank text.
std::optional<std::string> normalize_program_name(std::string_view program);

// Whether a normalised program name is one of the shells that take a
// command line with "-c": sh, zsh, bash, dash, fish.
bool is_posix_shell_name(std::string_view name);

// The command of "cmd /c ..." or "cmd /k ..." (arguments after the program).
std::optional<std::string> unwrap_cmd_shell_command(const std::vector<std::string>& args);

// The command of "powershell -Command ..." (or -c); none for -File.
std::optional<std::string> unwrap_powershell_command(const std::vector<std::string>& args);

// The program and arguments a direct run_process call runs, with "uv -c ..."
// and "uv run" of a Python target or script read as Python ("python").
std::optional<run_process::DirectCommand> infer_run_process_direct_program_and_args(
    const nlohmann::json& arguments);

// The program and arguments a direct run_process call runs, exactly as the
// runner will run them (run_process::normalize_direct_command, asking
// `find_bun` only for a command Bun would take over); none in another mode
// and where infer_run_process_direct_program_and_args gives none.
std::optional<run_process::DirectCommand> run_process_direct_command_as_run(
    const nlohmann::json& arguments, const run_process::BunLocator& find_bun);

}  // namespace vorandel_tools::policy
