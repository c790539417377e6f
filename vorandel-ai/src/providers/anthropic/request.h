#pragma once

// The Anthropic Messages request of one model call: URL, headers and body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "provider/request_headers.h"
#include "vorandel_ai/provider.h"
#include "vorandel_ai/stream.h"

namespace vorandel_ai::providers::anthropic {

inline constexpr std::string_view kDefaultEndpoint = "https://api.anthropic.com";
inline constexpr std::string_view kMessagesPath = "/v1/messages";
inline constexpr std::string_view kApiVersion = "2023-06-01";
inline constexpr std::uint32_t kDefaultMaxTokens = 8192;
// Room left for the answer itself when thinking is enabled.
inline constexpr std::uint32_t kThinkingHeadroom = 4096;

std::string request_url(const provider::ProviderConfig& config);

// "x-api-key" (left out when the key holds a control byte), "anthropic-version",
// "content-type", then the configuration's valid extra headers.
provider::HeaderList build_headers(const provider::ProviderConfig& config);

// The body, every object's keys in ascending order.
nlohmann::json build_request_body(const types::StreamOptions& options);

// A message in the form the API accepts: only the members it documents. Thinking
// blocks (the API refuses them without the signature the conversation does not keep)
// and text blocks of nothing but white space are left out; a message left with no
// block at all is nothing.
std::optional<nlohmann::json> wire_message(const types::Message& message);

}  // namespace vorandel_ai::providers::anthropic
