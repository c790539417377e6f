#pragma once

// The "render_ui" tool: hands the host a piece of HTML, SVG, Mermaid or React code to
// render inline in the chat. It renders nothing itself: it checks that "type", "title"
// and "code" are strings and returns them as compact JSON {"code","title","type"}, which
// the host renders and the agent loop summarises in one line.

#include <optional>
#include <string_view>
#include <vector>

#include "vorandel_tools/types.h"

namespace vorandel_tools::render_ui {

inline constexpr std::string_view kToolName = "render_ui";

class RenderUiTool : public types::Tool {
 public:
  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  std::optional<std::string_view> prompt_snippet() const override;
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;
};

}  // namespace vorandel_tools::render_ui
