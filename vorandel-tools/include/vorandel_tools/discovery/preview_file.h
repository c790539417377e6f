#pragma once

// The "preview_media" tool: hands the host a local image, audio or video file to show or
// play inline in the chat. It never opens the file: it resolves the path (a relative one
// against the working directory), checks that it names a regular file with a known media
// extension, and returns compact JSON {"fileName","mediaType","mimeType","path","size"}.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_tools/types.h"

namespace vorandel_tools::preview_file {

inline constexpr std::string_view kToolName = "preview_media";

struct MediaKind {
  std::string_view mime_type;   // "image/png"
  std::string_view media_type;  // "image", "audio" or "video"
};

// The kind of a file extension (without the dot), in any letter case; none for an
// extension that is not a supported media type.
std::optional<MediaKind> media_kind(std::string_view extension);

class PreviewMediaTool : public types::Tool {
 public:
  explicit PreviewMediaTool(std::string cwd) : cwd_(std::move(cwd)) {}

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  std::optional<std::string_view> prompt_snippet() const override;
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::string cwd_;
};

}  // namespace vorandel_tools::preview_file
