#pragma once

// What one chat-completions request is made of: the endpoint URL, the headers and the
// body translated from the conversation model. Pure functions; nothing here sends.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "provider/request_headers.h"
#include "vorandel_ai/provider.h"
#include "vorandel_ai/stream.h"
#include "vorandel_platform/http_client.h"

namespace vorandel_ai::providers::openai {

// Sent for every call that an assistant message made and no tool result answered.
inline constexpr std::string_view kMissingToolResultText =
    "Tool execution did not complete before the conversation ended.";

// The base URL of the service when the configuration names none. The compatible kinds have
// none: without a base their URL has no host and the HTTP client refuses it unsent.
std::string default_base_url(provider::ProviderKind kind);

// The base (configured, else the kind's default) without trailing "/", followed by
// "/chat/completions" when it already ends in "/v1", else by "/v1/chat/completions".
std::string endpoint_url(const provider::ProviderConfig& config);

// content-type, "authorization: Bearer {key}" and the configured extra headers, later names
// replacing earlier ones (case-insensitively). A pair that cannot be sent is left out.
provider::HeaderList build_headers(const provider::ProviderConfig& config);

// The request body; every object's keys are in ascending byte order.
nlohmann::json build_request_body(provider::ProviderKind kind, const types::StreamOptions& options);

// Appends one filler tool message per pending call id, in order, and empties the list.
void flush_missing_tool_results(std::vector<std::string>& pending, nlohmann::json& messages);

}  // namespace vorandel_ai::providers::openai
