#pragma once

// The "edit" tool: exact, byte-for-byte string replacement in an existing text
// file; the text must occur once unless every occurrence is to be replaced.

#include <filesystem>

#include "vorandel_tools/backup/write_checkpoint.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::edit {

class EditTool : public types::Tool {
 public:
  explicit EditTool(std::filesystem::path cwd, backup::WriteCheckpointHandle backup = nullptr)
      : cwd_(std::move(cwd)), backup_(std::move(backup)) {}

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::filesystem::path cwd_;
  backup::WriteCheckpointHandle backup_;
};

// Non-overlapping occurrences, leftmost first; an empty needle matches at
// every character boundary, both ends included.
std::size_t count_occurrences(std::string_view text, std::string_view needle);

}  // namespace vorandel_tools::edit
