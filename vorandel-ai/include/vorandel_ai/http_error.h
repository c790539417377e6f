#pragma once

// Turning a response with a failing HTTP status into an LlmError whose message
// carries the status, the server's retry hint and the body, so that the retry
// policy needs nothing but the error's text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorandel_ai/error.h"
#include "vorandel_platform/http_client.h"

namespace vorandel_ai::error {

// The server's retry hint in milliseconds: "retry-after-ms" when it is a plain
// number, else "retry-after" as seconds or as an HTTP-date still in the future.
std::optional<std::uint64_t> extract_retry_after_ms(
    const std::vector<vorandel_platform::HttpHeader>& headers);
// The same with the clock reading given.
std::optional<std::uint64_t> extract_retry_after_ms(
    const std::vector<vorandel_platform::HttpHeader>& headers,
    std::chrono::system_clock::time_point now);

// "HTTP {status}[ retry-after-ms={hint}]: {body text}" as Unauthorized (401, 403),
// RateLimited (429) or RequestFailed. `body` holds the raw bytes (empty when the
// body could not be read); they are decoded by the Content-Type charset or a
// byte-order mark, malformed sequences becoming U+FFFD.
LlmError map_http_error(const vorandel_platform::HttpResponseHead& head, std::string_view body);
// Reads the whole body of `response` first; a body that cannot be read counts as empty.
LlmError map_http_error(vorandel_platform::HttpStream response);

}  // namespace vorandel_ai::error
