/*
 * Connects the Anthropic request builder and event reader to the shared HTTP streaming path.
 * Starting a stream packs a request builder, a decoder factory, the client and the cancellation
 * token into one setup, and nothing is built until the first pull. Each payload is then parsed,
 * checked against the stream state and folded into it, and that same state supplies the final
 * message.
 */
#include "providers/anthropic/anthropic_provider.h"

#include <utility>

#include "providers/anthropic/request.h"
#include "providers/anthropic/stream_state.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::anthropic {
namespace {

class AnthropicDecoder final : public provider::ChunkDecoder {
 public:
  vorandel_platform::Result<std::vector<types::StreamEvent>, std::string> decode(
      std::string_view data) override {
    auto event = parse_anthropic_event(data);
    if (!event) return vorandel_platform::Failure{event.error().message()};
    // The index check needs the state as earlier events left it, so it runs before process_event,
    // which also consumes the event. A problem returns here, and this event is never folded in.
    if (auto problem = block_index_problem(state_, *event)) {
      return vorandel_platform::Failure{std::move(*problem)};
    }
    return state_.process_event(std::move(*event));
  }

  types::AssistantMessage finish() override { return state_.final_message(); }

 private:
  StreamState state_;
};

}  // namespace

std::unique_ptr<provider::ChunkDecoder> make_decoder() {
  return std::make_unique<AnthropicDecoder>();
}

AnthropicProvider::AnthropicProvider(provider::ProviderConfig config, SharedHttpClient client)
    : config_(std::move(config)), client_(std::move(client)) {}

provider::ProviderKind AnthropicProvider::provider_type() const {
  return provider::ProviderKind::Anthropic;
}

types::EventStream AnthropicProvider::stream(types::StreamOptions options) const {
  // Copied out first, because options is moved into the lambda below.
  vorandel_platform::CancellationToken token = options.cancel_token;
  // The stream owns its copies, so it may outlive this object.
  auto build_call = [config = config_.clone(), options = std::move(options)] {
    return provider::HttpCall{request_url(config), build_headers(config),
                              vorandel_platform::write_json(build_request_body(options))};
  };
  return provider::stream_over_http(
      {.client = client_,
       .build_call = std::move(build_call),
       .make_decoder = [] { return make_decoder(); },
       .cancel_token = std::move(token)});
}

std::unique_ptr<provider::Provider> make_provider(provider::ProviderConfig config,
                                                  SharedHttpClient client) {
  return std::make_unique<AnthropicProvider>(std::move(config), std::move(client));
}

}  // namespace vorandel_ai::providers::anthropic
