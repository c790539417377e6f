/*
 * Turns DuckDuckGo responses into SearchResult lists by two routes: regex matching over the HTML
 * results page, and reading the instant-answer JSON into a payload that a second step flattens.
 * Both routes drop repeated URLs through a set and keep to the caller's limit. Titles and snippets
 * taken from markup pass through cleaned(), which strips tags, decodes entities and collapses
 * white space. The query encoder and the bot-challenge test work on their own and share no state
 * with the parsers.
 */
#include "vorandel_tools/web/ddg_parse.h"

#include <set>

#include "vorandel_platform/regex.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/web/html_text.h"
#include "vorandel_tools/web/url.h"

namespace vorandel_tools::web_search {
namespace {

using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;
using vorandel_platform::Regex;
using web_fetch::decode_html_entities;
using web_fetch::normalize_line;

// Bytes searched for a snippet after the final link, which has no following link to bound its
// window.
constexpr std::size_t kLastSnippetWindow = 2000;

Regex compile(std::string_view pattern) {
  auto regex = Regex::compile(pattern, {.unicode_perl_classes = true});
  // Dereferenced without a check, so a pattern passed here must compile.
  return std::move(*regex);
}

// The class must hold the word as a whole word (Unicode word characters), before
// the href attribute. The engine has no Unicode \b, so the boundaries are spelt
// out: the word stands at the start of the value or after a non-word character,
// and at its end or before one.
const Regex& link_pattern() {
  // Group 1 is the raw href and group 2 the link's inner HTML; parse_ddg_html_results depends on
  // this numbering.
  static const Regex regex = compile(
      R"re((?is)<a[^>]*class="(?:[^"]*[^\w"])?result__a(?:[^\w"][^"]*)?"[^>]*href="([^"]+)"[^>]*>(.*?)</a>)re");
  return regex;
}

const Regex& snippet_pattern() {
  static const Regex regex = compile(
      R"re((?is)<(?:a|div)[^>]*class="(?:[^"]*[^\w"])?result__snippet(?:[^\w"][^"]*)?"[^>]*>(.*?)</(?:a|div)>)re");
  return regex;
}

const Regex& tag_pattern() {
  static const Regex regex = compile("<[^>]+>");
  return regex;
}

// Tags turn into spaces first, so normalize_line has to run last to collapse them: "<b>a</b> b"
// comes out as "a b".
std::string cleaned(std::string_view html) { return normalize_line(clean_html_text(html)); }

bool is_duckduckgo_host(std::string_view host) {
  std::string lowered = vorandel_platform::to_lower(host);
  return lowered == "duckduckgo.com" || lowered == "www.duckduckgo.com";
}

// The address a result link leads to, or nothing when the link is unusable.
std::optional<std::string> result_url(std::string_view href_html) {
  // Entities are decoded before the URL is parsed, since an HTML attribute writes the "&" between
  // query pairs as "&amp;".
  std::string href(vorandel_platform::trim(decode_html_entities(href_html)));
  if (href.empty()) return std::nullopt;
  // This test must come before the single-slash one, because a protocol-relative link also starts
  // with "/".
  if (href.starts_with("//")) {
    href = "https:" + href;
  } else if (href.starts_with("/")) {
    href = std::string(kDuckDuckGoOrigin) + href;
  }
  auto url = url::parse_url(href);
  if (!url) return std::nullopt;
  // A redirect link on DuckDuckGo's own host holds its target in uddg, and that value is returned
  // instead of the link. A redirect without uddg falls through and yields its own address.
  if (url->hierarchical && is_duckduckgo_host(url->host) && url->path.starts_with("/l/")) {
    for (auto& [name, value] : url::parse_form_pairs(url->query.value_or(""))) {
      if (name == "uddg") return std::move(value);
    }
  }
  return url->serialize();
}

void push_instant_item(const std::optional<std::string>& url_text,
                       const std::optional<std::string>& text, std::vector<SearchResult>& results,
                       std::set<std::string>& seen, std::size_t limit) {
  if (!url_text || results.size() >= limit) return;
  std::string url(vorandel_platform::trim(*url_text));
  if (url.empty() || !text) return;
  std::string snippet = cleaned(*text);
  if (snippet.empty()) return;
  // The URL is recorded only once the snippet is known to be non-empty, so an unusable entry does
  // not block a later usable one with the same address.
  if (!seen.insert(url).second) return;
  // The title is the snippet up to the first " - ": "Rust - a language" gives "Rust". Without a
  // separator, find returns npos and the whole snippet serves as the title.
  std::string title(
      vorandel_platform::trim(std::string_view(snippet).substr(0, snippet.find(" - "))));
  if (title.empty()) title = "DuckDuckGo result";
  results.push_back({std::move(title), std::move(url), std::move(snippet)});
}

ReadResult<InstantItem> read_item(JsonView value) {
  using namespace vorandel_platform;
  InstantItem item;
  ReadStatus status = read_struct(value, "InstantItem",
                                  {
                                      optional_field("FirstURL", item.first_url),
                                      optional_field("Text", item.text),
                                  });
  return finish(std::move(status), std::move(item));
}

ReadResult<RelatedTopic> read_topic(JsonView value) {
  using namespace vorandel_platform;
  RelatedTopic topic;
  ReadStatus status = read_struct(value, "RelatedTopic",
                                  {
                                      optional_field("FirstURL", topic.first_url),
                                      optional_field("Text", topic.text),
                                      optional_field("Topics", topic.topics, list_of(read_item)),
                                  });
  return finish(std::move(status), std::move(topic));
}

}  // namespace

vorandel_platform::ReadResult<InstantAnswerPayload> read_instant_answer_payload(JsonView value) {
  using namespace vorandel_platform;
  InstantAnswerPayload payload;
  ReadStatus status =
      read_struct(value, "InstantAnswerPayload",
                  {
                      optional_field("Heading", payload.heading),
                      optional_field("AbstractURL", payload.abstract_url),
                      optional_field("AbstractText", payload.abstract_text),
                      defaulted_field("Results", payload.results, list_of(read_item)),
                      defaulted_field("RelatedTopics", payload.related_topics, list_of(read_topic)),
                  });
  return finish(std::move(status), std::move(payload));
}

std::string urlencoding_encode(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Encodes in form style, byte by byte: "a b&c" gives "a+b%26c", and a multi-byte UTF-8
    // character yields one escape for each of its bytes.
    if (vorandel_platform::is_url_unreserved(ch)) {
      out += ch;
    } else if (ch == ' ') {
      out += '+';
    } else {
      vorandel_platform::append_percent_encoded(out, static_cast<unsigned char>(ch));
    }
  }
  return out;
}

bool contains_bot_challenge(std::string_view page) {
  for (std::string_view marker :
       {"anomaly-modal", "anomaly.js", "Unfortunately, bots use DuckDuckGo too"}) {
    if (page.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

std::string clean_html_text(std::string_view fragment) {
  // Tags are stripped before entities are decoded, so an escaped "&lt;b&gt;" survives as the
  // visible text "<b>".
  return decode_html_entities(tag_pattern().replace_all_literal(fragment, " "));
}

std::vector<SearchResult> parse_ddg_html_results(std::string_view page, std::size_t limit) {
  std::vector<SearchResult> results;
  std::set<std::string> seen;
  const auto links = link_pattern().find_all(page);
  // The limit counts accepted results, so skipped links do not use it up.
  for (std::size_t i = 0; i < links.size() && results.size() < limit; ++i) {
    const auto& link = links[i];
    // Both groups are mandatory in the pattern, so a match has them set and they can be
    // dereferenced.
    auto url = result_url(*link.groups[1]);
    if (!url || url->empty()) continue;
    if (!seen.insert(*url).second) continue;
    std::string title = cleaned(*link.groups[2]);
    if (title.empty()) continue;

    // A result's snippet lies between its link and the next one.
    std::size_t window_end = i + 1 < links.size()
                                 ? links[i + 1].start
                                 : vorandel_platform::floor_char_boundary(
                                       page, std::min(page.size(), link.end + kLastSnippetWindow));
    // Bounding the window keeps a result that has no snippet from taking the one that belongs to
    // the next link.
    std::string_view window = page.substr(link.end, window_end - link.end);
    std::string snippet;
    if (auto found = snippet_pattern().find(window)) snippet = cleaned(*found->groups[1]);
    results.push_back({std::move(title), std::move(*url), std::move(snippet)});
  }
  return results;
}

std::vector<SearchResult> parse_instant_answer_results(const InstantAnswerPayload& payload,
                                                       std::size_t limit) {
  std::vector<SearchResult> results;
  std::set<std::string> seen;
  if (payload.abstract_url && payload.abstract_text) {
    std::string url(vorandel_platform::trim(*payload.abstract_url));
    std::string_view text = vorandel_platform::trim(*payload.abstract_text);
    if (!url.empty() && !text.empty()) {
      // Copied into the set before url is moved into the result below, so later items with this
      // address are dropped.
      seen.insert(url);
      std::string title = payload.heading ? std::string(vorandel_platform::trim(*payload.heading))
                                          : std::string("DuckDuckGo Instant Answer");
      results.push_back({std::move(title), std::move(url), cleaned(text)});
    }
  }
  for (const auto& item : payload.results) {
    if (results.size() >= limit) break;
    push_instant_item(item.first_url, item.text, results, seen, limit);
  }
  for (const auto& topic : payload.related_topics) {
    if (results.size() >= limit) break;
    // A topic with a nested list is treated as a group: its items are added and its own URL and
    // text are not used.
    if (topic.topics) {
      for (const auto& item : *topic.topics) {
        if (results.size() >= limit) break;
        push_instant_item(item.first_url, item.text, results, seen, limit);
      }
    } else {
      push_instant_item(topic.first_url, topic.text, results, seen, limit);
    }
  }
  // The abstract is added without a limit check, so this cut matters when limit is 0; the loops
  // above stop by themselves.
  if (results.size() > limit) results.resize(limit);
  return results;
}

}  // namespace vorandel_tools::web_search
