#pragma once

// One factory per provider family; create_provider picks among them by kind. Each
// provider receives the configuration and the HTTP client it will own.

#include <memory>

#include "vorandel_ai/provider.h"
#include "vorandel_platform/http_client.h"

namespace vorandel_ai::providers {

using SharedHttpClient = std::shared_ptr<const vorandel_platform::HttpClient>;

namespace anthropic {
std::unique_ptr<provider::Provider> make_provider(provider::ProviderConfig config,
                                                  SharedHttpClient client);
}
namespace openai {
std::unique_ptr<provider::Provider> make_provider(provider::ProviderConfig config,
                                                  SharedHttpClient client);
}
namespace google {
std::unique_ptr<provider::Provider> make_provider(provider::ProviderConfig config,
                                                  SharedHttpClient client);
}

}  // namespace vorandel_ai::providers
