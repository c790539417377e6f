// SSE framing and JSON decoding of a streamed model response: many small events,
// as a provider sends them one token at a time, delivered in network-sized chunks.
// The rate to beat is any model's token rate by orders of magnitude.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vorandel_ai/sse.h"
#include "vorandel_platform/json_reader.h"

namespace {

constexpr std::size_t kChunkBytes = 1400;  // about one TCP segment

// `events` text deltas in the Anthropic form, cut into chunks regardless of event borders.
std::vector<std::string> streamed_body(int events) {
  std::string body;
  for (int i = 0; i < events; ++i) {
    body += "event: content_block_delta\n"
            "data: {\"type\":\"content_block_delta\",\"index\":0,"
            "\"delta\":{\"type\":\"text_delta\",\"text\":\"token ";
    body += std::to_string(i);
    body += " \\u00e9\"}}\n\n";
  }
  body += "data: [DONE]\n\n";
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < body.size(); at += kChunkBytes) {
    chunks.push_back(body.substr(at, kChunkBytes));
  }
  return chunks;
}

vorandel_ai::sse::BodyReader reader_over(const std::vector<std::string>& chunks) {
  return [&chunks, next = std::size_t{0}]() mutable
         -> vorandel_platform::Result<std::string_view, std::string> {
    if (next == chunks.size()) return std::string_view();
    return std::string_view(chunks[next++]);
  };
}

std::int64_t total_bytes(const std::vector<std::string>& chunks) {
  std::int64_t total = 0;
  for (const std::string& chunk : chunks) total += static_cast<std::int64_t>(chunk.size());
  return total;
}

// Bytes to event views only: the parser itself.
void BM_SseEventParser(benchmark::State& state) {
  const auto chunks = streamed_body(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vorandel_ai::sse::EventParser parser;
    std::size_t data_bytes = 0;
    for (const std::string& chunk : chunks) {
      std::string_view rest = chunk;
      while (auto event = parser.next(rest)) data_bytes += event->data.size();
    }
    benchmark::DoNotOptimize(data_bytes);
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(chunks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SseEventParser)->Arg(10000);

// The payload stream the providers read: UTF-8 check, framing, owned payloads.
void BM_SsePayloadStream(benchmark::State& state) {
  const auto chunks = streamed_body(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto payloads = vorandel_ai::sse::payloads_from_events(reader_over(chunks));
    std::size_t count = 0;
    while (auto item = payloads.next()) count += item->ok();
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(chunks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SsePayloadStream)->Arg(10000);

// Payloads plus the strict JSON reading of each one, as a decoder does it.
void BM_SsePayloadsWithJson(benchmark::State& state) {
  const auto chunks = streamed_body(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto payloads = vorandel_ai::sse::payloads_from_events(reader_over(chunks));
    std::size_t text_bytes = 0;
    while (auto item = payloads.next()) {
      if (!*item) break;
      auto document = vorandel_platform::parse_json((*item)->data);
      if (!document) state.SkipWithError("payload did not parse");
      if (auto delta = document->root().find("delta")) {
        if (auto text = delta->find("text")) text_bytes += text->as_string().size();
      }
    }
    benchmark::DoNotOptimize(text_bytes);
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(chunks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SsePayloadsWithJson)->Arg(10000);

}  // namespace
