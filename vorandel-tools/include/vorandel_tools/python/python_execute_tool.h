#pragma once

// The "python_execute" tool: temporary Python source, with one-off packages,
// run in the managed Python runtime. The packages are installed with
// "uv pip install" and the source runs as "python -c <code> <args>", both
// handed to the process runner in direct mode, which routes them into the
// managed environment, picks the package index and bounds the children. Given
// a checkpoint manager and a workspace, it records the files the run changed.
//
//   PythonExecuteTool tool(cwd, workspace, runtime_cwd);
//   tool.execute({{"code", "import rich; print(1)"}, {"packages", {"rich"}}}, token, nullptr);

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_tools/backup/manager.h"
#include "vorandel_tools/python/python_execute_call.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::python_execute {

class PythonExecuteTool : public types::Tool {
 public:
  // `cwd`: where code runs unless the call says otherwise. `workspace`: the root
  // whose changes are recorded. `runtime_cwd`: the directory whose managed
  // runtime is used, when not `cwd`.
  explicit PythonExecuteTool(std::filesystem::path cwd,
                             std::optional<std::filesystem::path> workspace = std::nullopt,
                             std::optional<std::filesystem::path> runtime_cwd = std::nullopt)
      : cwd_(std::move(cwd)),
        workspace_(std::move(workspace)),
        runtime_cwd_(std::move(runtime_cwd)) {}

  // The same tool, recording changes with `manager`.
  PythonExecuteTool with_backup(std::shared_ptr<backup::BackupManager> manager) const;

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  std::vector<std::string_view> tags() const override;
  std::optional<std::string_view> prompt_snippet() const override;
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::filesystem::path cwd_;
  std::optional<std::filesystem::path> workspace_;
  std::optional<std::filesystem::path> runtime_cwd_;
  std::shared_ptr<backup::BackupManager> backup_;
};

// Installs the call's packages (when any), then runs its code; an installation
// that fails ends the call with "Package installation failed:" and its output.
types::ToolResult execute_python_code(const PythonExecuteCall& call,
                                      const std::optional<std::filesystem::path>& workspace,
                                      const std::optional<std::filesystem::path>& runtime_cwd,
                                      const vorandel_platform::CancellationToken& cancel,
                                      const types::ToolUpdate* on_update);

}  // namespace vorandel_tools::python_execute
