#pragma once

// The provider for the Gemini API's streaming content generation.

#include <cstdint>
#include <memory>

#include "provider/http_event_stream.h"
#include "providers/factories.h"
#include "vorandel_ai/provider.h"

namespace vorandel_ai::providers::google {

// The decoder of one response body: generateContent chunks in, StreamEvents out; tool
// call ids continue from `last_call_number`.
std::unique_ptr<provider::ChunkDecoder> make_decoder(std::uint64_t last_call_number);

class GoogleProvider final : public provider::Provider {
 public:
  GoogleProvider(provider::ProviderConfig config, SharedHttpClient client);

  provider::ProviderKind provider_type() const override;  // always google
  types::EventStream stream(types::StreamOptions options) const override;

 private:
  provider::ProviderConfig config_;  // only api_key and base_url are read
  SharedHttpClient client_;
};

}  // namespace vorandel_ai::providers::google
