/*
 * Connects a conversation request to the HTTP streaming layer for the chat-completions protocol.
 * stream() packs the configuration and options into a callable that builds the URL, headers and
 * body, and hands it over with a decoder factory and the cancel token. The decoder pairs
 * read_stream_chunk, which reads one chunk, with a StreamState that gathers the chunks of one
 * response.
 */
#include "providers/openai/openai_provider.h"

#include <utility>

#include "providers/openai/chunk.h"
#include "providers/openai/request.h"
#include "providers/openai/stream_state.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::openai {

using ChunkDecoder = provider::JsonChunkDecoder<StreamState, &read_stream_chunk>;

std::unique_ptr<provider::ChunkDecoder> make_decoder() { return std::make_unique<ChunkDecoder>(); }

OpenAIProvider::OpenAIProvider(provider::ProviderConfig config, SharedHttpClient client)
    : config_(std::move(config)), client_(std::move(client)) {}

provider::ProviderKind OpenAIProvider::provider_type() const { return config_.provider_type; }

types::EventStream OpenAIProvider::stream(types::StreamOptions options) const {
  // Taken before options is moved into the closure below; read afterwards, it would come from a
  // moved-from object.
  vorandel_platform::CancellationToken token = options.cancel_token;
  // The stream owns its copies, so it may outlive this object.
  auto build_call = [config = config_.clone(), options = std::move(options)] {
    return provider::HttpCall{
        endpoint_url(config), build_headers(config),
        vorandel_platform::write_json(build_request_body(config.provider_type, options))};
  };
  return provider::stream_over_http(
      {.client = client_,
       .build_call = std::move(build_call),
       .make_decoder = [] { return make_decoder(); },
       .cancel_token = std::move(token)});
}

std::unique_ptr<provider::Provider> make_provider(provider::ProviderConfig config,
                                                  SharedHttpClient client) {
  return std::make_unique<OpenAIProvider>(std::move(config), std::move(client));
}

}  // namespace vorandel_ai::providers::openai
