/*
 * Maps provider kinds to and from their text names, builds the provider for a configuration, and
 * offers a blocking way to run a model call. The name lookups both read one table, so the two
 * directions cannot drift apart. Creation makes one HTTP client and hands it, with the
 * configuration, to the factory picked by kind. The blocking call is built on the provider's own
 * stream: it pulls events until the stream ends or reports an error, and keeps just the final
 * message.
 */
#include "vorandel_ai/provider.h"

#include <array>
#include <utility>

#include "providers/factories.h"

namespace vorandel_ai::provider {
namespace {

using types::AssistantMessage;
using types::StreamEvent;
using vorandel_platform::Failure;

constexpr std::string_view kNoMessageReceived = "No message received";

// Both lookups scan this from the top, so names and kinds must each stay unique. Matching is
// exact: "openai" parses, "OpenAI" does not.
constexpr std::array<std::pair<std::string_view, ProviderKind>, 6> kKindNames = {{
    {"anthropic", ProviderKind::Anthropic},
    {"openai", ProviderKind::OpenAI},
    {"google", ProviderKind::Google},
    {"openrouter", ProviderKind::OpenRouter},
    {"openai-compatible", ProviderKind::OpenAICompatible},
    {"obrenta", ProviderKind::Obrenta},
}};

// Model calls must not follow redirects: a redirect would carry the API key to
// whatever host the answer names. A 3xx therefore reaches the error mapping. No
// time-outs: the agent loop bounds each wait itself.
vorandel_platform::HttpClientOptions model_client_options() {
  vorandel_platform::HttpClientOptions options;
  options.follow_redirects = false;
  options.use_proxy_settings = true;
  return options;
}

}  // namespace

std::string_view provider_kind_name(ProviderKind kind) {
  for (const auto& [name, value] : kKindNames) {
    if (value == kind) return name;
  }
  // Reached for a kind without a table row. The result does not parse back into a kind.
  return "unknown";
}

std::optional<ProviderKind> parse_provider_kind(std::string_view name) {
  for (const auto& [text, value] : kKindNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

CompleteResult Provider::complete(types::StreamOptions options) const {
  types::EventStream events = stream(std::move(options));
  std::optional<AssistantMessage> kept;
  // Done does not stop the loop; the stream is drained, so an Error that follows a Done still
  // fails the call and drops the kept message.
  while (std::optional<StreamEvent> event = events.next()) {
    if (auto* done = std::get_if<StreamEvent::Done>(&event->value)) {
      kept = std::move(done->message);  // a later Done wins
    } else if (auto* failed = std::get_if<StreamEvent::Error>(&event->value)) {
      return Failure{std::move(failed->error)};
    }
  }
  if (!kept) {
    return Failure{
        error::LlmError{error::LlmError::Kind::StreamError, std::string(kNoMessageReceived)}};
  }
  return std::move(*kept);
}

std::unique_ptr<Provider> create_provider(ProviderConfig config) {
  auto client = std::make_shared<const vorandel_platform::HttpClient>(model_client_options());
  switch (config.provider_type) {
    case ProviderKind::Anthropic:
      return providers::anthropic::make_provider(std::move(config), std::move(client));
    case ProviderKind::Google:
      return providers::google::make_provider(std::move(config), std::move(client));
    case ProviderKind::OpenAI:
    case ProviderKind::OpenRouter:
    case ProviderKind::OpenAICompatible:
    case ProviderKind::Obrenta:
      break;
  }
  // The four kinds that break out above share this factory, which can still tell them apart by the
  // provider_type left in config.
  return providers::openai::make_provider(std::move(config), std::move(client));
}

}  // namespace vorandel_ai::provider
