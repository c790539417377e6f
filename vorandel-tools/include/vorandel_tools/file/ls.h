#pragma once

// The "ls" tool: the names in one directory, hidden ones included, sorted
// case-insensitively, directories marked with "/".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_tools/types.h"
#include "vorandel_tools/util/scan_error.h"

namespace vorandel_tools::ls {

class LsTool : public types::Tool {
 public:
  explicit LsTool(std::filesystem::path cwd) : cwd_(std::move(cwd)) {}

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::filesystem::path cwd_;
};

struct LsOutput {
  std::vector<std::string> entries;  // sorted, rendered, directories ending in "/"
  bool limit_reached = false;        // more than `limit` entries existed
};

// Blocking. Fails with the OS error text when the directory cannot be opened,
// or as cancelled when `cancel` fires. A symbolic link to a directory is
// listed without "/".
vorandel_platform::Result<LsOutput, util::scan_error::ScanError> list_directory(
    const std::filesystem::path& path, std::uint64_t limit,
    const vorandel_platform::CancellationToken& cancel);

}  // namespace vorandel_tools::ls
