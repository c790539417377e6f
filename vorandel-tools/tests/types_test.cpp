/*
 * Checks the JSON forms of tools and their results, and the registry that holds the tools. Two
 * stub tools supply the input: one overrides just the basic methods and so shows the defaults of
 * the base class, the other adds the optional parts. Results are written to JSON and read back
 * from what hosts send, with exact error wording for bad input. Schemas are compared as dumped
 * text, so a changed key, order or default shows up as a failure.
 */
#include "vorandel_tools/types.h"

#include <gtest/gtest.h>

#include "vorandel_tools/registry.h"

namespace vorandel_tools::types {
namespace {

// Leaves the optional methods alone, so schemas built from it show the defaults: not deferred, no
// tags, and no snippet or guidelines.
class MinimalTool : public Tool {
 public:
  explicit MinimalTool(std::string name, std::string description = "d")
      : name_(std::move(name)), description_(std::move(description)) {}
  // The view points into the tool's own string, so it is valid only while the tool lives; the same
  // holds for the description.
  std::string_view name() const override { return name_; }
  std::string_view description() const override { return description_; }
  nlohmann::json parameters() const override { return {{"type", "object"}}; }
  ToolResult execute(nlohmann::json, const vorandel_platform::CancellationToken&,
                     const ToolUpdate*) const override {
    return ToolResult::text("done");
  }

 private:
  std::string name_;
  std::string description_;
};

// Overrides the optional methods as well. Its name is fixed to "ocr", so it does not collide with
// the "read" tools in the registry test.
class FullTool : public MinimalTool {
 public:
  explicit FullTool(std::optional<std::vector<std::string_view>> guidelines)
      : MinimalTool("ocr"), guidelines_(std::move(guidelines)) {}
  bool deferred() const override { return true; }
  std::vector<std::string_view> tags() const override { return {"image", "text"}; }
  std::optional<std::string_view> prompt_snippet() const override { return "snip"; }
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override {
    return guidelines_;
  }

 private:
  // No value and an empty list are different: the first drops the key from the schema, the second
  // writes "prompt_guidelines":[]. The views do not own their text, so callers pass string
  // literals.
  std::optional<std::vector<std::string_view>> guidelines_;
};

TEST(ToolResultJson, WritesSortedKeys) {
  // The JSON library's default object keeps its keys in alphabetical order, which makes comparing
  // dumped text dependable whatever order the fields were set in.
  EXPECT_EQ(to_json(ToolResult::text("done")).dump(),
            R"({"content":[{"text":"done","type":"text"}],"is_error":false})");
  ToolResult image;
  image.content.push_back(ImageContent{"AAAA", "image/png"});
  EXPECT_EQ(to_json(image).dump(),
            R"({"content":[{"data":"AAAA","media_type":"image/png","type":"image"}],"is_error":false})");
  EXPECT_EQ(to_json(ToolResult::error("bad")).dump(),
            R"({"content":[{"text":"bad","type":"text"}],"is_error":true})");
  // An empty text still makes one content block; it does not collapse to an empty list.
  EXPECT_EQ(ToolResult::text("").content.size(), 1u);
}

TEST(ToolResultJson, ReadsWhatHostsSend) {
  struct Case {
    std::string text;
    // No value marks input that must be rejected; the error field then holds a fragment of the
    // expected message.
    std::optional<ToolResult> expected;
    std::string error;
  };
  ToolResult one_text = ToolResult::error("a");
  ToolResult image;
  image.content.push_back(ImageContent{"d", "image/png"});
  // The accepted rows show that unknown fields are ignored, that a missing is_error reads as
  // false, and that a plain array is taken in field order, content first. A missing content or a
  // repeated key is refused.
  const std::vector<Case> cases = {
      {R"({"content": []})", ToolResult{}, ""},
      {R"({"content": [{"type": "text", "text": "a", "extra": 1}], "is_error": true, "x": 0})",
       one_text, ""},
      {R"({"content": [{"media_type": "image/png", "type": "image", "data": "d"}]})", image, ""},
      {R"([[{"type": "text", "text": "a"}], true])", one_text, ""},
      {R"({"is_error": false})", std::nullopt, "missing field `content`"},
      {R"({"content": [], "is_error": true, "is_error": false})", std::nullopt,
       "duplicate field `is_error`"},
      {R"({"content": [{"type": "video"}]})", std::nullopt,
       "unknown variant `video`, expected `text` or `image`"},
      {R"("x")", std::nullopt, "expected struct ToolResult"},
      {R"({"content": [{"type": "text", "text": 1}]})", std::nullopt,
       "invalid type: integer `1`, expected a string"},
      {R"({"content": [{"type": "image", "data": "d"}]})", std::nullopt,
       "missing field `media_type`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = vorandel_platform::read_json_text(c.text, read_tool_result);
    if (c.expected) {
      ASSERT_TRUE(read) << read.error().message();
      EXPECT_EQ(*read, *c.expected);
    } else {
      ASSERT_FALSE(read);
      // A substring match is enough here, so the reader may add details such as a position around
      // the fragment.
      EXPECT_NE(read.error().message().find(c.error), std::string::npos) << read.error().message();
    }
  }
}

TEST(ToolSchema, DefaultsOmitSnippetAndGuidelines) {
  const nlohmann::json schema = tool_to_schema(MinimalTool("read"));
  EXPECT_EQ(schema.dump(),
            R"({"deferred":false,"description":"d","input_schema":{"type":"object"},)"
            R"("name":"read","tags":[]})");
}

TEST(ToolSchema, GivesEveryOptionalPart) {
  // An empty guidelines list is given on purpose: the key must appear with [] rather than vanish.
  EXPECT_EQ(tool_to_schema(FullTool(std::vector<std::string_view>{})).dump(),
            R"({"deferred":true,"description":"d","input_schema":{"type":"object"},)"
            R"("name":"ocr","prompt_guidelines":[],"prompt_snippet":"snip","tags":["image","text"]})");
  EXPECT_EQ(tool_to_schema(FullTool(std::vector<std::string_view>{"g"}))["prompt_guidelines"],
            nlohmann::json({"g"}));
}

TEST(ToolRegistry, ReplacesByNameAndLooksUpExactly) {
  registry::ToolRegistry tools;
  // Two tools share the name "read", so the later one replaces the earlier. Three registrations
  // therefore leave two schemas: "read" among the static ones and "ocr" among the deferred ones.
  tools.register_all({std::make_shared<MinimalTool>("read", "first"),
                      std::make_shared<MinimalTool>("read", "second"),
                      std::make_shared<FullTool>(std::nullopt)});
  ASSERT_NE(tools.get("read"), nullptr);
  EXPECT_EQ(tools.get("read")->description(), "second");
  // Lookup is case-sensitive.
  EXPECT_EQ(tools.get("Read"), nullptr);
  EXPECT_EQ(tools.to_schemas().size(), 2u);
  ASSERT_EQ(tools.to_static_schemas().size(), 1u);
  EXPECT_EQ(tools.to_static_schemas()[0]["name"], "read");
  ASSERT_EQ(tools.to_deferred_schemas().size(), 1u);
  EXPECT_EQ(tools.to_deferred_schemas()[0]["name"], "ocr");
}

}  // namespace
}  // namespace vorandel_tools::types
