#include "vorandel_tools/web/web_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tool_test_support.h"
#include "vorandel_platform/testing/fake_http_server.h"
#include "vorandel_platform/testing/no_proxy.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_tools::web_search {
namespace {

using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;
using vorandel_tools::testing::text_of;
using vorandel_tools::testing::web_fixture;

ScriptedResponse page(std::string body, std::string type = "text/html; charset=utf-8") {
  return {.status = 200, .headers = {{"Content-Type", type}}, .chunks = {std::move(body)}};
}

std::string links(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    out += "<a class=\"result__a\" href=\"https://r" + std::to_string(i) + ".org/\">R" +
           std::to_string(i) + "</a>";
  }
  return out;
}

class WebSearchTest : public ::testing::Test {
 protected:
  std::string search(nlohmann::json arguments) {
    auto result = tool.execute(std::move(arguments), {}, nullptr);
    return (result.is_error ? "error " : "ok ") + text_of(result);
  }

  vorandel_platform::testing::NoProxy no_proxy_;
  FakeHttpServer server;
  WebSearchTool tool{SearchEndpoints{server.url("/html/"), server.url("/")}};
};

TEST_F(WebSearchTest, HtmlResultsReport) {
  server.respond("/html/", page(web_fixture("ddg_results.html")));
  EXPECT_EQ(
      search({{"query", "  rust lang&x  "}, {"max_results", 2}}),
      "ok Provider: duckduckgo\nSource: html\nQuery: rust lang&x\nResults: 2\n"
      "\n1. Rust (programming language) - Wikipedia\n"
      "   URL: https://en.wikipedia.org/wiki/Rust_(programming_language)\n"
      "   Snippet: Rust is a general-purpose programming language emphasizing performance, "
      "type safety & concurrency.\n"
      "\n2. Rust Programming Language\n   URL: https://www.rust-lang.org/\n"
      "   Snippet: A language empowering everyone to build reliable and efficient software.\n");
  ASSERT_EQ(server.request_count(), 1u);
  auto request = server.requests()[0];
  EXPECT_EQ(request.target, "/html/?q=rust+lang%26x");
  EXPECT_EQ(request.header("user-agent"), "vorandel-tools/web-search");
}

TEST_F(WebSearchTest, ResultWithoutSnippetHasNoSnippetLine) {
  server.respond("/html/", page(links(1)));
  EXPECT_EQ(search({{"query", "r"}}),
            "ok Provider: duckduckgo\nSource: html\nQuery: r\nResults: 1\n\n1. R1\n"
            "   URL: https://r1.org/\n");
}

TEST_F(WebSearchTest, PageIsDecodedByItsCharset) {
  server.respond("/html/", page("<a class=\"result__a\" href=\"https://c.fr/\">Caf\xE9</a>",
                                "text/html; charset=windows-1252"));
  EXPECT_NE(search({{"query", "cafe"}}).find("1. Caf\xC3\xA9\n"), std::string::npos);
}

TEST_F(WebSearchTest, FallsBackToInstantAnswers) {
  const std::string instant =
      R"({"Heading":"Paris","AbstractURL":"https://en.wikipedia.org/wiki/Paris",)"
      R"("AbstractText":"Capital of France.","RelatedTopics":[]})";
  server.respond("/", page(instant, "application/x-javascript"));

  server.respond("/html/", page(web_fixture("ddg_bot.html")));
  EXPECT_EQ(search({{"query", "paris"}}),
            "ok Provider: duckduckgo\nSource: instant_answer\nQuery: paris\nResults: 1\n"
            "\nNotes:\n- DDG HTML backend failed: DDG returned bot challenge page. Switched to "
            "Instant Answer backend.\n"
            "\n1. Paris\n   URL: https://en.wikipedia.org/wiki/Paris\n"
            "   Snippet: Capital of France.\n");
  EXPECT_EQ(server.requests().back().target, "/?q=paris&format=json&no_html=1&skip_disambig=1");

  server.respond("/html/", {.status = 503, .headers = {}, .chunks = {"busy"}});
  EXPECT_NE(search({{"query", "paris"}})
                .find("- DDG HTML backend failed: DDG HTML returned HTTP 503. Switched to "
                      "Instant Answer backend.\n"),
            std::string::npos);

  server.respond("/html/", page(web_fixture("ddg_empty.html")));
  server.respond("/", page("{}", "application/json"));
  EXPECT_EQ(search({{"query", "zzqqxx"}}),
            "ok Provider: duckduckgo\nSource: instant_answer\nQuery: zzqqxx\nResults: 0\n"
            "\nNotes:\n- DDG HTML backend returned no results; switched to Instant Answer "
            "backend.\n\nNo results found.\n");
}

TEST_F(WebSearchTest, Failures) {
  server.respond("/html/", {.status = 500, .headers = {}, .chunks = {}});
  server.respond("/", {.status = 502, .headers = {}, .chunks = {}});
  const std::vector<std::pair<nlohmann::json, std::string>> table = {
      {{{"query", "   "}}, "error WS_INVALID_PARAMS: Missing required parameter: query"},
      {{{"query", 7}}, "error WS_INVALID_PARAMS: Missing required parameter: query"},
      {nlohmann::json::object(), "error WS_INVALID_PARAMS: Missing required parameter: query"},
      {{{"query", "x"}},
       "error WS_SEARCH_FAILED: Search failed: DDG Instant Answer returned HTTP 502"},
  };
  for (const auto& [arguments, expected] : table) EXPECT_EQ(search(arguments), expected);

  server.respond("/", page(R"({"Results": {}})", "application/json"));
  EXPECT_TRUE(
      search({{"query", "x"}})
          .starts_with("error WS_SEARCH_FAILED: Search failed: error decoding response body: "));
}

TEST_F(WebSearchTest, ResultCountIsBounded) {
  server.respond("/html/", page(links(25)));
  auto count_of = [&](nlohmann::json max_results) {
    nlohmann::json arguments = {{"query", "r"}};
    if (!max_results.is_null()) arguments["max_results"] = max_results;
    std::string report = search(arguments);
    auto at = report.find("Results: ");
    return report.substr(at + 9, report.find('\n', at) - at - 9);
  };
  EXPECT_EQ(count_of(0), "1");
  EXPECT_EQ(count_of(50), "20");
  EXPECT_EQ(count_of(-3), "5");
  EXPECT_EQ(count_of(2.5), "5");
  EXPECT_EQ(count_of(nullptr), "5");
}

TEST_F(WebSearchTest, TimeOutIsBoundedAndNamed) {
  server.respond(
      "/html/",
      {.status = 200, .headers = {}, .chunks = {"late"}, .head_delay = std::chrono::seconds(30)});
  EXPECT_EQ(search({{"query", "slow"}, {"timeout_ms", 10}}),
            "error WS_TIMEOUT: Search timed out after 1000ms");
}

TEST(WebSearchReport, LongReportIsCutAtALineBreak) {
  // A report of 51201 bytes whose last line break before the cap lies past byte 40960.
  const std::string head = "Provider: duckduckgo\nSource: html\nQuery: q\nResults: 2\n";
  const std::string first = "\n1. T\n   URL: u\n   Snippet: " + std::string(45000, 'a') + "\n";
  const std::string second_head = "\n2. T2\n   URL: v";
  const std::size_t filler = 51201 - head.size() - first.size() - second_head.size() -
                             std::string("\n   Snippet: \n").size();
  SearchRun run;
  run.source = "html";
  run.results = {{"T", "u", std::string(45000, 'a')}, {"T2", "v", std::string(filler, 'b')}};
  const std::string kept = head + first + second_head;
  const std::string report = format_report("q", run);
  EXPECT_EQ(report.size(), kept.size() + 42);
  // Compared whole without printing 50 KB on failure.
  EXPECT_TRUE(report == kept + "\n\n[Truncated: showing 44KB of full output]")
      << report.substr(report.size() - 80);

  run.results[1].snippet.pop_back();  // 51200 bytes: whole, no notice
  EXPECT_EQ(format_report("q", run).find("Truncated"), std::string::npos);
}

}  // namespace
}  // namespace vorandel_tools::web_search
