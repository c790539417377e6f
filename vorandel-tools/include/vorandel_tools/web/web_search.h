#pragma once

// The "web_search" tool: asks DuckDuckGo's HTML results page and, when that
// gives nothing usable, its Instant Answer API, and answers with a plain-text
// report of titles, URLs and snippets. Failures are error results
// "{code}: {message}" with codes beginning "WS_".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/http_client.h"
#include "vorandel_tools/types.h"
#include "vorandel_tools/web/ddg_parse.h"

namespace vorandel_tools::web_search {

inline constexpr std::string_view kInvalidParams = "WS_INVALID_PARAMS";
inline constexpr std::string_view kSearchFailed = "WS_SEARCH_FAILED";
inline constexpr std::string_view kTimeout = "WS_TIMEOUT";

// Where the two backends answer; the defaults are DuckDuckGo's own services.
struct SearchEndpoints {
  std::string html = "https://html.duckduckgo.com/html/";
  std::string instant_answer = "https://api.duckduckgo.com/";
};

// The outcome of a search that did not fail.
struct SearchRun {
  std::string source;  // "html" or "instant_answer"
  std::vector<SearchResult> results;
  std::vector<std::string> notes;
};

// The report for the model, cut to 51200 bytes (plus a notice) when longer.
std::string format_report(std::string_view query, const SearchRun& run);

class WebSearchTool : public types::Tool {
 public:
  explicit WebSearchTool(SearchEndpoints endpoints = {});

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  std::optional<std::string_view> prompt_snippet() const override;
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  SearchEndpoints endpoints_;
  vorandel_platform::HttpClientOptions client_options_;
};

}  // namespace vorandel_tools::web_search
