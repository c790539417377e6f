/*
 * Checks that the UI rendering tool draws nothing itself: it validates three string arguments and
 * returns them as a compact JSON descriptor. Success and failure are each driven by a table of
 * arguments and exact replies. The last test fixes the texts and the schema the tool presents
 * about itself.
 */
#include "vorandel_tools/discovery/render_ui.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace vorandel_tools::render_ui {
namespace {

using testing::run;
using testing::text_of;

TEST(RenderUiTest, ReturnsTheArgumentsAsADescriptor) {
  const RenderUiTool tool;
  struct Case {
    nlohmann::json arguments;
    std::string text;
  };
  // Only type, title and code reach the descriptor, so "extra" is dropped. An empty title passes,
  // because an argument must be present and a string but need not have content.
  for (const Case& c : std::vector<Case>{
           // Keys come out in ascending order whatever order they came in.
           {{{"type", "html"}, {"title", "Sales"}, {"code", "<div>\"q\"</div>"}},
            R"({"code":"<div>\"q\"</div>","title":"Sales","type":"html"})"},
           // Outside the schema's list the type is still passed on; nothing is trimmed.
           {{{"code", " graph TD "}, {"type", "chart"}, {"title", ""}, {"extra", 1}},
            R"({"code":" graph TD ","title":"","type":"chart"})"},
       }) {
    const auto result = run(tool, c.arguments);
    EXPECT_FALSE(result.is_error) << c.arguments;
    EXPECT_EQ(text_of(result), c.text);
  }
}

TEST(RenderUiTest, ReportsTheFirstMissingArgument) {
  const RenderUiTool tool;
  struct Case {
    nlohmann::json arguments;
    std::string error;
  };
  // Arguments are checked in the order type, title, code, and the first failure is the one
  // reported: an empty object names type although all three are absent. A number, null or array
  // counts as missing, just like an absent key.
  for (const Case& c : std::vector<Case>{
           {nlohmann::json::object(), "Missing required parameter: type"},
           {{{"type", 1}, {"title", "t"}, {"code", "c"}}, "Missing required parameter: type"},
           {{{"type", "svg"}}, "Missing required parameter: title"},
           {{{"type", "svg"}, {"title", nullptr}, {"code", "c"}},
            "Missing required parameter: title"},
           {{{"type", "svg"}, {"title", "t"}}, "Missing required parameter: code"},
           {{{"type", "svg"}, {"title", "t"}, {"code", {"x"}}}, "Missing required parameter: code"},
       }) {
    const auto result = run(tool, c.arguments);
    EXPECT_TRUE(result.is_error) << c.arguments;
    EXPECT_EQ(text_of(result), c.error) << c.arguments;
  }
}

TEST(RenderUiTest, DescribesItself) {
  const RenderUiTool tool;
  EXPECT_EQ(tool.name(), "render_ui");
  EXPECT_FALSE(tool.deferred());
  EXPECT_TRUE(tool.tags().empty());
  EXPECT_EQ(tool.prompt_snippet(), "Use render_ui to generate inline visual content (charts, "
                                   "diagrams, interactive widgets) in the chat.");
  const auto guidelines = tool.prompt_guidelines();
  ASSERT_TRUE(guidelines);
  // Guards the fixed indexes below, the highest of which is 6.
  ASSERT_EQ(guidelines->size(), 7u);
  EXPECT_EQ((*guidelines)[1],
            "Structure html code as: <style> \u2192 content HTML \u2192 <script> (so content "
            "appears early during streaming)");
  EXPECT_EQ((*guidelines)[6], "Use react type only when the visualization needs React-specific "
                              "features (hooks, state management)");
  // On a const json value, operator[] requires the key to exist and does not insert it, so the
  // lookups below rely on these keys being present.
  const nlohmann::json schema = tool.parameters();
  // JSON arrays compare in order, so the sequence of names matters as well as the set.
  EXPECT_EQ(schema["required"], nlohmann::json::array({"type", "title", "code"}));
  // The list advises the caller but is not enforced when the tool runs: "chart" is passed through
  // in the first test.
  EXPECT_EQ(schema["properties"]["type"]["enum"],
            nlohmann::json::array({"html", "svg", "mermaid", "react"}));
  EXPECT_EQ(schema["properties"]["title"],
            (nlohmann::json{{"type", "string"},
                            {"description", "A short descriptive title for the visual content."}}));
}

}  // namespace
}  // namespace vorandel_tools::render_ui
