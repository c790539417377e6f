#pragma once

// What one Gemini streamGenerateContent request is made of: the URL, the headers and the
// body translated from the conversation model. Pure functions; nothing here sends.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "provider/request_headers.h"
#include "vorandel_ai/stream.h"
#include "vorandel_platform/http_client.h"

namespace vorandel_ai::providers::google {

// Used when the configuration names no base URL.
inline constexpr std::string_view kDefaultBaseUrl = "https://generativelanguage.googleapis.com";

// "{base}/v1beta/models/{model}:streamGenerateContent?alt=sse", the base without trailing "/"
// and the model percent-encoded as one path segment. The API key is not part of it: the URL
// reaches error texts and logs, so the key travels in a header (see build_headers).
std::string endpoint_url(const std::optional<std::string>& base_url, std::string_view model);

// "content-type" and "x-goog-api-key"; configured extra headers are never sent to Gemini.
// A key that cannot be a header value is left out, so the server answers 401/403.
provider::HeaderList build_headers(const std::string& api_key);

// The request body; every object's keys are in ascending byte order.
nlohmann::json build_request_body(const types::StreamOptions& options);

}  // namespace vorandel_ai::providers::google
