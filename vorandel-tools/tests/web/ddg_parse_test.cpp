/*
 * Checks the search side of the web tools: encoding a query, recognising a bot challenge page, and
 * turning DuckDuckGo's HTML page or instant-answer JSON into a list of results. HTML cases come
 * from saved pages or from small pages built in the test, so no request is made. Instant answers
 * take two steps, first a strict read of the JSON into a payload and then the parse of that
 * payload into results. Both parsers take a limit on the number of results and keep the order of
 * the source.
 */
#include "vorandel_tools/web/ddg_parse.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tool_test_support.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_tools::web_search {
namespace {}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it must sit in the namespace of
// SearchResult and not in the unnamed one. Without it a failed comparison would print raw bytes
// instead of the fields.
void PrintTo(const SearchResult& r, std::ostream* os) {
  *os << "{" << r.title << " | " << r.url << " | " << r.snippet << "}";
}

namespace {

using vorandel_tools::testing::web_fixture;

TEST(DdgParse, QueryEncoding) {
  // This is form encoding: a space becomes "+", so a literal "+" has to become %2B to stay
  // distinct.
  EXPECT_EQ(urlencoding_encode("a b&c/d"), "a+b%26c%2Fd");
  EXPECT_EQ(urlencoding_encode("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(urlencoding_encode("-._~Az09+"), "-._~Az09%2B");
}

TEST(DdgParse, BotChallenge) {
  EXPECT_TRUE(contains_bot_challenge(web_fixture("ddg_bot.html")));
  // The marker alone is enough, even on a page that also holds real results.
  EXPECT_TRUE(contains_bot_challenge(web_fixture("ddg_results.html") + "anomaly.js"));
  EXPECT_FALSE(contains_bot_challenge(web_fixture("ddg_results.html")));
}

TEST(DdgParse, SavedResultsPage) {
  const std::vector<SearchResult> expected = {
      {"Rust (programming language) - Wikipedia",
       "https://en.wikipedia.org/wiki/Rust_(programming_language)",
       "Rust is a general-purpose programming language emphasizing performance, type safety & "
       "concurrency."},
      {"Rust Programming Language", "https://www.rust-lang.org/",
       "A language empowering everyone to build reliable and efficient software."},
      {"Example \xE2\x80\x94 spaced", "https://example.org/a b?q=1", ""},
      {"The Rust Programming Language Book", "https://doc.rust-lang.org/book/",
       "Learn Rust with the book ."},
  };
  const std::string page = web_fixture("ddg_results.html");
  EXPECT_EQ(parse_ddg_html_results(page, 10), expected);
  // A smaller limit must give the first entries of the same list, not a different choice.
  EXPECT_EQ(parse_ddg_html_results(page, 2),
            std::vector<SearchResult>(expected.begin(), expected.begin() + 2));
  EXPECT_TRUE(parse_ddg_html_results(web_fixture("ddg_empty.html"), 5).empty());
}

TEST(DdgParse, LinkRules) {
  auto link = [](std::string cls, std::string href, std::string title) {
    return "<a class=\"" + cls + "\" href=\"" + href + "\">" + title + "</a>";
  };
  // A first link with an empty title still claims its URL.
  std::string page =
      link("result__a", "https://a.org/", "<b> </b>") +
      link("result__a", "https://a.org/", "Second") + link("result__a", "//b.org/x", "B") +
      link("x result__a\xC3\xA9", "https://c.org/", "not the word") +
      link("result__a", "https://www.duckduckgo.com/l/?uddg=", "empty uddg") +
      link("result__a", "https://duckduckgo.com/y/?uddg=https%3A%2F%2Fz.org", "Kept");
  // Only two of the six links survive. The second a.org link falls to the URL already claimed,
  // "result__aé" is a different class word, and an empty uddg gives no target. "//b.org/x" gains
  // https:, and the /y/ link is kept as written because only a /l/ path is treated as a redirect.
  EXPECT_EQ(parse_ddg_html_results(page, 10),
            (std::vector<SearchResult>{
                {"B", "https://b.org/x", ""},
                {"Kept", "https://duckduckgo.com/y/?uddg=https%3A%2F%2Fz.org", ""}}));

  std::vector<std::string> links;
  std::string ten;
  for (int i = 0; i < 10; ++i)
    ten += link("result__a", "https://r" + std::to_string(i) + ".org/", "R");
  // Ten links against a limit of 3 must stop after r0, r1 and r2.
  auto three = parse_ddg_html_results(ten, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[2].url, "https://r2.org/");
}

TEST(DdgParse, LastSnippetWindowEndsOnACharacter) {
  // 2000 bytes after the link end inside a two-byte character; nothing breaks.
  std::string page = "<a class=\"result__a\" href=\"https://a.org/\">A</a>" +
                     std::string(1999, ' ') + "\xC3\xA9<div class=\"result__snippet\">late</div>";
  // The 1999 spaces and the first byte of é fill the 2000-byte window, so the snippet lies beyond
  // it and the result keeps an empty one.
  auto results = parse_ddg_html_results(page, 5);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].snippet, "");
}

// Reads JSON that a test expects to be valid. ASSERT macros need a function returning void, so
// this records the failure with EXPECT and returns an empty payload for the test to go on with.
InstantAnswerPayload payload(const std::string& json) {
  auto read = vorandel_platform::read_json_text(json, read_instant_answer_payload);
  EXPECT_TRUE(read) << read.error().message();
  return read ? *read : InstantAnswerPayload{};
}

TEST(DdgParse, InstantAnswers) {
  auto full = payload(R"({
    "Heading": " Paris ", "AbstractURL": "https://en.wikipedia.org/wiki/Paris",
    "AbstractText": "Paris is the <b>capital</b> of France.", "Image": "",
    "Results": [{"FirstURL": "https://en.wikipedia.org/wiki/Paris", "Text": "duplicate"},
                {"FirstURL": "https://paris.fr", "Text": "Paris - Capital of France"}],
    "RelatedTopics": [
      {"Name": "Group", "FirstURL": "https://group.org", "Text": "Group - never listed",
       "Topics": [{"FirstURL": "https://n1.org", "Text": "Nested one"},
                  {"FirstURL": "https://n2.org", "Text": " - only a tail"}]},
      {"FirstURL": "https://t.org", "Text": "Topic - text"},
      {"FirstURL": "https://no-text.org", "Text": null},
      {"Topics": []}]})");
  // The abstract comes first, its heading trimmed and its tags removed. The entry repeating its
  // URL is dropped. A title is the text before " - ", or the whole trimmed text if nothing stands
  // before it, as in "- only a tail". A group contributes its nested topics but not itself, and a
  // topic with null text is skipped.
  EXPECT_EQ(parse_instant_answer_results(full, 20),
            (std::vector<SearchResult>{
                {"Paris", "https://en.wikipedia.org/wiki/Paris", "Paris is the capital of France."},
                {"Paris", "https://paris.fr", "Paris - Capital of France"},
                {"Nested one", "https://n1.org", "Nested one"},
                {"- only a tail", "https://n2.org", "- only a tail"},
                {"Topic", "https://t.org", "Topic - text"}}));
  EXPECT_EQ(parse_instant_answer_results(full, 2).size(), 2u);

  // A missing heading falls back to a stock title, whereas the heading given as "" in the next
  // case stays empty.
  auto abstract_only = payload(R"({"AbstractURL": "https://a.org", "AbstractText": "A."})");
  EXPECT_EQ(parse_instant_answer_results(abstract_only, 5),
            (std::vector<SearchResult>{{"DuckDuckGo Instant Answer", "https://a.org", "A."}}));
  auto empty_heading =
      payload(R"({"Heading": "", "AbstractURL": "https://a.org", "AbstractText": "A."})");
  EXPECT_EQ(parse_instant_answer_results(empty_heading, 5).at(0).title, "");
  EXPECT_TRUE(parse_instant_answer_results(payload(R"({"Heading": null})"), 5).empty());
}

TEST(DdgParse, InstantAnswerPayloadIsReadStrictly) {
  // Each text must fail to read: wrong types, a repeated key, a top-level array and plain
  // non-JSON. A null list is refused too, although a null heading is accepted above.
  for (const char* json :
       {R"({"Results": {}})", R"({"Heading": "a", "Heading": "b"})", R"({"Results": null})",
        R"({"RelatedTopics": [{"Topics": "x"}]})", R"([1])", "not json"}) {
    EXPECT_FALSE(vorandel_platform::read_json_text(json, read_instant_answer_payload)) << json;
  }
}

}  // namespace
}  // namespace vorandel_tools::web_search
