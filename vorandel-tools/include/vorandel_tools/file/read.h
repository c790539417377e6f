#pragma once

// The "read" tool: a numbered slice of a UTF-8 text file, at most 400 lines and
// 16KB per call, with a hint naming the next slice.

#include <cstdint>
#include <filesystem>

#include "vorandel_tools/types.h"
#include "vorandel_tools/util/truncate.h"

namespace vorandel_tools::read {

using util::truncate::clip_line_for_display;

// Files larger than this are refused, unless they are guidance documents.
inline constexpr std::uint64_t kMaxFileBytes = 8 * 1024 * 1024;
// Guidance documents may exceed kMaxFileBytes, but never this: the whole file
// is held in memory before it is sliced.
inline constexpr std::uint64_t kMaxGuidanceBytes = 64 * 1024 * 1024;

class ReadTool : public types::Tool {
 public:
  explicit ReadTool(std::filesystem::path cwd) : cwd_(std::move(cwd)) {}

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

// The body of a read once the arguments are parsed: `offset` >= 1 is the first
// line (1-based), `limit` in 1..400 the number of lines.
types::ToolResult read_file_content(const std::filesystem::path& path, std::uint64_t offset,
                                    std::uint64_t limit);

// AGENTS.md, CLAUDE.md, GEMINI.md or SKILL.md in any ASCII letter case, judged
// by the file name alone.
bool is_unbounded_guidance_doc(const std::filesystem::path& path);

}  // namespace vorandel_tools::read
