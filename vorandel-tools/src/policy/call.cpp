/*
 * Reads a tool call's name and JSON arguments into what the policy rules are matched against: a
 * subject, a mode, a command text and a file path. read_tool_call is the centre: run_process goes
 * through read_run_process, other tools are filled in on the spot, and the functions after it that
 * give a subject, a command or a direct program parse the arguments afresh and hand back one part
 * of the result. File paths go their own way, through extract_file_path. A direct call keeps two
 * copies of its command, one as inferred for the runner and one reread for judging. Nothing is
 * remembered between calls.
 */
#include "vorandel_tools/policy/call.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/path.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy {
namespace {

using util::is_one_of;
using vorandel_platform::lenient_member;

constexpr std::string_view kRunProcess = "run_process";
constexpr std::string_view kPythonExecute = "python_execute";

bool is_powershell(std::string_view name) { return is_one_of(name, {"pwsh", "powershell"}); }
bool is_python(std::string_view name) { return is_one_of(name, {"py", "python", "python3"}); }

// The program and arguments a run_process call's "program" (when a string)
// and the strings of its "args" give, as the runner infers them; none when
// "args" is no array or the runner would refuse them.
std::optional<run_process::DirectCommand> infer_direct_call(const nlohmann::json& arguments) {
  const nlohmann::json* list = vorandel_platform::find_member(arguments, "args");
  if (list == nullptr || !list->is_array()) return std::nullopt;
  auto command = run_process::infer_direct_program_and_args(
      lenient_member<std::string>(arguments, "program"), vorandel_platform::lenient_strings(*list));
  if (!command) return std::nullopt;
  return std::move(*command);
}

// The string members of "env", by name.
std::vector<std::pair<std::string, std::string>> environment_of(const nlohmann::json& arguments) {
  std::vector<std::pair<std::string, std::string>> environment;
  const nlohmann::json* env = vorandel_platform::find_member(arguments, "env");
  // An "env" that is absent or no object gives an empty list, just as an empty object does.
  if (env == nullptr || !env->is_object()) return environment;
  for (const auto& [name, value] : env->items()) {
    if (value.is_string()) environment.emplace_back(name, value.get<std::string>());
  }
  return environment;
}

std::string join(std::vector<std::string>::const_iterator first,
                 std::vector<std::string>::const_iterator last) {
  return fmt::format("{}", fmt::join(first, last, " "));
}

// The trimmed join of the arguments from `first` on; none when that is empty.
std::optional<std::string> trimmed_rest(const std::vector<std::string>& args, std::size_t first) {
  // `first` may equal args.size() but not pass it: the range is then empty and the result none, as
  // for {"-Command"} with `first` at 1.
  const std::string joined = join(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
  const std::string_view command = vorandel_platform::trim(joined);
  if (command.empty()) return std::nullopt;
  // The trimmed text is a view, so it is copied out before the joined string goes away.
  return std::string(command);
}

// "uv -c ..." and "uv run" of a Python target or script run Python.
void read_uv_as_python(run_process::DirectCommand& command, std::optional<std::string>& name) {
  std::vector<std::string>& args = command.args;
  // A call without a program name leaves here too, since an empty optional never equals "uv".
  if (name != "uv" || args.empty()) return;
  if (args.front() == "-c") {
    command.program = "python";
    name = "python";
    return;
  }
  if (args.front() != "run") return;
  std::optional<std::size_t> target;
  // Looks for the first word that is no option: in {"run", "--with", "numpy", "python", "-m", "x"}
  // the step at 1 also passes over "numpy", so the target is 3 and the arguments become {"-m",
  // "x"}.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--with" || arg == "--from" || arg == "--python") {
      ++i;  // and its value
    } else if (arg == "--") {
      if (i + 1 < args.size()) target = i + 1;
      break;
    } else if (arg.empty() || arg.front() != '-') {
      // An empty word counts as the target; it is tested for first because front() needs a
      // character.
      target = i;
      break;
    }
  }
  if (!target) return;
  const std::string& target_name = args[*target];
  const auto after = args.begin() + static_cast<std::ptrdiff_t>(*target) + 1;
  if (is_python(target_name)) {
    // The new list is built before it replaces the old one. target_name and `after` refer to the
    // old elements and must not be used past this assignment.
    command.args = std::vector<std::string>(after, args.end());
  } else if (target_name.size() >= 3 && target_name.ends_with(".py")) {
    // One step back keeps the script as Python's first argument: {"run", "app.py", "-v"} becomes
    // {"app.py", "-v"}.
    command.args = std::vector<std::string>(after - 1, args.end());
  } else {
    // Another target stays a uv command, so the call keeps the direct subject.
    return;
  }
  command.program = "python";
  name = "python";
}

// The subject of a run_process call not in terminal mode: by the program
// it runs.
std::string_view subject_of_program(const std::optional<std::string>& name) {
  // A call with no program name passes both tests and gets the direct subject.
  if (name && (is_posix_shell_name(*name) || *name == "cmd" || is_powershell(*name))) {
    return kTerminalSubject;
  }
  if (name && is_python(*name)) return kPythonSubject;
  return kDirectSubject;
}

// The command line of a direct call: what a shell wrapper runs, else the
// program (as given) and its arguments.
std::string direct_command_line(const run_process::DirectCommand& command, std::string_view name) {
  const auto& args = command.args;
  std::optional<std::string> wrapped;
  if (is_posix_shell_name(name)) {
    // Just the one word after the first such flag is the command: {"-lc", "rm x", "y"} gives "rm
    // x", as a shell takes "y" for a parameter of it. Without a flag, as in "sh build.sh", the
    // whole line is used below.
    const auto flag = std::find_if(args.begin(), args.end(), [](const std::string& arg) {
      return arg == "-c" || arg == "-lc" || arg == "--command";
    });
    if (flag != args.end() && flag + 1 != args.end()) wrapped = *(flag + 1);
  } else if (name == "cmd") {
    wrapped = unwrap_cmd_shell_command(args);
  } else if (is_powershell(name)) {
    wrapped = unwrap_powershell_command(args);
  }
  if (wrapped) return std::move(*wrapped);
  // Words are joined by single spaces without quoting, so the text serves for matching and cannot
  // be split back into arguments. "git" with {"push", "-f"} gives "git push -f".
  std::vector<std::string> words{command.program};
  words.insert(words.end(), args.begin(), args.end());
  return join(words.begin(), words.end());
}

// A run_process call: judged by its mode, and but in terminal mode by the
// program it runs.
ProcessCall read_run_process(const nlohmann::json& arguments) {
  ProcessCall call{.tool = std::string(kRunProcess)};
  const auto mode = lenient_member<std::string>(arguments, "mode");
  // A call that names no mode is a direct one; a mode that is neither "direct" nor "terminal"
  // becomes Unknown.
  if (!mode || *mode == "direct") {
    call.mode = CallMode::Direct;
  } else {
    call.mode = *mode == "terminal" ? CallMode::Terminal : CallMode::Unknown;
  }
  call.cwd = lenient_member<std::string>(arguments, "cwd");
  call.environment = environment_of(arguments);
  call.inferred = infer_direct_call(arguments);
  if (call.inferred) {
    // A copy, because the uv reading below changes it. `inferred` must stay untouched:
    // direct_command_as_run works out from it what is really started.
    call.direct = call.inferred;
    call.program_name = normalize_program_name(call.direct->program);
    read_uv_as_python(*call.direct, call.program_name);
  }
  if (call.mode == CallMode::Terminal) {
    call.subject = kTerminalSubject;
    // A terminal call is judged by its "command" text alone; a program inferred from "args"
    // changes neither subject nor command here.
    call.line = lenient_member<std::string>(arguments, "command");
    call.command = call.line;
    return call;
  }
  call.subject = subject_of_program(call.program_name);
  // An Unknown mode still gets a subject from its program but no command text, and
  // direct_command_as_run gives none for it either.
  if (call.mode == CallMode::Direct && call.direct) {
    call.command = direct_command_line(*call.direct, call.program_name.value_or(""));
  }
  return call;
}

// The location a glob call searches: the fixed directories at the start of
// its pattern, below the "path" it searches in.
std::filesystem::path glob_location(const nlohmann::json& arguments,
                                    const std::filesystem::path& base) {
  const std::optional<std::string> pattern = lenient_member<std::string>(arguments, "pattern");
  if (!pattern) return base;
  std::filesystem::path location = base;
  const std::filesystem::path pattern_path(*pattern);
  if (pattern_path.is_absolute()) location = pattern_path.root_path();
  for (const auto& component : pattern_path.relative_path()) {
    if (component.native().find_first_of("*?[") != std::string::npos) break;
    location /= component;
  }
  return location;
}

}  // namespace

std::optional<std::string> unwrap_cmd_shell_command(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  // Switches are compared without regard to case, and just the first argument is looked at: {"/C",
  // "del", "x.txt"} gives "del x.txt".
  const std::string switch_name = vorandel_platform::to_lower_ascii(args.front());
  if (switch_name != "/c" && switch_name != "/k") return std::nullopt;
  return trimmed_rest(args, 1);
}

std::optional<std::string> unwrap_powershell_command(const std::vector<std::string>& args) {
  // Options ahead of the command are passed over: {"-NoProfile", "-Command", "Remove-Item", "x"}
  // gives "Remove-Item x".
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string option = vorandel_platform::to_lower_ascii(args[i]);
    if (option == "-c" || option == "-command") return trimmed_rest(args, i + 1);
    // What follows is a script and its own arguments, so a later "-c" would belong to the script
    // and must not be read as a command.
    if (option == "-f" || option == "-file") return std::nullopt;
  }
  return std::nullopt;
}

ProcessCall read_tool_call(std::string_view tool_name, const nlohmann::json& arguments) {
  if (tool_name == kRunProcess) return read_run_process(arguments);
  if (tool_name == kPythonExecute) {
    return ProcessCall{.tool = std::string(tool_name),
                       .subject = std::string(kPythonSubject),
                       .mode = CallMode::Python,
                       .command = lenient_member<std::string>(arguments, "code")};
  }
  // The tool's own name is the subject, which is how rules for "write" or "read" find their calls;
  // there is no command text.
  return ProcessCall{.tool = std::string(tool_name), .subject = std::string(tool_name)};
}

std::optional<run_process::DirectCommand> direct_command_as_run(
    const ProcessCall& call, const run_process::BunLocator& find_bun) {
  // Uses `inferred`, not `direct`: a "uv run python" call is judged as Python but still started
  // through uv.
  if (call.mode != CallMode::Direct || !call.inferred) return std::nullopt;
  return run_process::normalize_inferred_direct_command(*call.inferred, find_bun).command;
}

std::optional<run_process::DirectCommand> infer_run_process_direct_program_and_args(
    const nlohmann::json& arguments) {
  // Gives the judged form, with uv reread as Python, and does so in whatever mode the call asks
  // for; run_process_direct_command_as_run gives the form to be started.
  return read_tool_call(kRunProcess, arguments).direct;
}

std::optional<run_process::DirectCommand> run_process_direct_command_as_run(
    const nlohmann::json& arguments, const run_process::BunLocator& find_bun) {
  return direct_command_as_run(read_tool_call(kRunProcess, arguments), find_bun);
}

std::string derive_policy_subject(std::string_view tool_name, const nlohmann::json& arguments) {
  return read_tool_call(tool_name, arguments).subject;
}

std::string permission_prompt_subject(std::string_view tool_name, const nlohmann::json& arguments) {
  return derive_policy_subject(tool_name, arguments);
}

std::optional<std::filesystem::path> extract_file_path(std::string_view tool_name,
                                                       const nlohmann::json& arguments,
                                                       const std::filesystem::path& cwd) {
  if (is_one_of(tool_name, {"read", "write", "edit"})) {
    const auto file_path = lenient_member<std::string>(arguments, "file_path");
    if (!file_path) return std::nullopt;
    return path::normalize_for_matching(*file_path, cwd);
  }
  if (is_one_of(tool_name, {"ls", "glob", "grep"})) {
    // Without a "path" the search is in ".", which is the working directory.
    const std::filesystem::path searched = path::normalize_for_matching(
        lenient_member<std::string>(arguments, "path").value_or("."), cwd);
    if (tool_name != "glob") return searched;
    // Normalized a second time because the pattern's directories were added after the first pass,
    // and a ".." among them has yet to be resolved.
    return path::normalize_for_matching(glob_location(arguments, searched), cwd);
  }
  return std::nullopt;
}

std::optional<std::string> extract_command(std::string_view tool_name,
                                           const nlohmann::json& arguments) {
  // None for file tools, so rules that judge a command text have nothing to match there.
  return read_tool_call(tool_name, arguments).command;
}

}  // namespace vorandel_tools::policy
