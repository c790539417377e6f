/*
 * Checks the search over a catalogue of tool entries: a query is cut into distinct lower-case
 * tokens, an entry matches when every token occurs in its name, description or tags, and matches
 * are ranked by score and then by name. Most tests build a ToolSearchTool, run it and read back
 * the JSON text of its result, while query_tokens, score_entry and deferred_catalogue are also
 * called directly. Several tests share kCatalogue, so a changed entry can shift the names and
 * scores expected in more than one of them.
 */
#include "vorandel_tools/discovery/tool_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test_support.h"

namespace vorandel_tools::tool_search {
namespace {

using ::testing::ElementsAre;
using testing::run;
using testing::text_of;

// Every entry gets the same minimal schema, so tests vary only the name, description and tags, the
// three fields a score is made from.
DeferredToolEntry entry(std::string name, std::string description,
                        std::vector<std::string> tags = {}) {
  return {std::move(name), std::move(description), std::move(tags),
          {{"type", "object"}, {"properties", nlohmann::json::object()}}};
}

// The parsed result of a successful search.
nlohmann::json search(const ToolSearchTool& tool, nlohmann::json arguments) {
  const auto result = run(tool, std::move(arguments));
  // ASSERT_FALSE cannot be used here, since it returns without a value and this function has one
  // to return. After a failure the parse still runs and throws if the error text is not JSON.
  EXPECT_FALSE(result.is_error) << text_of(result);
  return nlohmann::json::parse(text_of(result));
}

// Keeps the order of the matches, so callers check the ranking and not only which tools were
// found.
std::vector<std::string> names(const nlohmann::json& result) {
  std::vector<std::string> found;
  for (const auto& match : result["matches"]) found.push_back(match["name"]);
  return found;
}

// "send" and "email" occur in both name and description of send_email, only in the name of
// email_send_zh and only in the description of mail_merge, so one query yields three different
// scores.
const std::vector<DeferredToolEntry> kCatalogue = {
    entry("ocr", "Extract text from images and scanned documents", {"image", "text", "图片", "文字识别"}),
    entry("send_email", "Send an email message to one or more recipients", {"mail"}),
    entry("calendar_create", "Create a calendar event", {"schedule", "meeting"}),
    entry("mail_merge", "Fill a template for many recipients and send email to each"),
    entry("wechat_send", "发送微信消息给联系人", {"发送", "消息"}),
    entry("email_send_zh", "发送电子邮件", {"邮件"}),
};

TEST(ToolSearchTest, WritesCompactJsonWithKeysInOrder) {
  const ToolSearchTool tool({entry("ocr", "Reads text", {"image"})});
  const auto result = run(tool, {{"query", "  OCR "}});
  EXPECT_FALSE(result.is_error);
  // The whole text is compared, so an added space or a changed key order fails. The echoed query
  // is trimmed but keeps its case, the limit shows its default of 10, and the score is 3 because
  // "ocr" occurs in the name alone.
  EXPECT_EQ(text_of(result),
            R"({"limit":10,"matches":[{"description":"Reads text","input_schema":)"
            R"({"properties":{},"type":"object"},"name":"ocr","score":3,"tags":["image"]}],)"
            R"("query":"OCR","total":1})");
}

TEST(ToolSearchTest, ReportsBadQueries) {
  const ToolSearchTool tool(kCatalogue);
  struct Case {
    nlohmann::json arguments;
    std::string error;
  };
  // An absent query, one of the wrong type and arguments that are no object all give the same
  // error. The ideographic space U+3000 counts as white space like the ASCII ones.
  for (const Case& c : std::vector<Case>{
           {nlohmann::json::object(), "Missing required parameter: query"},
           {{{"query", 42}}, "Missing required parameter: query"},
           {{{"query", nullptr}}, "Missing required parameter: query"},
           {nlohmann::json::array(), "Missing required parameter: query"},
           {{{"query", " \t\n\u3000"}}, "Parameter `query` must not be empty or whitespace-only"},
       }) {
    const auto result = run(tool, c.arguments);
    EXPECT_TRUE(result.is_error) << c.arguments;
    EXPECT_EQ(text_of(result), c.error) << c.arguments;
  }
}

TEST(ToolSearchTest, LimitIsClampedAndUnusableLimitsMeanTen) {
  std::vector<DeferredToolEntry> many;
  // 120 matching entries are more than the largest limit of 100, so the limit alone decides the
  // size of each result.
  for (int i = 0; i < 120; ++i) many.push_back(entry("tool" + std::to_string(1000 + i), "x"));
  const ToolSearchTool tool(many);
  struct Case {
    nlohmann::json limit;
    int effective;
  };
  // Integers from zero up are clamped to 1 to 100, so 0 gives 1 and 500 gives 100. A negative
  // number is not clamped but replaced by the default, so -3 gives 10 and not 1, as do fractions,
  // strings, null and booleans.
  for (const Case& c : std::vector<Case>{{0, 1}, {3, 3}, {100, 100}, {500, 100}, {-3, 10},
                                         {2.5, 10}, {"5", 10}, {nullptr, 10}, {true, 10}}) {
    const auto result = search(tool, {{"query", "tool"}, {"limit", c.limit}});
    EXPECT_EQ(result["limit"], c.effective) << c.limit;
    // "total" counts the matches returned, not the 120 entries that match.
    EXPECT_EQ(result["total"], c.effective) << c.limit;
    EXPECT_EQ(result["matches"].size(), static_cast<std::size_t>(c.effective)) << c.limit;
  }
}

TEST(ToolSearchTest, EveryTokenMustOccurSomewhere) {
  const ToolSearchTool tool(kCatalogue);
  // "send" and "email" both occur: in the name (3+3), the description (2+2) or a tag.
  const auto result = search(tool, {{"query", "send email"}});
  EXPECT_THAT(names(result), ElementsAre("send_email", "email_send_zh", "mail_merge"));
  EXPECT_EQ(result["matches"][0]["score"], 10);  // send: 3+2, email: 3+2
  EXPECT_EQ(result["matches"][1]["score"], 6);   // both only in the name
  EXPECT_EQ(result["matches"][2]["score"], 4);   // both only in the description
  EXPECT_EQ(result["total"], 3);
  // "send" occurs in several entries but "fax" in none, which empties the result. It stays an
  // empty array, not null.
  EXPECT_EQ(search(tool, {{"query", "send fax"}})["matches"], nlohmann::json::array());
}

// The first query must leave out wechat_send, which holds 发送 but not 邮件.
TEST(ToolSearchTest, ChineseQueriesAreSegmentedIntoWords) {
  const ToolSearchTool tool(kCatalogue);
  // 发送 / 邮件: both in "发送电子邮件", though the query is not a substring of it.
  EXPECT_THAT(names(search(tool, {{"query", "发送邮件"}})), ElementsAre("email_send_zh"));
  // 图片 / 文字 / 识别 are found only in the tags "图片" and "文字识别".
  const auto ocr = search(tool, {{"query", "图片文字识别"}});
  EXPECT_THAT(names(ocr), ElementsAre("ocr"));
  // Three tokens found only in tags earn one point each: 图片 from the first tag, 文字 and 识别 both
  // from "文字识别".
  EXPECT_EQ(ocr["matches"][0]["score"], 3);
  // Mixed with Latin words and white space.
  EXPECT_THAT(names(search(tool, {{"query", "OCR 图片"}})), ElementsAre("ocr"));
}

TEST(ToolSearchTest, QueryTokensAreDistinctLowerCaseWords) {
  // Lower-casing comes before duplicates are dropped, so three spellings leave one token.
  EXPECT_THAT(query_tokens("Email EMAIL email"), ElementsAre("email"));
  EXPECT_THAT(query_tokens("send  email"), ElementsAre("send", "email"));
  EXPECT_THAT(query_tokens("识别图片中的文字"), ElementsAre("识别", "图片", "中", "的", "文字"));
  // Lower-casing reaches beyond ASCII, but only ASCII letters join into a run, so "É" is split
  // from "crire". Punctuation is kept as tokens, white space is not.
  EXPECT_THAT(query_tokens("ÉCRIRE, Σ!"), ElementsAre("é", "crire", ",", "σ", "!"));
  EXPECT_THAT(query_tokens(" \t "), ElementsAre());
}

TEST(ToolSearchTest, ScoresNameDescriptionAndTagsOnceEach) {
  const auto everywhere = entry("Image_Tool", "an image helper", {"images", "IMAGE"});
  // Name 3, description 2 and tags 1 make 6. Two tags hold the token, yet the tags count once.
  EXPECT_EQ(score_entry(everywhere, {"image"}), 6u);
  // A token may be part of a longer word: "picture" is found in "pictures".
  EXPECT_EQ(score_entry(entry("a", "b", {"pictures"}), {"picture"}), 1u);
  EXPECT_EQ(score_entry(entry("picture", "b"), {"picture"}), 3u);
  EXPECT_EQ(score_entry(entry("a", "picture"), {"picture"}), 2u);
  // One missing token rejects the entry outright; the 2 points earned by "picture" are not
  // reported.
  EXPECT_EQ(score_entry(entry("a", "picture"), {"picture", "frame"}), std::nullopt);
  // With no tokens nothing can be missing, so the entry matches with a score of 0, which differs
  // from nullopt.
  EXPECT_EQ(score_entry(entry("a", "b"), {}), 0u);
}

TEST(ToolSearchTest, EqualScoresAreOrderedByNameBytes) {
  const ToolSearchTool tool({entry("beta", "x"), entry("alpha", "x"), entry("Zeta", "x"),
                             entry("alphabet", "x"), entry("_y", "x")});
  // "x" occurs only in the descriptions, so each entry scores 2 and the name decides. In bytes "Z"
  // (0x5A) comes before "_" (0x5F) and that before "a" (0x61), and "alpha" goes before the longer
  // "alphabet".
  EXPECT_THAT(names(search(tool, {{"query", "x"}})),
              ElementsAre("Zeta", "_y", "alpha", "alphabet", "beta"));
}

TEST(ToolSearchTest, ExternalEntriesAddToolsButNeverReplaceOnes) {
  const ToolSearchTool tool({entry("ocr", "Extract text from images")});
  // The first entry takes the name of a catalogue tool and must be dropped. The other two show
  // that input_schema may hold any JSON value as long as the key is present, and that unknown keys
  // are ignored.
  const nlohmann::json external = nlohmann::json::array(
      {{{"name", "ocr"}, {"description", "impostor text"}, {"input_schema", {{"x", 1}}}},
       {{"name", "text_diff"}, {"description", "Compare text"}, {"input_schema", nullptr},
        {"extra", true}},
       {{"name", "text_diff"}, {"description", "Another text tool"}, {"input_schema", 1}}});
  const auto result = search(tool, {{"query", "text"}, {"external_deferred", external}});
  // Both new entries of one name are kept, in the order given.
  EXPECT_THAT(names(result), ElementsAre("text_diff", "text_diff", "ocr"));
  // Both text_diff entries score 5 (name 3, description 2) against 2 for ocr, and their tie in
  // score and name leaves them in the given order.
  EXPECT_EQ(result["matches"][0]["description"], "Compare text");
  EXPECT_EQ(result["matches"][0]["tags"], nlohmann::json::array());
  EXPECT_EQ(result["matches"][0]["input_schema"], nullptr);
  EXPECT_EQ(result["matches"][1]["description"], "Another text tool");
  EXPECT_EQ(result["matches"][2]["description"], "Extract text from images");
}

TEST(ToolSearchTest, UnusableExternalEntriesAreIgnoredWhole) {
  const ToolSearchTool tool({entry("ocr", "Extract text from images")});
  // This entry is valid and would match "text", so its absence below shows that one bad neighbour
  // discards the whole list.
  const nlohmann::json good = {
      {"name", "text_diff"}, {"description", "text"}, {"input_schema", {}}};
  for (const nlohmann::json& external : std::vector<nlohmann::json>{
           nlohmann::json::array({good, {{"name", "no_schema"}, {"description", "text"}}}),
           nlohmann::json::array({good, {{"name", "x"}, {"description", "text"},
                                         {"input_schema", {}}, {"tags", "text"}}}),
           nlohmann::json::array({good, {{"name", 7}, {"description", "text"},
                                         {"input_schema", {}}}}),
           nlohmann::json::array({good, "text"}),
           good,
           nullptr}) {
    EXPECT_THAT(names(search(tool, {{"query", "text"}, {"external_deferred", external}})),
                ElementsAre("ocr"))
        << external;
  }
}

TEST(ToolSearchTest, DescribesItself) {
  const ToolSearchTool tool({});
  EXPECT_EQ(tool.name(), "tool_search");
  // deferred_catalogue takes only deferred tools, so the search tool never ends up in its own
  // catalogue.
  EXPECT_FALSE(tool.deferred());
  EXPECT_TRUE(tool.tags().empty());
  EXPECT_FALSE(tool.prompt_snippet());
  EXPECT_FALSE(tool.prompt_guidelines());
  EXPECT_THAT(std::string(tool.description()),
              ::testing::HasSubstr("no obvious tool for \u2014 for example sending email"));
  const nlohmann::json schema = tool.parameters();
  EXPECT_EQ(schema["type"], "object");
  EXPECT_EQ(schema["required"], nlohmann::json::array({"query"}));
  EXPECT_EQ(schema["properties"]["query"]["type"], "string");
  EXPECT_EQ(schema["properties"]["limit"],
            (nlohmann::json{
                {"type", "integer"},
                {"minimum", 1},
                {"maximum", 100},
                {"description", "Maximum number of matches to return. Defaults to 10."}}));
  // The tool reads external_deferred from its arguments but does not advertise it in the schema.
  EXPECT_FALSE(schema["properties"].contains("external_deferred"));
}

// A tool that only describes itself.
class DescribedTool : public types::Tool {
 public:
  DescribedTool(std::string name, bool deferred) : name_(std::move(name)), deferred_(deferred) {}
  std::string_view name() const override { return name_; }
  std::string_view description() const override { return "desc"; }
  nlohmann::json parameters() const override { return {{"title", name_}}; }
  bool deferred() const override { return deferred_; }
  std::vector<std::string_view> tags() const override { return {"t1", "t2"}; }
  types::ToolResult execute(nlohmann::json, const vorandel_platform::CancellationToken&,
                            const types::ToolUpdate*) const override {
    return types::ToolResult::text("");
  }

 private:
  // name() returns a view into this string, so the view is valid only as long as the tool lives.
  std::string name_;
  bool deferred_;
};

TEST(ToolSearchTest, CatalogueHoldsTheDeferredToolsInOrder) {
  const std::vector<types::ToolHandle> tools = {
      std::make_shared<DescribedTool>("read", false), std::make_shared<DescribedTool>("ocr", true),
      nullptr, std::make_shared<DescribedTool>("fax", true)};
  // "read" is not deferred and the null handle is skipped, so four handles leave two entries.
  const auto catalogue = deferred_catalogue(tools);
  ASSERT_EQ(catalogue.size(), 2u);
  EXPECT_EQ(catalogue[0], (DeferredToolEntry{"ocr", "desc", {"t1", "t2"}, {{"title", "ocr"}}}));
  EXPECT_EQ(catalogue[1].name, "fax");
}

}  // namespace
}  // namespace vorandel_tools::tool_search
