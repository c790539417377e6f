/*
 * Converts tool results to and from JSON and describes tools as JSON objects. to_json and
 * read_tool_result mirror each other: both use a content list of items tagged "text" or "image"
 * plus an is_error flag, so a key changed on one side needs the same change on the other.
 * tool_to_schema stands apart and only reads from the tool it is given.
 */
#include "vorandel_tools/types.h"

namespace vorandel_tools::types {

ToolResult ToolResult::text(std::string text) {
  ToolResult result;
  result.content.emplace_back(TextContent{std::move(text)});
  return result;
}

ToolResult ToolResult::error(std::string message) {
  // Builds on text(), so the message becomes the single content item and only the flag sets it
  // apart from a success.
  ToolResult result = text(std::move(message));
  result.is_error = true;
  return result;
}

nlohmann::json to_json(const ToolResult& result) {
  nlohmann::json items = nlohmann::json::array();
  for (const ToolContent& item : result.content) {
    if (const auto* text = std::get_if<TextContent>(&item)) {
      items.push_back({{"type", "text"}, {"text", text->text}});
    } else {
      // std::get throws for any other alternative, so a third content kind would need its own
      // branch before this one.
      const auto& image = std::get<ImageContent>(item);
      items.push_back({{"type", "image"}, {"data", image.data}, {"media_type", image.media_type}});
    }
  }
  return {{"content", std::move(items)}, {"is_error", result.is_error}};
}

namespace {

vorandel_platform::ReadResult<ToolContent> read_tool_content(vorandel_platform::JsonView value) {
  using vorandel_platform::field;
  auto tagged = vorandel_platform::read_tagged(value, "ToolContent", "type", {"text", "image"});
  if (!tagged) return vorandel_platform::Failure{std::move(tagged).error()};
  // The index follows the order of the tag list above: 0 is "text" and 1 is "image". Reordering
  // that list means changing this test too.
  if (tagged->index == 0) {
    TextContent text;
    auto status = tagged->read_fields("Text", {field("text", text.text)});
    return vorandel_platform::finish(std::move(status), ToolContent{std::move(text)});
  }
  ImageContent image;
  auto status = tagged->read_fields(
      "Image", {field("data", image.data), field("media_type", image.media_type)});
  return vorandel_platform::finish(std::move(status), ToolContent{std::move(image)});
}

}  // namespace

vorandel_platform::ReadResult<ToolResult> read_tool_result(vorandel_platform::JsonView value) {
  ToolResult result;
  auto status = vorandel_platform::read_struct(
      value, "ToolResult",
      {vorandel_platform::field("content", result.content,
                                vorandel_platform::list_of(&read_tool_content)),
       vorandel_platform::defaulted_field("is_error", result.is_error)});
  return vorandel_platform::finish(std::move(status), std::move(result));
}

nlohmann::json tool_to_schema(const Tool& tool) {
  nlohmann::json schema = nlohmann::json::object();
  schema["name"] = std::string(tool.name());
  schema["description"] = std::string(tool.description());
  schema["input_schema"] = tool.parameters();
  schema["deferred"] = tool.deferred();
  nlohmann::json tags = nlohmann::json::array();
  for (std::string_view tag : tool.tags()) tags.push_back(std::string(tag));
  schema["tags"] = std::move(tags);
  // Optional keys are left out when the tool gives no value, rather than written as null.
  if (auto snippet = tool.prompt_snippet()) schema["prompt_snippet"] = std::string(*snippet);
  if (auto guidelines = tool.prompt_guidelines()) {
    nlohmann::json lines = nlohmann::json::array();
    for (std::string_view line : *guidelines) lines.push_back(std::string(line));
    schema["prompt_guidelines"] = std::move(lines);
  }
  return schema;
}

}  // namespace vorandel_tools::types
