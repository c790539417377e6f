#pragma once

// The streaming road every provider shares: on the first pull, build the request,
// send it (racing the cancellation token), map a failing status, then turn the SSE
// payloads of the body into events through the provider's decoder, and end with
// Done. A provider contributes only its request and its decoder.
//
//   return stream_over_http({.client = client_,
//                            .build_call = [options] { return my_call(options); },
//                            .make_decoder = [] { return std::make_unique<MyDecoder>(); },
//                            .cancel_token = options.cancel_token});

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorandel_ai/sse.h"
#include "vorandel_ai/stream.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/http_client.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/result.h"

namespace vorandel_ai::provider {

// The one POST of a model call.
struct HttpCall {
  std::string url;
  std::vector<vorandel_platform::HttpHeader> headers;
  std::string body;  // compact JSON text
};

// Turns the payloads of one response into events; one per stream.
class ChunkDecoder {
 public:
  virtual ~ChunkDecoder() = default;
  // Reads one payload's data as the provider's chunk and returns the events it yields,
  // in order; or the reader's description of why the data is no such chunk.
  virtual vorandel_platform::Result<std::vector<types::StreamEvent>, std::string> decode(
      std::string_view data) = 0;
  // The message of Done, once the payloads have ended.
  virtual types::AssistantMessage finish() = 0;
};

// The decoder of providers whose payloads are one JSON chunk each: `read_chunk` reads the
// data strictly and `State` (with `process_chunk` and `into_message`) folds the chunks.
template <class State, auto read_chunk>
class JsonChunkDecoder final : public ChunkDecoder {
 public:
  explicit JsonChunkDecoder(State state = State()) : state_(std::move(state)) {}

  vorandel_platform::Result<std::vector<types::StreamEvent>, std::string> decode(
      std::string_view data) override {
    auto chunk = vorandel_platform::read_json_text(data, read_chunk);
    if (!chunk) return vorandel_platform::Failure{chunk.error().message()};
    return state_.process_chunk(*chunk);
  }

  types::AssistantMessage finish() override { return std::move(state_).into_message(); }

 private:
  State state_;
};

struct HttpStreamSetup {
  std::shared_ptr<const vorandel_platform::HttpClient> client;
  std::function<HttpCall()> build_call;                          // run on the first pull
  std::function<std::unique_ptr<ChunkDecoder>()> make_decoder;  // run once the status is 2xx
  vorandel_platform::CancellationToken cancel_token;  // a default token is never cancelled
};

types::EventStream stream_over_http(HttpStreamSetup setup);

// The second half of that road, once a response has succeeded: the payloads of its body
// decoded in order (a payload the decoder cannot read is reported and skipped), then Done; or
// the one error that ends the body. Every wait wakes on `cancel_token`.
types::EventStream events_from_body(sse::PayloadStream payloads,
                                    std::unique_ptr<ChunkDecoder> decoder,
                                    vorandel_platform::CancellationToken cancel_token);

// `base_url` (or `default_base` when absent) without its trailing "/" characters,
// followed by `path`.
std::string endpoint_url(const std::optional<std::string>& base_url, std::string_view default_base,
                         std::string_view path);

}  // namespace vorandel_ai::provider
