#pragma once

// Whether a run_process call would start Python, and with what arguments.
// Python may run only inside a virtual environment: in direct mode the
// interpreter and pip are recognised and routed to one, in terminal mode a
// command line that would start Python is refused, and an interpreter named by
// path must belong to a virtual environment. Everything here reads text only,
// except is_uv_run_with_skill_project and validate_python_process_target,
// which look at files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::run_process {

inline constexpr std::string_view kVenvInterpreterRequired =
    "Python execution requires a managed .venv interpreter or VIRTUAL_ENV-backed environment";

// One token of a terminal command line.
struct TerminalCommandToken {
  enum class Kind { Word, Separator };
  Kind kind = Kind::Word;
  std::string text;  // a word's text; empty for a separator

  friend bool operator==(const TerminalCommandToken&, const TerminalCommandToken&) = default;
};

// Whether a word is a variable assignment: NAME=VALUE or NAME+=VALUE with a
// shell variable name.
bool is_shell_assignment(std::string_view word);

// A light reading of a shell line: quotes group (no escapes inside), space,
// tab and carriage return split words, and line feed, ";", "(", ")", "&",
// "&&", "|" and "||" separate simple commands. Everything else, "$", "<" and
// the back quote included, is part of a word.
std::vector<TerminalCommandToken> tokenize_terminal_command(std::string_view command);

// Whether any simple command of the line starts Python.
bool terminal_command_invokes_python(std::string_view command);

// Whether one simple command starts Python: its command word, after variable
// assignments and wrappers such as env, sudo or nohup, is a Python or pip
// name, or uv with a Python subcommand (run, pip, python, a .py file, ...).
bool terminal_simple_command_invokes_python(const std::vector<std::string>& words);

// What a Python command asks for: the interpreter with these arguments, or
// pip with these arguments (the first being "pip").
struct PythonCommandIntent {
  enum class Kind { Interpreter, Pip };
  Kind kind = Kind::Interpreter;
  std::vector<std::string> args;

  friend bool operator==(const PythonCommandIntent&, const PythonCommandIntent&) = default;
};

// Direct mode: the program and arguments compared exactly ("python", "uv
// pip", "uv run x.py", "pip3", ...). Terminal mode: the first argument, the
// command line, when it is a plain Python, pip or uv run command; a line with
// shell syntax around it gives none here (the terminal test above still
// refuses it).
std::optional<PythonCommandIntent> detect_python_command_intent(
    bool terminal, const std::optional<std::string>& program, const std::vector<std::string>& args);

// "uv run [options] python ..." or "uv run [options] script.py ...": the
// interpreter's arguments; none for any other uv run target.
std::optional<std::vector<std::string>> parse_uv_run_managed_target(
    const std::vector<std::string>& words);

// ["-c", code...] becomes ["-c", the code words joined by spaces and trimmed,
// without one pair of enclosing quotes]; anything else is kept.
std::vector<std::string> canonicalize_python_cli_args(const std::vector<std::string>& args);

// Whether the call is `uv run --project <dir> ...` on a skill: a directory
// holding both SKILL.md and pyproject.toml (a relative one taken from `cwd`).
bool is_uv_run_with_skill_project(const std::filesystem::path& cwd, std::string_view program,
                                  const std::vector<std::string>& args);

// A Python interpreter named by a path (./python, /usr/bin/python3) must lie in
// a virtual environment, one whose root two levels up holds pyvenv.cfg;
// kVenvInterpreterRequired otherwise. Bare names and other programs pass.
std::optional<std::string> validate_python_process_target(std::string_view program,
                                                          const std::filesystem::path& cwd);

}  // namespace vorandel_tools::run_process
