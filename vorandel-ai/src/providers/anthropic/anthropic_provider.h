#pragma once

// The provider for the Anthropic Messages API.

#include <memory>

#include "provider/http_event_stream.h"
#include "providers/factories.h"
#include "vorandel_ai/provider.h"

namespace vorandel_ai::providers::anthropic {

// The decoder of one response body: Messages stream events in, StreamEvents out.
std::unique_ptr<provider::ChunkDecoder> make_decoder();

class AnthropicProvider final : public provider::Provider {
 public:
  AnthropicProvider(provider::ProviderConfig config, SharedHttpClient client);

  provider::ProviderKind provider_type() const override;
  types::EventStream stream(types::StreamOptions options) const override;

 private:
  provider::ProviderConfig config_;
  SharedHttpClient client_;
};

}  // namespace vorandel_ai::providers::anthropic
