/*
 * Turns an HTTP response into an LlmError: the status picks the kind, and the detail holds the
 * status, an optional retry hint in milliseconds and the body decoded to text. The overload taking
 * a stream first collects the body, then hands over to the one taking a head. The hint comes from
 * the headers and travels only inside the detail text.
 */
#include "vorandel_ai/http_error.h"

#include <limits>

#include <fmt/format.h>

#include "error/http_date.h"
#include "vorandel_platform/charset.h"
#include "vorandel_platform/text.h"

namespace vorandel_ai::error {
namespace {

using vorandel_platform::HttpHeader;

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// With duplicate headers the first one counts. The result points into headers, so it must not
// outlive them.
const std::string* first_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (vorandel_platform::equals_ignore_ascii_case(header.name, name)) return &header.value;
  }
  return nullptr;
}

// A header value counts as text only when every byte is a tab or visible ASCII.
bool is_visible_ascii(std::string_view value) {
  // The unsigned type puts bytes from 0x80 up above 126, so they are refused; spaces pass.
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

// An optional "+" and one or more digits, nothing else, no overflow.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  // A lone "+" leaves nothing and is refused below; a second sign fails the digit check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. At
    // 1844674407370955161 a further 5 gives exactly the maximum and passes; for a 6 the limit
    // drops by one and the text is refused.
    if (value > (kMaxU64 - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string_view trim_tabs_and_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::uint64_t> millis_until(std::string_view date,
                                          std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const std::optional<sys_seconds> when = parse_http_date(date, floor<seconds>(now));
  // Compares with the unrounded now: a date 10 s after the current whole second, read 250 ms into
  // it, gives 9750. A past date gives no hint, not zero.
  if (!when || *when < now) return std::nullopt;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(*when - now).count());
}

LlmError::Kind kind_for_status(long status) {
  if (status == 401 || status == 403) return LlmError::Kind::Unauthorized;
  if (status == 429) return LlmError::Kind::RateLimited;
  return LlmError::Kind::RequestFailed;
}

}  // namespace

std::optional<std::uint64_t> extract_retry_after_ms(const std::vector<HttpHeader>& headers,
                                                    std::chrono::system_clock::time_point now) {
  // The millisecond header takes precedence. It is not trimmed, and a value that does not parse
  // falls through to retry-after.
  if (const std::string* ms = first_header(headers, "retry-after-ms");
      ms && is_visible_ascii(*ms)) {
    if (std::optional<std::uint64_t> value = parse_u64(*ms)) return value;
  }
  const std::string* retry_after = first_header(headers, "retry-after");
  if (!retry_after || !is_visible_ascii(*retry_after)) return std::nullopt;
  const std::string_view value = trim_tabs_and_spaces(*retry_after);
  if (std::optional<std::uint64_t> seconds = parse_u64(value)) {
    // Saturates where the multiplication would wrap; "2" becomes 2000. Text that is no number is
    // tried as a date below.
    return *seconds > kMaxU64 / 1000 ? kMaxU64 : *seconds * 1000;
  }
  return millis_until(value, now);
}

std::optional<std::uint64_t> extract_retry_after_ms(const std::vector<HttpHeader>& headers) {
  return extract_retry_after_ms(headers, std::chrono::system_clock::now());
}

LlmError map_http_error(const vorandel_platform::HttpResponseHead& head, std::string_view body) {
  const std::string* content_type = first_header(head.headers, "content-type");
  const std::string text =
      vorandel_platform::decode_http_body(body, content_type ? *content_type : std::string_view());
  // Status 429 with "retry-after: 2" and body "slow" reads "HTTP 429 retry-after-ms=2000: slow".
  const std::optional<std::uint64_t> hint = extract_retry_after_ms(head.headers);
  std::string message = hint ? fmt::format("HTTP {} retry-after-ms={}: {}", head.status, *hint, text)
                             : fmt::format("HTTP {}: {}", head.status, text);
  return LlmError{kind_for_status(head.status), std::move(message)};
}

LlmError map_http_error(vorandel_platform::HttpStream response) {
  std::string body;
  while (true) {
    auto chunk = response.next_chunk();
    if (!chunk) {
      // A failed read drops the partial body, but the error still reports the status and the
      // headers' hint.
      body.clear();
      break;
    }
    if (!*chunk) break;
    body += **chunk;
  }
  return map_http_error(response.head(), body);
}

}  // namespace vorandel_ai::error
