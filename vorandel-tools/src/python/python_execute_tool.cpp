/*
 * Offers Python execution as a tool: it describes itself and its parameters to the caller, then
 * runs the given source through the process runner. A call is parsed first, then the workspace is
 * snapshotted if a backup manager and a workspace are both set, then packages are installed and
 * the code is run. The snapshot is committed after the run whether or not it succeeded. Both the
 * install and the run are built by the same helper, so they share directory, environment and
 * timeout settings.
 */
#include "vorandel_tools/python/python_execute_tool.h"

#include <fmt/format.h>

#include "vorandel_platform/logging.h"
#include "vorandel_tools/backup/snapshot.h"
#include "vorandel_tools/process/execute.h"

namespace vorandel_tools::python_execute {
namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "vorandel_tools::python_execute";

constexpr std::string_view kDescription =
    "Execute ad hoc Python source in the Vorandel managed Python runtime without shell quoting, "
    "venv activation, or platform-specific command composition. Use this for temporary Python "
    "code, document/spreadsheet generation, data processing, and Python imports that need "
    "one-off PyPI packages.";

constexpr std::string_view kPromptSnippet =
    "Use python_execute for temporary Python code. Put source in code, list only one-off PyPI "
    "dependencies in packages, and set cwd when generated files belong in a specific directory.";

// Each entry ends at a comma and adjacent literals are joined, so a dropped comma would silently
// merge two guidelines into one.
constexpr std::string_view kPromptGuidelines[] = {
    "Use python_execute instead of run_process for temporary Python code, document generation, "
    "spreadsheets, PDFs, data scripts, and imports that may need one-off PyPI packages.",
    "Put Python source in code. Do not wrap it in shell syntax, uv -c, python -c, or cd <dir> && "
    "...",
    "Declare only the temporary code's required PyPI dependencies in packages; Vorandel installs "
    "them into the same managed runtime before executing code.",
    "Do not use packages for persistent Agent, Skill, or workspace dependency setup; use the "
    "existing script, CLI, or project package command through run_process.",
    "Use cwd when generated files should be written relative to a specific directory.",
    "Use args only for sys.argv-style script arguments.",
};

// Fields not set here keep their defaults, among them verbatim_python_args, which only the code
// run switches on afterwards.
run_process::RunProcessRequest direct_request(const PythonExecuteCall& call, std::string program,
                                              std::vector<std::string> args,
                                              const std::optional<std::filesystem::path>& workspace,
                                              const std::optional<std::filesystem::path>& runtime_cwd) {
  run_process::RunProcessRequest request;
  request.command.program = std::move(program);
  request.command.args = std::move(args);
  request.command.cwd = call.cwd;
  request.command.env = call.env;
  request.command.workspace = workspace;
  request.command.runtime_cwd = runtime_cwd;
  request.timeout_seconds = call.timeout_seconds;
  return request;
}

}  // namespace

types::ToolResult execute_python_code(const PythonExecuteCall& call,
                                      const std::optional<std::filesystem::path>& workspace,
                                      const std::optional<std::filesystem::path>& runtime_cwd,
                                      const vorandel_platform::CancellationToken& cancel,
                                      const types::ToolUpdate* on_update) {
  // With packages {"numpy"} this runs uv with the arguments pip, install, numpy. It must finish
  // before the code starts, because the code may import what it installs.
  if (!call.packages.empty()) {
    std::vector<std::string> install = {"pip", "install"};
    install.insert(install.end(), call.packages.begin(), call.packages.end());
    // The request carries the full timeout, and so does the later run: with 120 seconds each step
    // gets its own 120. Progress updates are left out here, so on_update hears only from the code
    // itself.
    auto installed = run_process::execute_run_process(
        direct_request(call, "uv", std::move(install), workspace, runtime_cwd), cancel, nullptr);
    // A failed install ends the call before any of the code has run.
    if (installed.is_error) return prefix_error(kInstallFailedPrefix, installed);
  }
  // Python takes everything after the -c source as script arguments, so args {"a", "b"} appear as
  // sys.argv[1] and sys.argv[2], with "-c" in sys.argv[0]. The source must therefore come before
  // them.
  std::vector<std::string> args = {"-c", call.code};
  args.insert(args.end(), call.args.begin(), call.args.end());
  auto run = direct_request(call, "python", std::move(args), workspace, runtime_cwd);
  // The code and each script argument reach the interpreter as they are.
  run.command.verbatim_python_args = true;
  return run_process::execute_run_process(std::move(run), cancel, on_update);
}

// Works on a copy, so the tool it is called on keeps its own backup setting; the manager itself is
// shared.
PythonExecuteTool PythonExecuteTool::with_backup(
    std::shared_ptr<backup::BackupManager> manager) const {
  PythonExecuteTool tool = *this;
  tool.backup_ = std::move(manager);
  return tool;
}

std::string_view PythonExecuteTool::name() const { return "python_execute"; }

std::string_view PythonExecuteTool::description() const { return kDescription; }

// In these initializer lists a list made up of pairs that start with a string becomes a JSON
// object, while {"code"} stays an array of one name. The 120 in the timeout text is plain wording
// and has to be kept in step with kDefaultTimeoutSeconds by hand. The argument reader does its own
// checks and does not consult this schema.
json PythonExecuteTool::parameters() const {
  return {
      {"type", "object"},
      {"required", {"code"}},
      {"properties",
       {{"code",
         {{"type", "string"},
          {"description", "Python source code to execute inside the managed runtime"}}},
        {"packages",
         {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description",
           "Optional one-off PyPI package names or requirement specifiers needed by this "
           "temporary code"}}},
        {"args",
         {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description",
           "Optional script arguments exposed through sys.argv after the -c code argument"}}},
        {"cwd",
         {{"type", "string"},
          {"description", "Optional working directory for execution and generated files"}}},
        {"timeout",
         {{"type", "number"},
          {"description",
           "Timeout in seconds for package installation and Python execution (default: 120)"}}},
        {"env",
         {{"type", "object"},
          {"additionalProperties", {{"type", "string"}}},
          {"description", "Optional environment variable overrides"}}}}},
  };
}

std::vector<std::string_view> PythonExecuteTool::tags() const {
  return {"python", "code", "execute_code", "packages", "docx", "xlsx", "windows"};
}

std::optional<std::string_view> PythonExecuteTool::prompt_snippet() const {
  return kPromptSnippet;
}

std::optional<std::vector<std::string_view>> PythonExecuteTool::prompt_guidelines() const {
  // The vector is new on each call, but its views point at string literals, so they stay valid
  // after the tool is gone.
  return std::vector<std::string_view>(std::begin(kPromptGuidelines), std::end(kPromptGuidelines));
}

types::ToolResult PythonExecuteTool::execute(json arguments,
                                             const vorandel_platform::CancellationToken& cancel,
                                             const types::ToolUpdate* on_update) const {
  auto call = read_python_execute_call(arguments, cwd_);
  // Bad arguments return before the snapshot, so a refused call leaves no backup work behind.
  if (!call) return types::ToolResult::error(call.error());

  std::optional<backup::WorkspaceSnapshot> snapshot;
  // Has to come before the run, since it records the workspace as it was before uv or the code
  // could change it.
  if (backup_ && workspace_) snapshot = backup::snapshot_workspace(*backup_, *workspace_);
  auto result = execute_python_code(*call, workspace_, runtime_cwd_, cancel, on_update);
  if (snapshot) {
    // Whatever the outcome: uv or the code may have written files either way.
    auto committed = backup::commit_snapshot(*backup_, std::move(*snapshot), *workspace_);
    // A failed commit is only logged: the code has already run, and the caller still needs its
    // real result.
    if (!committed) {
      vorandel_platform::log_warn(kLogTarget,
                                  fmt::format("python_execute backup: commit_snapshot failed: {}",
                                              committed.error().message()));
    }
  }
  return result;
}

}  // namespace vorandel_tools::python_execute
