/*
 * Fetches a page by HTTP GET and returns its text behind a few lines about the response. execute
 * checks the arguments and fixes one deadline, then do_fetch loops over the redirect hops. Each
 * hop has its host validated, sends a request carrying the addresses that check returned, and
 * either yields the next URL or ends in a result. Failures travel as FetchError and become a tool
 * error in execute alone. The HTTP client must not follow redirects itself, or later hops would
 * miss the host check.
 */
#include "vorandel_tools/web/web_fetch.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "vorandel_platform/text.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/truncate.h"
#include "vorandel_tools/web/html_text.h"
#include "vorandel_tools/web/url.h"

namespace vorandel_tools::web_fetch {
namespace {

using Clock = std::chrono::steady_clock;
using util::truncate::format_size;
using vorandel_platform::HttpError;

// This default and the two below are repeated as text in parameters(), description() and
// prompt_guidelines(), which must change along with them.
constexpr std::uint64_t kDefaultTimeoutMs = 30000;
constexpr std::uint64_t kDefaultMaxDownload = 2097152;
constexpr std::uint64_t kDefaultMaxOutput = 51200;
// Floor for both byte limits: a caller asking for 10 bytes gets 1024.
constexpr std::uint64_t kMinLimit = 1024;
// Five redirects are followed and the sixth fails, so one fetch sends at most six requests.
constexpr std::uint32_t kMaxRedirects = 5;
// Longer waits than this are as good as none; keeps the deadline arithmetic finite.
constexpr std::uint64_t kLongestWaitMs = 100ull * 24 * 3600 * 1000;

constexpr std::string_view kUserAgent = "vorandel-tools/web-fetch";
constexpr std::string_view kAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr std::string_view kCancelled = "request cancelled";
constexpr std::string_view kEmptyContent = "(empty content)";

// A failure of the fetch. A time-out has no detail: its text names the caller's time limit.
struct FetchError {
  enum class Kind {
    InvalidUrl,
    TimedOut,
    Blocked,
    Network,
    Redirect,
    TooManyRedirects,
    Http,
    ContentTooLarge,
    UnsupportedType
  };
  Kind kind;
  std::string detail;

  // Maps each kind to the code shown to the caller. Without a default case a compiler can warn
  // when a new kind is missed; the return after the switch covers values outside the enumeration.
  std::string_view code() const {
    switch (kind) {
      case Kind::InvalidUrl:
        return kInvalidUrl;
      case Kind::TimedOut:
        return kTimeout;
      case Kind::Blocked:
        return kBlocked;
      case Kind::Network:
        return kNetworkError;
      case Kind::Redirect:
        return kRedirect;
      case Kind::TooManyRedirects:
        return kTooManyRedirects;
      case Kind::Http:
        return kHttpError;
      case Kind::ContentTooLarge:
        return kContentTooLarge;
      case Kind::UnsupportedType:
        return kUnsupportedType;
    }
    return kNetworkError;
  }
};
using Kind = FetchError::Kind;

using Fetched = vorandel_platform::Result<types::ToolResult, FetchError>;

vorandel_platform::Failure<FetchError> fail(Kind kind, std::string detail) {
  return vorandel_platform::Failure{FetchError{kind, std::move(detail)}};
}
vorandel_platform::Failure<FetchError> timed_out() { return fail(Kind::TimedOut, {}); }

bool is_fetched_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// Header values are used only when made of tab and visible ASCII.
bool is_visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// Reduces the header to its bare type: "Text/HTML; charset=utf-8" gives "text/html". The
// lower-casing matters because later comparisons are exact. A missing or unusable header counts as
// "application/octet-stream", which is_supported_text_type refuses.
std::string media_type_of(const vorandel_platform::HttpResponseHead& head) {
  std::string value = "application/octet-stream";
  if (auto header = head.header("content-type"); header && is_visible_ascii(*header)) {
    value = *header;
  }
  std::string_view type = value;
  type = type.substr(0, type.find(';'));
  return vorandel_platform::to_lower_ascii(vorandel_platform::trim(type));
}

// Accepts only a value made entirely of digits that fits 64 bits; otherwise there is no declared
// length, and the cap in read_body_with_limit still applies.
std::optional<std::uint64_t> declared_length(const vorandel_platform::HttpResponseHead& head) {
  auto header = head.header("content-length");
  if (!header || header->empty()) return std::nullopt;
  std::uint64_t length = 0;
  auto [end, error] = std::from_chars(header->data(), header->data() + header->size(), length);
  if (error != std::errc() || end != header->data() + header->size()) return std::nullopt;
  return length;
}

// Keeps a time-out apart from other network failures, because execute words it with the caller's
// limit.
FetchError request_failure(const vorandel_platform::HttpError& error) {
  if (error.kind == HttpError::Kind::TimedOut) return FetchError{Kind::TimedOut, {}};
  return FetchError{Kind::Network, fmt::format("Request failed: {}", error.message())};
}

// Both in bytes: `download` caps the raw body, `output` the text after conversion.
struct Limits {
  std::uint64_t download;
  std::uint64_t output;
};

// The capped body download; a body above the limit is a failure, never cut.
vorandel_platform::Result<std::string, FetchError> read_body_with_limit(
    vorandel_platform::HttpStream& stream, std::uint64_t limit) {
  std::string body;
  while (true) {
    auto chunk = stream.next_chunk();
    if (!chunk) {
      if (chunk.error().kind == HttpError::Kind::TimedOut) return timed_out();
      return fail(Kind::ContentTooLarge, fmt::format("Stream error: {}", chunk.error().message()));
    }
    // An empty optional marks the end of the body, unlike a failed result.
    if (!*chunk) return body;
    const std::uint64_t total = body.size() + (*chunk)->size();
    // Tested before appending, so the body held here never exceeds the limit; exactly the limit is
    // allowed. The size in the message is what had arrived so far, not the full length of the
    // page.
    if (total > limit) {
      return fail(Kind::ContentTooLarge, fmt::format("Downloaded content exceeds limit: {} > {}",
                                                     format_size(total), format_size(limit)));
    }
    body += **chunk;
  }
}

// Runs the whole fetch under one deadline, so redirects share the caller's time instead of each
// getting a fresh allowance. `current` is taken by value because each redirect replaces it.
Fetched do_fetch(const vorandel_platform::HttpClientOptions& base_options,
                 const AddressLookup& lookup, url::Url current, const Limits& limits,
                 Clock::time_point deadline, const vorandel_platform::CancellationToken& cancel) {
  std::uint32_t redirects = 0;
  while (true) {
    if (Clock::now() >= deadline) return timed_out();
    // Repeated for each hop, since a redirect can point to a different host than the one checked
    // before.
    auto pinned = validate_host(current, lookup, deadline, cancel);
    if (!pinned) {
      switch (pinned.error().kind) {
        case GuardError::Kind::TimedOut:
          return timed_out();
        case GuardError::Kind::Cancelled:
          return fail(Kind::Network, fmt::format("Request failed: {}", kCancelled));
        case GuardError::Kind::Refused:
          return fail(Kind::Blocked, pinned.error().message());
      }
    }
    vorandel_platform::HttpRequest request;
    request.url = current.serialize();
    request.headers = {{"User-Agent", std::string(kUserAgent)}, {"Accept", std::string(kAccept)}};
    // Passes on the addresses just validated, so that the connection is tied to them and not to a
    // second lookup of the name.
    for (const IpAddress& address : *pinned) request.connect_addresses.push_back(address.text());

    // Rounded up so that a remaining 0.4 ms counts as 1 ms, not 0. The test is needed again
    // because validating the host may have used up the time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return timed_out();
    // A copy per hop, as the remaining time differs and the shared options must stay unchanged.
    vorandel_platform::HttpClientOptions options = base_options;
    options.total_timeout = left;
    auto stream = vorandel_platform::HttpClient(options).open(request, cancel);
    if (!stream) return vorandel_platform::Failure{request_failure(stream.error())};

    // A reference into `stream`, which lives until the end of this round of the loop.
    const auto& head = stream->head();
    if (head.status >= 300 && head.status <= 399) {
      auto location = head.header("location");
      if (!location || !is_visible_ascii(*location)) {
        return fail(Kind::Redirect,
                    fmt::format("Redirect ({}) without Location header", head.status));
      }
      if (++redirects > kMaxRedirects) {
        return fail(Kind::TooManyRedirects, fmt::format("Too many redirects (>{})", kMaxRedirects));
      }
      // An absolute location parses alone; one without a scheme, such as "/login", fails here and
      // is then resolved against the current URL.
      auto next = url::parse_url(*location);
      if (!next) next = url::parse_url(*location, &current);
      if (!next) return fail(Kind::Redirect, fmt::format("Invalid redirect URL: {}", *location));
      // A hop may not leave http and https, whatever the server says.
      if (!is_fetched_scheme(next->scheme)) {
        return fail(Kind::InvalidUrl, fmt::format("Unsupported URL scheme: {}", next->scheme));
      }
      current = std::move(*next);
      continue;
    }

    const std::string media_type = media_type_of(head);
    // Refuses an oversized body before reading it. This comes ahead of the status test, so an
    // error page with a huge declared length is reported as too large, not as an HTTP error.
    if (auto length = declared_length(head); length && *length > limits.download) {
      return fail(Kind::ContentTooLarge,
                  fmt::format("Response too large by Content-Length: {} > {}", format_size(*length),
                              format_size(limits.download)));
    }
    if (head.status < 200 || head.status > 299) {
      return fail(Kind::Http, fmt::format("HTTP {} for {}", head.status, current.serialize()));
    }
    // Tested before the download, so no body is read for an unsupported type.
    if (!is_supported_text_type(media_type)) {
      return fail(Kind::UnsupportedType, fmt::format("Unsupported content-type: {}", media_type));
    }
    auto body = read_body_with_limit(*stream, limits.download);
    if (!body) return vorandel_platform::Failure{std::move(body).error()};

    // The body is read as UTF-8 whatever charset the header names, since media_type_of drops the
    // parameters.
    std::string text = vorandel_platform::utf8_lossy(*body);
    if (media_type == "text/html" || media_type == "application/xhtml+xml") {
      text = html_to_text(text);
    }
    // Checked after HTML conversion, so a page whose markup yields only white space also gets the
    // placeholder.
    if (vorandel_platform::trim(text).empty()) text = kEmptyContent;
    // The output limit applies to the page text alone; the lines put in front come on top.
    // "Downloaded" gives the raw body size, before conversion and truncation.
    text = truncate_text(text, limits.output);
    return types::ToolResult::text(
        fmt::format("URL: {}\nStatus: {}\nContent-Type: {}\nDownloaded: {}\n\n{}",
                    current.serialize(), head.status, media_type, format_size(body->size()), text));
  }
}

}  // namespace

// Gives all failures the same shape, with the code in front of the message.
types::ToolResult error_result(std::string_view code, std::string_view message) {
  return types::ToolResult::error(fmt::format("{}: {}", code, message));
}

// Expects a lower-case type without parameters, as media_type_of returns it. Any "text/" type
// passes; others must be listed by name.
bool is_supported_text_type(std::string_view media_type) {
  if (media_type.size() >= 5 && media_type.substr(0, 5) == "text/") return true;
  return media_type == "application/xml" || media_type == "application/json" ||
         media_type == "application/xhtml+xml" || media_type == "application/javascript" ||
         media_type == "application/x-javascript";
}

WebFetchTool::WebFetchTool(AddressLookup lookup) : lookup_(std::move(lookup)) {
  client_options_.follow_redirects = false;  // every hop passes the guard here
}

std::string_view WebFetchTool::name() const { return "web_fetch"; }

std::string_view WebFetchTool::description() const {
  return "Fetch a web page via HTTP GET and return its text content. HTML pages are "
         "automatically converted to plain text. Download limit: 2MB, output limit: 50KB.";
}

// Only "url" is required; execute fills in defaults for the rest.
nlohmann::json WebFetchTool::parameters() const {
  auto property = [](std::string_view type, std::string_view description) {
    return nlohmann::json{{"type", type}, {"description", description}};
  };
  return {
      {"type", "object"},
      {"required", {"url"}},
      {"properties",
       {
           {"url", property("string", "The HTTP or HTTPS URL to fetch")},
           {"timeout_ms", property("number", "Request timeout in milliseconds (default: 30000)")},
           {"max_download_bytes",
            property("number", "Maximum bytes to download (default: 2097152)")},
           {"max_output_bytes",
            property("number", "Maximum bytes of text returned (default: 51200)")},
       }},
  };
}

std::optional<std::string_view> WebFetchTool::prompt_snippet() const {
  return "Use web_fetch to retrieve content from URLs. Returns text content only (HTML is "
         "converted to plain text).";
}

std::optional<std::vector<std::string_view>> WebFetchTool::prompt_guidelines() const {
  return std::vector<std::string_view>{
      "Only use web_fetch for http:// and https:// URLs",
      "The tool converts HTML to plain text automatically",
      "Large pages will be truncated; consider fetching specific API endpoints when possible",
      "Timeout defaults to 30 seconds; increase for slow endpoints",
  };
}

// Arguments are checked in full before any network traffic. The URL is parsed without a base, so a
// relative one is reported as invalid.
types::ToolResult WebFetchTool::execute(nlohmann::json arguments,
                                        const vorandel_platform::CancellationToken& cancel,
                                        const types::ToolUpdate*) const {
  auto url_text = util::args::required_string(arguments, "url");
  if (!url_text) return error_result(kInvalidUrl, url_text.error());
  auto url = url::parse_url(*url_text);
  if (!url) return error_result(kInvalidUrl, fmt::format("Invalid URL: {}", *url_text));
  if (!is_fetched_scheme(url->scheme)) {
    return error_result(kInvalidUrl, fmt::format("Unsupported URL scheme: {}", url->scheme));
  }
  const std::uint64_t timeout_ms =
      util::args::optional_count(arguments, "timeout_ms").value_or(kDefaultTimeoutMs);
  const Limits limits{
      std::max(
          util::args::optional_count(arguments, "max_download_bytes").value_or(kDefaultMaxDownload),
          kMinLimit),
      std::max(
          util::args::optional_count(arguments, "max_output_bytes").value_or(kDefaultMaxOutput),
          kMinLimit),
  };
  // The wait is clamped before it is added to the clock, so a huge timeout_ms cannot overflow the
  // time point. A timeout of 0 ms puts the deadline at the present, and do_fetch gives up before
  // its first request.
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(std::min(timeout_ms, kLongestWaitMs));

  auto fetched = do_fetch(client_options_, lookup_, std::move(*url), limits, deadline, cancel);
  if (fetched) return std::move(*fetched);
  const FetchError& error = fetched.error();
  // Handled apart because a time-out carries no detail. The message quotes the value the caller
  // asked for, not the clamped one.
  if (error.kind == Kind::TimedOut) {
    return error_result(kTimeout, fmt::format("Request timed out after {}ms", timeout_ms));
  }
  return error_result(error.code(), error.detail);
}

}  // namespace vorandel_tools::web_fetch
