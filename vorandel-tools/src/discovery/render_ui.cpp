/*
 * Passes visual content written by the model on to the host. The tool does no rendering itself:
 * execute requires a type, a title and the code, and returns the three as one JSON text. The
 * constants hold the wording that tells the model which type to choose and how to write the code,
 * and parameters builds the argument schema from part of them.
 */
#include "vorandel_tools/discovery/render_ui.h"

#include "vorandel_tools/util/args.h"

namespace vorandel_tools::render_ui {
namespace {

constexpr std::string_view kDescription =
    "Render interactive visual content inline in the chat. Use this tool when a visual "
    "representation (chart, diagram, data visualization, interactive widget, styled card, "
    "etc.) would be more effective than plain text. The generated code will be rendered "
    "directly in the conversation.";
constexpr std::string_view kPromptSnippet =
    "Use render_ui to generate inline visual content (charts, diagrams, interactive widgets) "
    "in the chat.";
// The advice refers to the types by name, so it has to stay in step with the enum in parameters
// and with kTypeDescription.
constexpr std::string_view kGuidelines[] = {
    "Prefer html type for most visualizations \u2014 it supports CSS, JS, and external "
    "libraries via CDN",
    "Structure html code as: <style> \u2192 content HTML \u2192 <script> (so content appears "
    "early during streaming)",
    "For charts, use Chart.js or D3.js loaded from CDN (cdn.jsdelivr.net or "
    "cdnjs.cloudflare.com)",
    "Keep visualizations self-contained \u2014 all styles and scripts inline, no external "
    "dependencies except CDN",
    "Use mermaid type only for flowcharts, sequence diagrams, and other mermaid-specific "
    "diagrams",
    "Use svg type for simple vector graphics that don't need interactivity",
    "Use react type only when the visualization needs React-specific features (hooks, state "
    "management)",
};
constexpr std::string_view kTypeDescription =
    "The rendering type. \"html\" for complete HTML with inline CSS/JS (most common, use for "
    "charts, interactive widgets, styled cards, data tables). \"svg\" for vector graphics. "
    "\"mermaid\" for flowcharts, sequence diagrams, etc. \"react\" for React components with "
    "hooks.";
constexpr std::string_view kTitleDescription = "A short descriptive title for the visual content.";
// Spells out the expected form for each of the four types. Nothing below checks the code against
// it.
constexpr std::string_view kCodeDescription =
    "The rendering code. For html: a complete HTML fragment (no DOCTYPE/html/body tags needed, "
    "include <style> and <script> inline). For svg: raw SVG markup. For mermaid: mermaid "
    "diagram syntax. For react: a React component using hooks.";

}  // namespace

std::string_view RenderUiTool::name() const { return kToolName; }
std::string_view RenderUiTool::description() const { return kDescription; }
std::optional<std::string_view> RenderUiTool::prompt_snippet() const { return kPromptSnippet; }

std::optional<std::vector<std::string_view>> RenderUiTool::prompt_guidelines() const {
  // The vector is new on each call, but its views point to literals that outlive it.
  return std::vector<std::string_view>(std::begin(kGuidelines), std::end(kGuidelines));
}

nlohmann::json RenderUiTool::parameters() const {
  // In these brace lists, a list made up only of pairs that begin with a string becomes a JSON
  // object; other lists become arrays. That is why "required" and "enum" come out as arrays of
  // strings, while "properties" comes out as an object.
  return {{"type", "object"},
          {"required", {"type", "title", "code"}},
          {"properties",
           {{"type",
             {{"type", "string"},
              {"enum", {"html", "svg", "mermaid", "react"}},
              {"description", kTypeDescription}}},
            {"title", {{"type", "string"}, {"description", kTitleDescription}}},
            {"code", {{"type", "string"}, {"description", kCodeDescription}}}}}};
}

types::ToolResult RenderUiTool::execute(
    nlohmann::json arguments, const vorandel_platform::CancellationToken& /*cancel*/,
    const types::ToolUpdate* /*on_update*/) const {
  // The type is passed on as given, even outside the schema's list: the host decides.
  auto type = util::args::required_string(arguments, "type");
  // Arguments are checked one at a time and the first failure ends the call: when both type and
  // code are missing, the error is about type.
  if (!type) return types::ToolResult::error(type.error());
  auto title = util::args::required_string(arguments, "title");
  if (!title) return types::ToolResult::error(title.error());
  auto code = util::args::required_string(arguments, "code");
  if (!code) return types::ToolResult::error(code.error());
  // The strings are moved, as the code can be long and is not needed here afterwards. The keys
  // come out in alphabetical order however they are listed, since the default JSON object sorts
  // them.
  const nlohmann::json descriptor = {
      {"code", std::move(*code)}, {"title", std::move(*title)}, {"type", std::move(*type)}};
  // Gives compact output on one line. The replace handler keeps invalid UTF-8 in the arguments
  // from making the dump throw.
  return types::ToolResult::text(
      descriptor.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace vorandel_tools::render_ui
