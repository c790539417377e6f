#pragma once

// The provider for every service that speaks the streaming chat-completions protocol:
// OpenAI, OpenRouter, OpenAI-compatible endpoints and Obrenta.

#include <memory>

#include "provider/http_event_stream.h"
#include "providers/factories.h"
#include "vorandel_ai/provider.h"

namespace vorandel_ai::providers::openai {

// The decoder of one response body: chat-completions chunks in, StreamEvents out.
std::unique_ptr<provider::ChunkDecoder> make_decoder();

class OpenAIProvider final : public provider::Provider {
 public:
  OpenAIProvider(provider::ProviderConfig config, SharedHttpClient client);

  // The configuration's kind: openai, openrouter, openai-compatible or obrenta.
  provider::ProviderKind provider_type() const override;
  types::EventStream stream(types::StreamOptions options) const override;

 private:
  provider::ProviderConfig config_;
  SharedHttpClient client_;
};

}  // namespace vorandel_ai::providers::openai
