#include "providers/google/google_provider.h"

#include <utility>

#include "provider/http_event_stream.h"
#include "providers/google/chunk.h"
#include "providers/google/request.h"
#include "providers/google/stream_state.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::google {
namespace {

class GeminiDecoder final : public provider::ChunkDecoder {
 public:
  vorandel_platform::Result<std::vector<types::StreamEvent>, std::string> decode(
      std::string_view data) override {
    auto chunk = vorandel_platform::read_json_text(data, &read_stream_chunk);
    if (!chunk) return vorandel_platform::Failure{chunk.error().text()};
    return state_.process_chunk(*chunk);
  }

  types::AssistantMessage finish() override { return std::move(state_).into_message(); }

 private:
  StreamState state_;
};

}  // namespace

GoogleProvider::GoogleProvider(provider::ProviderConfig config, SharedHttpClient client)
    : config_(std::move(config)), client_(std::move(client)) {}

provider::ProviderKind GoogleProvider::provider_type() const {
  return provider::ProviderKind::Google;
}

types::EventStream GoogleProvider::stream(types::StreamOptions options) const {
  std::optional<vorandel_platform::CancellationToken> token = options.cancel_token;
  // The stream owns its copies, so it may outlive this object.
  auto build_call = [api_key = config_.api_key, base_url = config_.base_url,
                     options = std::move(options)] {
    return provider::HttpCall{endpoint_url(base_url, options.model), build_headers(api_key),
                              vorandel_platform::write_json(build_request_body(options))};
  };
  return provider::stream_over_http(
      {.client = client_,
       .build_call = std::move(build_call),
       .make_decoder = [] { return std::make_unique<GeminiDecoder>(); },
       .cancel_token = std::move(token)});
}

std::unique_ptr<provider::Provider> make_provider(provider::ProviderConfig config,
                                                  SharedHttpClient client) {
  return std::make_unique<GoogleProvider>(std::move(config), std::move(client));
}

}  // namespace vorandel_ai::providers::google
