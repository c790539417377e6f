/*
 * Answers a web query through DuckDuckGo and renders the hits as plain text. execute checks the
 * arguments, fixes one deadline and calls search_duckduckgo, which asks the HTML page first and
 * turns to the Instant Answer endpoint when that page fails or yields nothing. Both requests go
 * through Search::get, so they draw on the same time budget and the same cancellation token. A
 * timeout ends the run at once, while other HTML failures become notes that format_report prints
 * ahead of the results.
 */
#include "vorandel_tools/web/web_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "vorandel_platform/charset.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/truncate.h"

namespace vorandel_tools::web_search {
namespace {

using Clock = std::chrono::steady_clock;
using vorandel_platform::Failure;
using vorandel_platform::HttpError;

constexpr std::uint64_t kDefaultMaxResults = 5;
constexpr std::uint64_t kMostResults = 20;
constexpr std::uint64_t kDefaultTimeoutMs = 12000;
constexpr std::uint64_t kShortestTimeoutMs = 1000;
constexpr std::uint64_t kLongestTimeoutMs = 120000;
// Both sizes are in bytes. A report of more than 51200 is cut, and the cut moves back to a line
// break only if one lies past 40960, so looking for a tidy end gives up less than 10240 bytes.
constexpr std::size_t kReportCap = 51200;
constexpr std::size_t kReportCapLineBreak = 40960;

constexpr std::string_view kUserAgent = "vorandel-tools/web-search";
constexpr std::string_view kBotChallenge = "DDG returned bot challenge page";

// TimedOut is kept apart from Failed because it stops the fallback and gets its own error code in
// execute.
struct BackendError {
  enum class Kind { Failed, TimedOut };
  Kind kind = Kind::Failed;
  std::string detail;

  std::string message() const { return detail; }
};

using Backend = vorandel_platform::Result<std::vector<SearchResult>, BackendError>;

Failure<BackendError> failed(std::string text) {
  return Failure{BackendError{BackendError::Kind::Failed, std::move(text)}};
}

// What the search shares between its two requests: the client settings, one
// deadline for both, the caller's token.
struct Search {
  // Held by reference: the options and the token must outlive the Search, which lives only for the
  // length of one execute call.
  const vorandel_platform::HttpClientOptions& options;
  Clock::time_point deadline;
  const vorandel_platform::CancellationToken& cancel;

  vorandel_platform::Result<vorandel_platform::HttpResponse, BackendError> get(
      const std::string& url) const {
    // Rounding up keeps a last fraction usable: 0.4 ms left becomes 1 ms, whereas rounding toward
    // zero would give 0 and count as expired. A count of 0 or less therefore means that the
    // deadline has been reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Failure{BackendError{BackendError::Kind::TimedOut, {}}};
    // The shared options stay as they are; this copy gets the remaining time as its total limit,
    // so the second request cannot start the budget afresh.
    vorandel_platform::HttpClientOptions bounded = options;
    bounded.total_timeout = left;
    vorandel_platform::HttpRequest request;
    request.url = url;
    request.headers = {{"User-Agent", std::string(kUserAgent)}};
    auto response = vorandel_platform::HttpClient(bounded).fetch(request, cancel);
    if (!response) {
      return Failure{BackendError{response.error().kind == HttpError::Kind::TimedOut
                                      ? BackendError::Kind::TimedOut
                                      : BackendError::Kind::Failed,
                                  response.error().message()}};
    }
    return std::move(*response);
  }
};

Backend search_ddg_html(const Search& search, const std::string& endpoint, const std::string& query,
                        std::size_t limit) {
  auto response = search.get(endpoint + "?q=" + urlencoding_encode(query));
  if (!response) return Failure{std::move(response).error()};
  if (response->head.status < 200 || response->head.status > 299) {
    return failed(fmt::format("DDG HTML returned HTTP {}", response->head.status));
  }
  const std::string page = vorandel_platform::decode_http_body(
      response->body, response->head.header("content-type").value_or(""));
  // Checked before parsing, so that a challenge page sent with a 2xx status is noted as a failure
  // and not mistaken for a search without hits.
  if (contains_bot_challenge(page)) return failed(std::string(kBotChallenge));
  return parse_ddg_html_results(page, limit);
}

Backend search_ddg_instant(const Search& search, const std::string& endpoint,
                           const std::string& query, std::size_t limit) {
  auto response = search.get(endpoint + "?q=" + urlencoding_encode(query) +
                             "&format=json&no_html=1&skip_disambig=1");
  if (!response) return Failure{std::move(response).error()};
  if (response->head.status < 200 || response->head.status > 299) {
    return failed(fmt::format("DDG Instant Answer returned HTTP {}", response->head.status));
  }
  auto payload = vorandel_platform::read_json_text(response->body, read_instant_answer_payload);
  if (!payload) {
    return failed(fmt::format("error decoding response body: {}", payload.error().message()));
  }
  return parse_instant_answer_results(*payload, limit);
}

// With 12000 ms in all, an HTML failure after 9000 ms leaves the Instant Answer request about 3000
// ms. The source tells which backend gave the results, and the notes tell why the first one was
// passed over.
vorandel_platform::Result<SearchRun, BackendError> search_duckduckgo(
    const Search& search, const SearchEndpoints& endpoints, const std::string& query,
    std::size_t limit) {
  SearchRun run;
  auto html = search_ddg_html(search, endpoints.html, query, limit);
  if (html && !html->empty()) {
    run.source = "html";
    run.results = std::move(*html);
    return run;
  }
  if (!html) {
    // A second request would share the spent deadline, so a timeout goes to the caller without
    // trying the other backend.
    if (html.error().kind == BackendError::Kind::TimedOut) return Failure{std::move(html).error()};
    run.notes.push_back(
        fmt::format("DDG HTML backend failed: {}. Switched to Instant Answer backend.",
                    html.error().message()));
  } else {
    run.notes.push_back(
        "DDG HTML backend returned no results; switched to Instant Answer backend.");
  }
  auto instant = search_ddg_instant(search, endpoints.instant_answer, query, limit);
  // The note about the HTML backend is dropped here with run; the caller sees only the second
  // error.
  if (!instant) return Failure{std::move(instant).error()};
  run.source = "instant_answer";
  run.results = std::move(*instant);
  return run;
}

types::ToolResult error_result(std::string_view code, std::string_view message) {
  return types::ToolResult::error(fmt::format("{}: {}", code, message));
}

}  // namespace

std::string format_report(std::string_view query, const SearchRun& run) {
  std::string report = fmt::format("Provider: duckduckgo\nSource: {}\nQuery: {}\nResults: {}\n",
                                   run.source, query, run.results.size());
  if (!run.notes.empty()) {
    report += "\nNotes:\n";
    for (const auto& note : run.notes) report += "- " + note + "\n";
  }
  if (run.results.empty()) report += "\nNo results found.\n";
  for (std::size_t i = 0; i < run.results.size(); ++i) {
    const SearchResult& result = run.results[i];
    report += fmt::format("\n{}. {}\n   URL: {}\n", i + 1, result.title, result.url);
    if (!result.snippet.empty()) report += "   Snippet: " + result.snippet + "\n";
  }
  if (report.size() <= kReportCap) return report;

  std::string_view kept(report.data(), vorandel_platform::floor_char_boundary(report, kReportCap));
  // With the last line break at 51000 the text ends there; with it at 30000 the cut stays near
  // 51200, even in the middle of a line.
  if (auto newline = kept.rfind('\n');
      newline != std::string_view::npos && newline > kReportCapLineBreak) {
    kept = kept.substr(0, newline);
  }
  // The notice is added after the cut, so the returned text can be somewhat longer than the cap.
  return fmt::format("{}\n\n[Truncated: showing {} of full output]", kept,
                     util::truncate::format_size(kept.size()));
}

WebSearchTool::WebSearchTool(SearchEndpoints endpoints) : endpoints_(std::move(endpoints)) {
  client_options_.follow_redirects = true;
}

std::string_view WebSearchTool::name() const { return "web_search"; }

std::string_view WebSearchTool::description() const {
  return "Search the web via DuckDuckGo and return ranked results (title, URL, snippet). Use this "
         "tool for discovery, then use web_fetch to read specific pages in detail. Default: 5 "
         "results, max: 20.";
}

// The defaults and the upper limit are written out in these texts and in description, so they must
// be changed together with the constants that execute uses.
nlohmann::json WebSearchTool::parameters() const {
  auto property = [](std::string_view type, std::string_view description) {
    return nlohmann::json{{"type", type}, {"description", description}};
  };
  return {
      {"type", "object"},
      {"required", {"query"}},
      {"properties",
       {
           {"query", property("string", "Search query text")},
           {"max_results",
            property("number", "Maximum number of results to return (default: 5, max: 20)")},
           {"timeout_ms", property("number", "Request timeout in milliseconds (default: 12000)")},
       }},
  };
}

std::optional<std::string_view> WebSearchTool::prompt_snippet() const {
  return "Use web_search to find relevant web pages, then use web_fetch to read specific pages in "
         "detail.";
}

std::optional<std::vector<std::string_view>> WebSearchTool::prompt_guidelines() const {
  return std::vector<std::string_view>{
      "web_search returns a list of titles, URLs, and snippets \u2014 use it for discovery",
      "To read the full content of a search result, call web_fetch with the URL",
      "Keep queries concise and specific for better results",
      "Search provider is DuckDuckGo; results may vary from other search engines",
  };
}

types::ToolResult WebSearchTool::execute(nlohmann::json arguments,
                                         const vorandel_platform::CancellationToken& cancel,
                                         const types::ToolUpdate*) const {
  // A query of spaces alone is trimmed to nothing and refused like a missing one.
  const std::string query(
      vorandel_platform::trim(util::args::optional_string(arguments, "query").value_or("")));
  if (query.empty()) return error_result(kInvalidParams, "Missing required parameter: query");
  // Out-of-range numbers are pulled to the nearest limit, not refused: 0 becomes 1 and 50 becomes
  // 20.
  const std::size_t limit = std::clamp<std::uint64_t>(
      util::args::optional_count(arguments, "max_results").value_or(kDefaultMaxResults), 1,
      kMostResults);
  // A wish for 500 ms becomes 1000, and that is also the number named in the timeout message.
  const std::uint64_t timeout_ms =
      std::clamp(util::args::optional_count(arguments, "timeout_ms").value_or(kDefaultTimeoutMs),
                 kShortestTimeoutMs, kLongestTimeoutMs);

  const Search search{client_options_, Clock::now() + std::chrono::milliseconds(timeout_ms),
                      cancel};
  auto run = search_duckduckgo(search, endpoints_, query, limit);
  if (!run) {
    if (run.error().kind == BackendError::Kind::TimedOut) {
      return error_result(kTimeout, fmt::format("Search timed out after {}ms", timeout_ms));
    }
    return error_result(kSearchFailed, fmt::format("Search failed: {}", run.error().message()));
  }
  return types::ToolResult::text(format_report(query, *run));
}

}  // namespace vorandel_tools::web_search
