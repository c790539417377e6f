#pragma once

// The "grep" tool: searches file contents with ripgrep ("rg", beside the
// executable or on PATH) or else the system's grep, bounded in time, matches
// and output.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_tools/types.h"
#include "vorandel_tools/util/truncate.h"

namespace vorandel_tools::grep {

using util::truncate::clip_line_for_display;

inline constexpr std::chrono::seconds kSearchTimeout{30};

class GrepTool : public types::Tool {
 public:
  // `bin_dir`: where an "rg" shipped beside the executable may lie
  // (`run_process::infer_bin_dir`).
  explicit GrepTool(std::filesystem::path cwd,
                    std::optional<std::filesystem::path> bin_dir = std::nullopt,
                    std::chrono::milliseconds timeout = kSearchTimeout)
      : cwd_(std::move(cwd)), bin_dir_(std::move(bin_dir)), timeout_(timeout) {}

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::filesystem::path cwd_;
  std::optional<std::filesystem::path> bin_dir_;
  std::chrono::milliseconds timeout_;
};

// The argument lists. The pattern always goes through -e and the target after
// "--", so neither can be taken for an option whatever it starts with.
std::vector<std::string> build_rg_args(const std::string& pattern, const std::string& target,
                                       const std::optional<std::string>& include, bool ignore_case);
std::vector<std::string> build_grep_args(const std::string& pattern, const std::string& target,
                                         const std::optional<std::string>& include,
                                         bool ignore_case);

// Runs `argv` in `cwd` and turns its output into the result; the child's whole
// process group is killed and reaped on time-out or cancellation.
types::ToolResult search_content(const std::vector<std::string>& argv,
                                 const std::filesystem::path& cwd,
                                 std::chrono::milliseconds timeout,
                                 const vorandel_platform::CancellationToken& cancel);

// Raw search output made fit for the model: empty lines dropped, long lines
// clipped, at most 100 lines and 16KB, with notes on what was left out.
std::string format_search_output(std::string_view raw);

}  // namespace vorandel_tools::grep
