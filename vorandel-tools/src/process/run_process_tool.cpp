/*
 * Turns a model's JSON call into one process run and returns its outcome as a tool result. The
 * arguments are checked and copied into a request, the tool adds its own workspace, runtime
 * directory and limits, and the runner then takes the request over. With a backup manager and a
 * workspace set, a snapshot is taken before the run and committed after it, so these steps cannot
 * change places. The schema and prompt texts state the rules for the two modes, so a change to the
 * argument check needs a matching change there.
 */
#include "vorandel_tools/process/run_process_tool.h"

#include <fmt/format.h>

#include <cmath>

#include "process/log_target.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/backup/snapshot.h"
#include "vorandel_tools/process/execute.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::run_process {
namespace {

using nlohmann::json;
using vorandel_platform::Failure;
using vorandel_platform::find_member;
using vorandel_platform::lenient_member;

constexpr std::string_view kDescription =
    "Execute local commands with structured argv across macOS and Linux. Use this tool for "
    "command execution, environment inspection, git operations, Python workflows, package "
    "installation, and repository search when a normal executable should be called directly. "
    "Prefer mode=direct for programs such as python, uv, git, bun, or rg. Use mode=terminal "
    "only when the command requires shell syntax such as pipes, redirects, globs, command "
    "chaining, or shell builtins.";

constexpr std::string_view kPromptSnippet =
    "Use run_process for existing scripts, Agent/Skill or workspace dependency setup, CLI tools, "
    "command execution, and environment inspection. Start with mode=direct for regular programs "
    "and use mode=terminal only when the command needs shell syntax. Use python_execute for "
    "temporary Python code with one-off packages.";

// A comma ends one guideline; literals without a comma between them form one entry. Dropping a
// comma would still compile and silently merge two guidelines.
constexpr std::string_view kPromptGuidelines[] = {
    "Use run_process whenever the user wants command execution, environment inspection, git "
    "operations, repository search, or persistent package installation.",
    "Use python_execute instead of run_process for temporary Python code, document generation, "
    "spreadsheets, PDFs, data scripts, and imports that may need one-off PyPI packages.",
    "Use run_process for existing Python scripts, project CLIs, non-Python processes, "
    "Agent/Skill dependency setup, and workspace dependency-management commands tied to a "
    "project file such as pyproject.toml.",
    "Start with mode=direct for normal programs and subcommands.",
    "Use mode=terminal only when the command needs shell syntax such as pipes, redirects, globs, "
    "command chaining, or shell builtins.",
    "In mode=terminal, put the full shell command in command as a string and do not pass args.",
    "In mode=direct, put the executable in program and each argument in its own args item.",
    "Keep args literal. Pass argv items without shell quoting and do not repeat program as "
    "args[0].",
    "Prefer Python first: use program='python' or 'uv' before JavaScript wrappers or shell "
    "adapters.",
    "When JavaScript tooling is required inside Vorandel, prefer Bun. Use program='bun' with "
    "args like ['run', 'compile.js'], ['run', 'build'], or ['add', 'pptxgenjs'].",
    "For explicit Python package commands, use program='uv' with args like ['pip', 'install', "
    "'opencv-python'] so the command stays aligned with the managed runtime.",
    "Use uv for project Python package operations, including package installation and sync "
    "after editing pyproject.toml.",
    "If an existing script or CLI fails because a Python dependency is missing, install that "
    "persistent project, Agent, Skill, or workspace dependency with run_process before "
    "rerunning the script.",
    "When using program='python', the tool automatically detects and uses the managed .venv if "
    "it exists. Use 'python' for the managed environment.",
};

// Each mode has its own default, and the model reads only this text to learn it.
std::string timeout_description() {
  // The g format drops trailing zeros, so a limit of 30.0 reads as 30. Both numbers come from the
  // constants read_call falls back on, which keeps the text true when they change.
  return fmt::format(
      "Seconds without output after which the process is stopped (default: {:g} in mode=direct, "
      "{:g} in mode=terminal)",
      kDirectTimeoutSeconds, kTerminalTimeoutSeconds);
}

// An absent member gives an empty list, while one item that is not a string fails the whole call:
// ["-n", 5] is refused, and the number is not turned into text.
vorandel_platform::Result<std::vector<std::string>> read_args(const json* value) {
  std::vector<std::string> args;
  if (value == nullptr) return args;
  if (!value->is_array()) return Failure{std::string(kInvalidArgs)};
  for (const auto& item : *value) {
    if (!item.is_string()) return Failure{std::string(kInvalidArgs)};
    args.push_back(item.get<std::string>());
  }
  return args;
}

// Works like read_args, but for an object: no member means no overrides, and {"PORT": 8080} is
// refused because the value has to be the string "8080".
vorandel_platform::Result<EnvPairs> read_env(const json* value) {
  EnvPairs env;
  if (value == nullptr) return env;
  if (!value->is_object()) return Failure{std::string(kInvalidEnv)};
  for (const auto& [name, item] : value->items()) {  // keys in ascending order
    if (!item.is_string()) return Failure{std::string(kInvalidEnv)};
    env.emplace_back(name, item.get<std::string>());
  }
  return env;
}

// The call as the runner takes it, or the message of the first bad argument.
vorandel_platform::Result<RunProcessRequest> read_call(const json& arguments,
                                                       const std::filesystem::path& default_cwd) {
  RunProcessRequest request;
  ProcessTargetRequest& command = request.command;
  // A missing program is no error at this point, because terminal mode does without one;
  // direct_target reports it for direct mode.
  if (auto program = lenient_member<std::string>(arguments, "program")) {
    command.program = std::move(*program);
  }
  const auto mode = lenient_member<std::string>(arguments, "mode");
  if (!mode) return Failure{std::string(kMissingMode)};
  const std::string& mode_text = *mode;
  // The match is exact, so "Direct" is refused, and the message is built with the text that was
  // given. Past this check, whatever is not terminal can be taken as direct.
  if (mode_text != "terminal" && mode_text != "direct") {
    return Failure{fmt::format(kInvalidMode, mode_text)};
  }
  command.terminal = mode_text == "terminal";
  if (command.terminal) {
    auto line = lenient_member<std::string>(arguments, "command");
    // A found args member fails the call even as an empty array, since the shell line has to be
    // one string in command.
    if (find_member(arguments, "args") != nullptr || !line) {
      return Failure{std::string(kTerminalCommandRequired)};
    }
    if (vorandel_platform::trim(*line).empty()) {
      return Failure{std::string(kTerminalEmptyCommand)};
    }
    // The whole line, with its outer white space, becomes the single element of args, which is the
    // form terminal_target insists on.
    command.args = {std::move(*line)};
  } else {
    auto args = read_args(find_member(arguments, "args"));
    if (!args) return Failure{args.error()};
    command.args = std::move(*args);
  }
  auto env = read_env(find_member(arguments, "env"));
  if (!env) return Failure{env.error()};
  command.env = std::move(*env);
  // A relative directory means one below the tool's own, not below wherever
  // this process happens to run.
  const auto cwd = lenient_member<std::string>(arguments, "cwd");
  command.cwd = cwd ? util::path::resolve_path(*cwd, default_cwd) : default_cwd;
  // The mode's default goes in first and gives way only to a finite number above zero. A timeout
  // of 0 or -5 is therefore no error and leaves the default standing, while 2.5 replaces it.
  request.timeout_seconds = command.terminal ? kTerminalTimeoutSeconds : kDirectTimeoutSeconds;
  if (auto seconds = lenient_member<double>(arguments, "timeout")) {
    if (*seconds > 0 && std::isfinite(*seconds)) request.timeout_seconds = *seconds;
  }
  return request;
}

}  // namespace

// Works on a copy, so the tool it is called on keeps its own backup setting. Further copies of the
// result share the same manager.
RunProcessTool RunProcessTool::with_backup(std::shared_ptr<backup::BackupManager> manager) const {
  RunProcessTool tool = *this;
  tool.backup_ = std::move(manager);
  return tool;
}

std::string_view RunProcessTool::name() const { return "run_process"; }

std::string_view RunProcessTool::description() const { return kDescription; }

// Only mode is required by the schema, since which other members are needed depends on its value;
// read_call and the target resolution check that. A braced list made up solely of pairs that start
// with a string becomes a JSON object, and other lists become arrays, so {{"type", "string"}} is
// an object and {"direct", "terminal"} an array.
json RunProcessTool::parameters() const {
  return {
      {"type", "object"},
      {"required", {"mode"}},
      {"properties",
       {{"program",
         {{"type", "string"},
          {"description",
           "Executable to run in direct mode, for example python, uv, git, bun, or rg. Set "
           "this only when mode=direct."}}},
        {"args",
         {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description",
           "Arguments for direct mode only. Pass one argv item per array element without shell "
           "quoting."}}},
        {"command",
         {{"type", "string"},
          {"description",
           "Shell command string for terminal mode only. Use this when the command needs shell "
           "syntax such as pipes, redirects, globs, command chaining, or shell builtins."}}},
        {"mode",
         {{"type", "string"},
          {"enum", {"direct", "terminal"}},
          {"description",
           "Execution mode. direct runs a program directly and is the default choice for normal "
           "executables. terminal auto-selects a shell for one command string and is intended "
           "only for shell syntax."}}},
        {"cwd",
         {{"type", "string"}, {"description", "Optional working directory for this process"}}},
        {"timeout", {{"type", "number"}, {"description", timeout_description()}}},
        {"env",
         {{"type", "object"},
          {"additionalProperties", {{"type", "string"}}},
          {"description", "Optional environment variable overrides"}}}}},
  };
}

std::vector<std::string_view> RunProcessTool::tags() const {
  return {"process", "command", "argv", "python", "uv", "git", "windows"};
}

std::optional<std::string_view> RunProcessTool::prompt_snippet() const { return kPromptSnippet; }

std::optional<std::vector<std::string_view>> RunProcessTool::prompt_guidelines() const {
  return std::vector<std::string_view>(std::begin(kPromptGuidelines), std::end(kPromptGuidelines));
}

types::ToolResult RunProcessTool::execute(json arguments,
                                          const vorandel_platform::CancellationToken& cancel,
                                          const types::ToolUpdate* on_update) const {
  // Arguments are checked before the backup is touched, so a malformed call neither takes a
  // snapshot nor starts a process.
  auto request = read_call(arguments, cwd_);
  if (!request) return types::ToolResult::error(request.error());
  // These come from the tool and not from the arguments, so a call cannot choose its workspace or
  // raise its limits.
  request->command.workspace = workspace_;
  request->command.runtime_cwd = runtime_cwd_;
  request->limits = limits_;

  std::optional<backup::WorkspaceSnapshot> snapshot;
  // A snapshot needs both a manager and a workspace, so a filled snapshot also proves that the two
  // dereferences in the commit step are valid. If none can be taken, the command still runs,
  // without a backup.
  if (backup_ && workspace_) {
    snapshot = backup::snapshot_workspace(*backup_, *workspace_);
    if (!snapshot) {
      vorandel_platform::log_debug(
          kLogTarget, "run_process backup: snapshot_workspace returned None, skipping");
    }
  }
  // Hands request over for good; it is not to be read after this line. The snapshot has to exist
  // by now, as it must show the workspace before the command changes it.
  auto result = execute_run_process(std::move(*request), cancel, on_update);
  if (snapshot) {
    // Whatever the run's outcome: a failed command may have changed files too.
    auto committed = backup::commit_snapshot(*backup_, std::move(*snapshot), *workspace_);
    // A failed commit is only logged, and the caller still gets the result of the command itself.
    if (!committed) {
      vorandel_platform::log_warn(kLogTarget,
                                  fmt::format("run_process backup: commit_snapshot failed: {}",
                                              committed.error().message()));
    }
  }
  return result;
}

}  // namespace vorandel_tools::run_process
