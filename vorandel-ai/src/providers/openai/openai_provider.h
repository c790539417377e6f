#pragma once

// The provider for every service that speaks the streaming chat-completions protocol:
// OpenAI, OpenRouter, OpenAI-compatible endpoints and Obrenta.

#include "providers/factories.h"
#include "vorandel_ai/provider.h"

namespace vorandel_ai::providers::openai {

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
