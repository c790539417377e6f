/*
 * Declares a tool whose base directory and optional checkpoint handle are fixed at construction;
 * execute is const, so calls differ only by their arguments, token and update callback.
 */
#pragma once

// The "write" tool: creates or replaces a whole file, creating missing parent
// directories first.

#include <filesystem>

#include "vorandel_tools/backup/write_checkpoint.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::write {

class WriteTool : public types::Tool {
 public:
  explicit WriteTool(std::filesystem::path cwd, backup::WriteCheckpointHandle backup = nullptr)
      : cwd_(std::move(cwd)), backup_(std::move(backup)) {}

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::filesystem::path cwd_;
  // Null unless the caller passes a handle, so test it before use; shared ownership keeps the
  // checkpoint object alive as long as this tool.
  backup::WriteCheckpointHandle backup_;
};

}  // namespace vorandel_tools::write
