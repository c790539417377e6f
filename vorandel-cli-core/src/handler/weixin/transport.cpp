/*
 * Carries request records to the service over HTTP, or answers them from a script, and turns a
 * failed post into retry state. The HTTP path builds URL, headers and body, refuses bad header
 * values and a token bound for an unsuitable URL before it opens a connection, then reads the
 * whole body and checks the status before parsing. Both transports hand failures back as text in a
 * PostResult, which apply_transport_error can turn into the next runtime state and its event. The
 * scripted transport uses up its steps and keeps the requests it saw; the HTTP one holds only its
 * base URL.
 */
#include "handler/weixin/transport.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "handler/weixin/config.h"
#include "vorandel_platform/charset.h"
#include "vorandel_platform/http_client.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::weixin::transport {
namespace {

using nlohmann::json;
using types::RuntimeEventKind;
using types::RuntimeStatus;
using types::WeixinPollOnceResult;
using types::WeixinRuntimeEvent;
using types::WeixinRuntimeState;
using types::WeixinTransportRequest;
using vorandel_platform::Failure;
using vorandel_platform::HttpHeader;

constexpr uint32_t kFailuresBeforeBackoff = 2;
constexpr std::string_view kRetry = "retry";
constexpr std::string_view kBackoffRetry = "backoff_retry";

// What the service expects of every client.
constexpr std::string_view kChannelVersion = "2.2.0";
constexpr std::string_view kAppId = "bot";
constexpr std::string_view kClientVersion = "131584";  // 0x20200
// How many characters of an error page go into the error text.
constexpr std::size_t kErrorBodyChars = 200;

// "502 Bad Gateway": the code and its registered reason phrase; the code alone
// for a code without one.
std::string status_line(long status) {
  static constexpr auto kReasons = std::to_array<std::pair<long, std::string_view>>({
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"},
      {103, "Early Hints"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
      {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
      {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"},
      {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"},
      {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"},
      {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
      {413, "Payload Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
      {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
      {424, "Failed Dependency"}, {425, "Too Early"}, {426, "Upgrade Required"},
      {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"}, {508, "Loop Detected"}, {510, "Not Extended"},
      {511, "Network Authentication Required"},
  });
  // A linear scan will do, since this runs only after a post has already failed with a status
  // outside 200 to 299.
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return fmt::format("{} {}", status, reason);
  }
  return std::to_string(status);
}

// Takes an unsigned char because a plain char may be signed: the bytes of a non-ASCII character
// would then be negative and count as below 0x20. A tab is let through.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Control characters (a line break in a token above all) would end or split the
// header; such a request is refused before anything is sent.
std::optional<std::string> header_problem(const std::vector<HttpHeader>& headers) {
  // Only the values are checked, as the names are literals from headers_for. The error text names
  // the header but leaves its value out, so a refused token does not end up in a message.
  for (const HttpHeader& header : headers) {
    if (std::any_of(header.value.begin(), header.value.end(),
                    [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
      return fmt::format(kInvalidHeader, header.name, kControlCharacter);
    }
  }
  return std::nullopt;
}

// X-WECHAT-UIN gets a fresh UUID on each call, so two posts of the same request differ in that
// header.
std::vector<HttpHeader> headers_for(const WeixinTransportRequest& request) {
  std::vector<HttpHeader> headers = {
      {"Content-Type", "application/json"},
      {"AuthorizationType", "ilink_bot_token"},
      {"X-WECHAT-UIN", vorandel_platform::new_uuid_v4_simple()},
      {"iLink-App-Id", std::string(kAppId)},
      {"iLink-App-ClientVersion", std::string(kClientVersion)},
  };
  // An empty token means no Authorization header at all, which is why the post can skip its URL
  // check in that case.
  if (!request.token.empty()) headers.push_back({"Authorization", "Bearer " + request.token});
  return headers;
}

std::string body_for(const WeixinTransportRequest& request) {
  // Works on a copy, so the request record keeps the payload as it was built, without the added
  // "base_info".
  json body = request.payload;
  // Indexing an array or a string by key would throw, so a payload that is not an object goes out
  // unchanged. A "base_info" already in the object is overwritten.
  if (body.is_object()) body["base_info"] = json{{"channel_version", kChannelVersion}};
  // Compact output. The replace handler puts U+FFFD in place of invalid UTF-8, where the default
  // handler would throw in the middle of a post.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_digits(std::string_view text) {
  // all_of is true for an empty range, so emptiness has to be ruled out separately.
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return vorandel_platform::is_ascii_digit(c); });
}

// One to five digits; the empty port in "localhost:" is refused.
bool is_port(std::string_view text) { return text.size() <= 5 && is_digits(text); }

// Four decimal parts, the first 127. Any other spelling (octal, hexadecimal, fewer
// parts) is not taken for loopback.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  bool first_is_127 = false;
  while (true) {
    // On the last part dot is npos and substr takes all that is left. "127.0.0." leaves an empty
    // fourth part, which is_digits refuses.
    std::size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    // The limit of three digits also keeps value at 999 or less, so the sum below cannot overflow.
    if (part.size() > 3 || !is_digits(part)) return false;
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
    if (parts == 0) first_is_127 = part == "127";
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4 && first_is_127;
}

bool is_https(std::string_view url) {
  std::size_t separator = url.find("://");
  return separator != std::string_view::npos &&
         vorandel_platform::equals_ignore_ascii_case(url.substr(0, separator), "https");
}

}  // namespace

FailureStep record_failure(WeixinRuntimeState state) {
  state.status = RuntimeStatus::Reconnecting;
  // Stops at the maximum; wrapping round to 0 would make a long outage look like a first failure
  // and bring back the plain retry.
  if (state.consecutive_failures < std::numeric_limits<uint32_t>::max()) {
    ++state.consecutive_failures;
  }
  // Compared after the increment: a state that arrives with 1 failure becomes 2 and still gets
  // "retry", one that arrives with 2 becomes 3 and gets "backoff_retry".
  std::string_view action =
      state.consecutive_failures <= kFailuresBeforeBackoff ? kRetry : kBackoffRetry;
  return {std::move(state), action};
}

WeixinPollOnceResult apply_transport_error(const WeixinRuntimeState& state,
                                           std::string_view error) {
  FailureStep step = record_failure(state);
  // Filled from the updated state before that state is moved into the result, so the event and the
  // state agree. With 2 earlier failures and the error "x", the count is 3 and the action
  // "backoff_retry:x". The cursor is carried over unchanged.
  WeixinRuntimeEvent event{.kind = RuntimeEventKind::RetryScheduled,
                           .status = step.state.status,
                           .action = fmt::format("{}:{}", step.action, error),
                           .message = std::nullopt,
                           .cursor = step.state.cursor,
                           .timeout_ms = step.state.timeout_ms,
                           .consecutive_failures = step.state.consecutive_failures};
  return {std::move(step.state), {std::move(event)}};
}

PostResult SequenceTransport::post(const WeixinTransportRequest& request,
                                   const vorandel_platform::CancellationToken&) {
  // Recorded before the check for an empty script, so requests() also lists the posts that found
  // no step left.
  requests_.push_back(request);
  if (steps_.empty()) return Failure{std::string(kSequenceExhausted)};
  // The step must be moved out before pop_front destroys it.
  SequenceTransportStep step = std::move(steps_.front());
  steps_.pop_front();
  if (auto* error = std::get_if<SequenceError>(&step)) return Failure{std::move(error->text)};
  return std::get<SequenceResponse>(std::move(step)).value;
}

vorandel_platform::Result<SequenceTransport, std::string> parse_transport_sequence(
    const std::vector<json>& sequence) {
  std::deque<SequenceTransportStep> steps;
  // The first bad element ends the parse and no transport is made from the steps before it. The
  // index in the message counts from 0.
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const json& element = sequence[i];
    if (!element.is_object()) return Failure{fmt::format(kStepNotObject, i)};
    if (const json* response = vorandel_platform::find_member(element, "response")) {
      steps.emplace_back(SequenceResponse{*response});
    } else if (auto error = vorandel_platform::lenient_member<std::string>(element, "error")) {
      steps.emplace_back(SequenceError{std::move(*error)});
    } else {
      return Failure{fmt::format(kStepWithoutOutcome, i)};
    }
  }
  return SequenceTransport(std::move(steps));
}

std::chrono::milliseconds http_timeout(const WeixinTransportRequest& request) {
  using Rep = std::chrono::milliseconds::rep;
  // The largest time-out that still leaves room for the margin. Clamping to it keeps both the cast
  // from unsigned to signed and the addition below from overflowing.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<Rep>::max() -
                                               kLongPollMargin.count());
  uint64_t ms = request.timeout_ms == 0 ? types::kDefaultLongPollTimeoutMs : request.timeout_ms;
  std::chrono::milliseconds timeout(static_cast<Rep>(std::min(ms, limit)));
  // A timeout_ms of 30000 becomes 35000 on the long-poll endpoint and stays 30000 on others.
  if (request.endpoint == kLongPollEndpoint) timeout += kLongPollMargin;
  return timeout;
}

bool may_carry_token(std::string_view url) {
  // With https the host does not matter; all checks below concern plain http.
  if (is_https(url)) return true;
  std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return false;
  const std::string scheme = vorandel_platform::to_lower_ascii(url.substr(0, separator));
  if (scheme != "http") return false;
  std::string_view rest = url.substr(separator + 3);
  // The authority ends at the first slash, question mark or hash, or at the end of the URL.
  // Cutting there keeps a host name in the path or query from being taken for the real one.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User info and backslashes are read differently by different URL parsers; such a
  // URL is not trusted to stay on this machine.
  if (authority.find_first_of("@\\") != std::string_view::npos) return false;
  // An IPv6 address has colons of its own, so the bracketed form must be handled before the split
  // at a colon. In "[::1]:8080" close is 4, the address is "::1" and the rest ":8080". Only this
  // short spelling is accepted.
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !(after.front() == ':' && is_port(after.substr(1)))) return false;
    return authority.substr(1, close - 1) == "::1";
  }
  std::size_t colon = authority.find(':');
  // The split is at the first colon, so a second one lands in the port part and is_port refuses
  // it.
  if (colon != std::string_view::npos && !is_port(authority.substr(colon + 1))) return false;
  std::string_view host = authority.substr(0, colon);
  return vorandel_platform::to_lower_ascii(host) == "localhost" || is_loopback_ipv4(host);
}

PostResult HttpWeixinTransport::post(const WeixinTransportRequest& request,
                                     const vorandel_platform::CancellationToken& cancel) {
  // A view is trimmed, not the member, so that the URL gets exactly one slash between base and
  // endpoint.
  std::string_view base = base_url_;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  vorandel_platform::HttpRequest http{.method = "POST",
                                      .url = fmt::format("{}/{}", base, request.endpoint),
                                      .headers = headers_for(request),
                                      .body = body_for(request)};
  if (auto problem = header_problem(http.headers)) return Failure{std::move(*problem)};
  // Judged on the full URL that will be posted to, not on the base alone. This has to come before
  // open, since opening sends the token.
  if (!request.token.empty()) {
    if (!may_carry_token(http.url)) {
      return Failure{fmt::format(kPostFailed, request.endpoint, kTokenNeedsHttps)};
    }
    // Plain http is trusted only to a loopback host: a proxy would carry the token off
    // this machine in clear text, so the request goes straight to that host.
    http.direct = !is_https(http.url);
  }

  vorandel_platform::HttpClientOptions options;
  options.total_timeout = http_timeout(request);
  auto stream = vorandel_platform::HttpClient(options).open(http, cancel);
  if (!stream) return Failure{fmt::format(kPostFailed, request.endpoint, stream.error().message())};
  std::string bytes;
  while (true) {
    // Two layers: a failed result is a read error, while a good result with nothing in it marks
    // the end of the body.
    auto chunk = stream->next_chunk();
    if (!chunk) {
      return Failure{fmt::format(kReadBodyFailed, request.endpoint, chunk.error().message())};
    }
    if (!*chunk) break;
    bytes.append(**chunk);
  }

  const long status = stream->head().status;
  const std::string text = vorandel_platform::decode_http_body(
      bytes, stream->head().header("Content-Type").value_or(""));
  // Checked only after the body is read, because the error text quotes its beginning. A redirect
  // status that gets this far is a failure too. A 502 reads "iLink POST ilink/bot/sendmessage HTTP
  // 502 Bad Gateway: " and then the page's first 200 characters.
  if (status < 200 || status > 299) {
    return Failure{fmt::format(kHttpStatus, request.endpoint, status_line(status),
                               vorandel_platform::first_chars(text, kErrorBodyChars))};
  }
  auto parsed = vorandel_platform::parse_json_value(text);
  if (!parsed) {
    return Failure{fmt::format(kInvalidJson, request.endpoint, parsed.error().message())};
  }
  return std::move(*parsed);
}

}  // namespace vorandel_cli_core::handler::weixin::transport
