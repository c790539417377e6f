#pragma once

// Reading DuckDuckGo's two answers into search results: the HTML results page,
// scanned with two patterns (no document tree), its redirect links unwrapped
// and duplicates dropped; and the Instant Answer JSON, whose abstract, results
// and related topics become results. Pure functions of their inputs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/json_reader.h"

namespace vorandel_tools::web_search {

// The site whose "/l/?uddg=..." links wrap the real result address.
inline constexpr std::string_view kDuckDuckGoOrigin = "https://duckduckgo.com";

struct SearchResult {
  std::string title;
  std::string url;
  std::string snippet;
  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

struct InstantItem {
  std::optional<std::string> first_url;  // "FirstURL"
  std::optional<std::string> text;       // "Text"
};

struct RelatedTopic {
  std::optional<std::string> first_url;            // "FirstURL"
  std::optional<std::string> text;                 // "Text"
  std::optional<std::vector<InstantItem>> topics;  // "Topics": a group of items
};

struct InstantAnswerPayload {
  std::optional<std::string> heading;        // "Heading"
  std::optional<std::string> abstract_url;   // "AbstractURL"
  std::optional<std::string> abstract_text;  // "AbstractText"
  std::vector<InstantItem> results;          // "Results"
  std::vector<RelatedTopic> related_topics;  // "RelatedTopics"
};

// Strict: a known key of the wrong type, or given twice, fails the whole payload.
vorandel_platform::ReadResult<InstantAnswerPayload> read_instant_answer_payload(
    vorandel_platform::JsonView value);

// Query encoding: letters, digits and "-._~" stay, a space becomes "+", every
// other byte "%XX".
std::string urlencoding_encode(std::string_view text);

// True for DuckDuckGo's page for suspected bots.
bool contains_bot_challenge(std::string_view page);

// Tags become spaces, then the fixed entity set is decoded; white space is left
// for normalize_line.
std::string clean_html_text(std::string_view fragment);

// At most `limit` results of a results page, in page order.
std::vector<SearchResult> parse_ddg_html_results(std::string_view page, std::size_t limit);

// At most `limit` results: the abstract, then "Results", then "RelatedTopics"
// (a topic group's items in its place), without repeated URLs.
std::vector<SearchResult> parse_instant_answer_results(const InstantAnswerPayload& payload,
                                                       std::size_t limit);

}  // namespace vorandel_tools::web_search
