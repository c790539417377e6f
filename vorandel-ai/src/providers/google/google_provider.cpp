/*
 * Connects the Gemini request builders and the chunk decoder to the shared HTTP streaming code.
 * GoogleProvider::stream packs the options into one callback that builds the call and another that
 * makes the decoder, then hands both to stream_over_http with the client and the cancellation
 * token.
 */
#include "providers/google/google_provider.h"

#include <utility>

#include "providers/google/chunk.h"
#include "providers/google/request.h"
#include "providers/google/stream_state.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::google {

using ChunkDecoder = provider::JsonChunkDecoder<StreamState, &read_stream_chunk>;

// Seeding the state with the conversation's highest call number makes new tool call ids start
// after it: 4 here gives "gemini_call_5" first.
std::unique_ptr<provider::ChunkDecoder> make_decoder(std::uint64_t last_call_number) {
  return std::make_unique<ChunkDecoder>(StreamState(last_call_number));
}

GoogleProvider::GoogleProvider(provider::ProviderConfig config, SharedHttpClient client)
    : config_(std::move(config)), client_(std::move(client)) {}

provider::ProviderKind GoogleProvider::provider_type() const {
  return provider::ProviderKind::Google;
}

types::EventStream GoogleProvider::stream(types::StreamOptions options) const {
  // The token and the last call number must be taken before `options` is moved into the callback
  // below.
  vorandel_platform::CancellationToken token = options.cancel_token;
  const std::uint64_t last_call = last_call_number(options.messages);
  // The stream owns its copies, so it may outlive this object.
  auto build_call = [api_key = config_.api_key, base_url = config_.base_url,
                     options = std::move(options)] {
    // URL, headers and body are built when the callback runs, not when stream is called.
    return provider::HttpCall{endpoint_url(base_url, options.model), build_headers(api_key),
                              vorandel_platform::write_json(build_request_body(options))};
  };
  return provider::stream_over_http(
      {.client = client_,
       .build_call = std::move(build_call),
       .make_decoder = [last_call] { return make_decoder(last_call); },
       .cancel_token = std::move(token)});
}

std::unique_ptr<provider::Provider> make_provider(provider::ProviderConfig config,
                                                  SharedHttpClient client) {
  return std::make_unique<GoogleProvider>(std::move(config), std::move(client));
}

}  // namespace vorandel_ai::providers::google
