#pragma once

// The provider for the Gemini API's streaming content generation.

#include "providers/factories.h"
#include "vorandel_ai/provider.h"

namespace vorandel_ai::providers::google {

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
