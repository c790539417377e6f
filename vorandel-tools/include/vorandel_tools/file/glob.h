#pragma once

// The "glob" tool: up to 200 paths below a base directory that match a glob
// pattern, sorted by their bytes.

#include <filesystem>

#include "vorandel_tools/types.h"

namespace vorandel_tools::glob {

class GlobTool : public types::Tool {
 public:
  explicit GlobTool(std::filesystem::path cwd) : cwd_(std::move(cwd)) {}

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  // Stops early, with the error "Aborted", when `cancel` fires.
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::filesystem::path cwd_;
};

}  // namespace vorandel_tools::glob
