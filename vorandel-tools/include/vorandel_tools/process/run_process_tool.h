#pragma once

// The "run_process" tool: one program with an argument list (mode "direct")
// or one shell command line (mode "terminal"), run on the user's machine.
// Given a checkpoint manager and a workspace, it records the files a run
// changed into the current checkpoint turn, so that they can be rolled back.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "vorandel_tools/backup/manager.h"
#include "vorandel_tools/process/run_once.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::run_process {

inline constexpr std::string_view kMissingMode = "Missing required parameter: mode";
inline constexpr std::string_view kInvalidMode =
    "Parameter mode must be one of: direct, terminal. Got: {}";
inline constexpr std::string_view kInvalidArgs = "Parameter args must be an array of strings";
inline constexpr std::string_view kInvalidEnv =
    "Parameter env must be an object with string values";
inline constexpr double kDirectTimeoutSeconds = 120.0;
inline constexpr double kTerminalTimeoutSeconds = 15.0;

class RunProcessTool : public types::Tool {
 public:
  // `cwd`: where calls run unless they say otherwise (a relative "cwd" is
  // taken from here). `workspace`: the root whose changes are recorded and
  // where a .venv is looked for. `runtime_cwd`: the directory Python runs
  // for, when not `cwd`.
  explicit RunProcessTool(std::filesystem::path cwd,
                          std::optional<std::filesystem::path> workspace = std::nullopt,
                          std::optional<std::filesystem::path> runtime_cwd = std::nullopt,
                          RunLimits limits = {})
      : cwd_(std::move(cwd)),
        workspace_(std::move(workspace)),
        runtime_cwd_(std::move(runtime_cwd)),
        limits_(limits) {}

  // The same tool, recording changes with `manager`.
  RunProcessTool with_backup(std::shared_ptr<backup::BackupManager> manager) const;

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
  RunLimits limits_;
  std::shared_ptr<backup::BackupManager> backup_;
};

}  // namespace vorandel_tools::run_process
