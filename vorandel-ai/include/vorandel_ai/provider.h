#pragma once

// The seam between the runtime and the model APIs.
//
//   auto provider = create_provider({.api_key = key, .provider_type = ProviderKind::Anthropic});
//   EventStream events = provider->stream(std::move(options));   // see stream.h
//   auto message = provider->complete(std::move(options));       // or drain it at once
//   if (!message) show(message.error().message());
//
// Providers keep no state between calls; one object may run any number of streams at
// once, from any threads. A stream runs on the thread that pulls it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_ai/error.h"
#include "vorandel_ai/stream.h"
#include "vorandel_ai/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_ai::provider {

enum class ProviderKind : std::uint8_t {
  Anthropic = 0,
  OpenAI = 1,
  Google = 2,
  OpenRouter = 3,
  OpenAICompatible = 4,
  Obrenta = 5,
};

// "anthropic", "openai", "google", "openrouter", "openai-compatible", "obrenta".
std::string_view provider_kind_name(ProviderKind kind);
// The kind of one of those names, compared exactly.
std::optional<ProviderKind> parse_provider_kind(std::string_view name);

// The connection record of one provider. Copying copies every field deeply.
struct ProviderConfig {
  std::string api_key;
  std::string model;  // informational: the model sent is always StreamOptions::model
  // Absent: the provider's default endpoint. Trailing "/" characters are removed.
  std::optional<std::string> base_url;
  // Added to every request (Anthropic and OpenAI-family); invalid pairs are skipped.
  std::optional<std::map<std::string, std::string>> extra_headers;
  ProviderKind provider_type = ProviderKind::Anthropic;

  ProviderConfig clone() const { return *this; }
};

using CompleteResult = vorandel_platform::Result<types::AssistantMessage, error::LlmError>;

class Provider {
 public:
  virtual ~Provider() = default;

  virtual ProviderKind provider_type() const = 0;

  // Returns at once; nothing is built or sent before the first next(). Never fails by
  // itself: every failure arrives as an Error event.
  virtual types::EventStream stream(types::StreamOptions options) const = 0;

  // Drains stream(): the last Done's message, the first Error, or
  // StreamError("No message received") when the stream ends without either.
  virtual CompleteResult complete(types::StreamOptions options) const;
};

// The provider class for config.provider_type, with an HTTP client of its own. Cannot fail.
std::unique_ptr<Provider> create_provider(ProviderConfig config);

}  // namespace vorandel_ai::provider
