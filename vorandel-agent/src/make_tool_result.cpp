// One tool result block per call, with one-line summaries for tools whose full
// output the model does not need to see again.

#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "tool_results.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;
namespace tools = vorandel_tools::types;
using vorandel_platform::lenient_member;

// Sent for an empty result, and also recognised by summarize when a tool returns this text itself.
constexpr std::string_view kNoOutput = "(no output)";

// Arrays, scalars and text that is not JSON all give no value, so the summaries built on this
// leave such output in full.
std::optional<nlohmann::json> parse_object(std::string_view text) {
  auto parsed = vorandel_platform::parse_json_value(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(parsed).value();
}

// The first line of a write/edit result when the rest is detail (a diff).
std::optional<std::string> summarize_write_edit(const std::string& text) {
  std::size_t feed = text.find('\n');
  std::string_view first(text.data(), feed == std::string::npos ? text.size() : feed);
  // With CRLF line ends the carriage return is still on the first line.
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  std::string_view trimmed = vorandel_platform::trim(first);
  // Reached when the first line is blank but a later one is not, since summarize has already dealt
  // with text that is blank throughout.
  if (trimmed.empty()) return "write/edit: success";
  // Nothing follows the first line, so there is no detail to cut: "Wrote a.txt" with a trailing
  // line feed is kept whole, while the same line followed by a diff is cut down to it.
  if (feed == std::string::npos || trimmed == vorandel_platform::trim_end(text)) {
    return std::nullopt;
  }
  return std::string(trimmed);
}

// An object with mediaType image/png and fileName a.png, from preview_file, gives "preview_file:
// image/png ready (a.png)". Output that is not a JSON object is left in full.
std::optional<std::string> summarize_preview(std::string_view tool_name, const std::string& text) {
  auto object = parse_object(text);
  if (!object) return std::nullopt;
  return fmt::format("{}: {} ready ({})", tool_name,
                     lenient_member<std::string>(*object, "mediaType").value_or("media"),
                     lenient_member<std::string>(*object, "fileName").value_or("unknown"));
}

// Looks at the first item only. No value means that the content goes to the model as the tool
// returned it.
std::optional<std::string> summarize(std::string_view tool_name,
                                     const tools::ToolContent& first_item) {
  const auto* text = std::get_if<tools::TextContent>(&first_item);
  if (text != nullptr) {
    std::string_view trimmed = vorandel_platform::trim(text->text);
    // Applies whatever the tool, so it comes before the choices by name.
    if (trimmed.empty() || trimmed == kNoOutput) return fmt::format("{}: success", tool_name);
  }
  if (tool_name == "render_ui") return summarize_render_ui_result(first_item);
  if (text == nullptr) return std::nullopt;
  if (tool_name == "write" || tool_name == "edit") return summarize_write_edit(text->text);
  if (tool_name == "preview_file" || tool_name == "preview_media") {
    return summarize_preview(tool_name, text->text);
  }
  return std::nullopt;
}

// The match is exact; image/jpeg and any text not listed end as Jpeg.
ai::ImageMediaType media_type_of(std::string_view text) {
  if (text == "image/png") return ai::ImageMediaType::Png;
  if (text == "image/gif") return ai::ImageMediaType::Gif;
  if (text == "image/webp") return ai::ImageMediaType::Webp;
  return ai::ImageMediaType::Jpeg;
}

// Taken by value so that long text and image data can be moved out. An item that is not text must
// be an image, as std::get throws for any other alternative.
ai::ToolResultBlock to_block(tools::ToolContent item) {
  if (auto* text = std::get_if<tools::TextContent>(&item)) {
    return {ai::ToolResultBlock::Text{std::move(text->text)}};
  }
  auto& image = std::get<tools::ImageContent>(item);
  ai::ImageSource source{.type = "base64",
                         .media_type = media_type_of(image.media_type),
                         .data = std::move(image.data),
                         .ref = std::nullopt};
  return {ai::ToolResultBlock::Image{std::move(source)}};
}

}  // namespace

std::optional<std::string> summarize_render_ui_result(const tools::ToolContent& first_item) {
  const auto* text = std::get_if<tools::TextContent>(&first_item);
  if (text == nullptr) return std::nullopt;
  auto object = parse_object(text->text);
  if (!object) return std::nullopt;
  // Output without a string under code is not summarised, even if it has a title.
  if (!lenient_member<std::string>(*object, "code")) return std::nullopt;
  std::string kind = lenient_member<std::string>(*object, "type").value_or("visual");
  std::string title(
      vorandel_platform::trim(lenient_member<std::string>(*object, "title").value_or("")));
  // An object with code, the title "Chart" and no type gives "render_ui: visual ready: Chart"; a
  // blank title drops the last part.
  if (title.empty()) return fmt::format("render_ui: {} ready", kind);
  return fmt::format("render_ui: {} ready: {}", kind, title);
}

ai::UserContentBlock make_tool_result(std::string tool_use_id, std::string_view tool_name,
                                      tools::ToolResult result) {
  // An error keeps its full text. A summary replaces the whole content list, not just the item it
  // was made from.
  if (!result.is_error && !result.content.empty()) {
    if (auto summary = summarize(tool_name, result.content.front())) {
      result.content = {tools::TextContent{std::move(*summary)}};
    }
  }
  // Applies to errors as well, so the block list built below has at least one entry.
  if (result.content.empty()) result.content.push_back(tools::TextContent{std::string(kNoOutput)});

  ai::ToolResultContent::Blocks blocks;
  blocks.reserve(result.content.size());
  for (auto& item : result.content) blocks.push_back(to_block(std::move(item)));
  return {ai::UserContentBlock::ToolResult{.tool_use_id = std::move(tool_use_id),
                                           .content = {std::move(blocks)},
                                           .is_error = result.is_error}};
}

}  // namespace vorandel_agent::agent_loop
