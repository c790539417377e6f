// The per-turn compaction threshold check on a long history. With the reply's usage it
// reads two counters; without usage it estimates every message (the tool inputs are
// written as JSON), which is the cost a provider that reports no usage pays per turn.
// A whole compaction of the same history, with an instant summariser, for scale.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vorandel_compaction/compact.h"

namespace {

namespace ai = vorandel_ai::types;
namespace vc = vorandel_compaction;

// Turns of a user message, a tool call and its result, then an answer: 10k messages.
std::vector<ai::Message> history(std::size_t messages) {
  std::vector<ai::Message> out;
  out.reserve(messages);
  for (std::size_t i = 0; out.size() < messages; ++i) {
    std::string id = "call-" + std::to_string(i);
    out.push_back({ai::Message::User{{"Please look at file " + std::to_string(i) + " again."}}});
    out.push_back({ai::Message::Assistant{
        {{ai::ContentBlock::Text{"Reading it."}},
         {ai::ContentBlock::ToolUse{id, "read", {{"path", "/src/file.cpp"}, {"limit", 200}}}}},
        ai::StopReason::ToolUse,
        {}}});
    out.push_back({ai::Message::User{{ai::UserContent::Blocks{{ai::UserContentBlock::ToolResult{
        id, ai::ToolResultContent{std::string(i % 10 == 0 ? 6000 : 1200, 'x')}, false}}}}}});
    out.push_back({ai::Message::Assistant{{{ai::ContentBlock::Text{std::string(300, 'a')}}},
                                          ai::StopReason::EndTurn,
                                          {}}});
  }
  out.resize(messages);
  return out;
}

const std::vector<ai::Message>& ten_thousand() {
  static const std::vector<ai::Message> messages = history(10000);
  return messages;
}

void BM_ThresholdWithUsage(benchmark::State& state) {
  const auto& messages = ten_thousand();
  vc::types::CompactionConfig config;
  ai::TokenUsage usage{100000, 500, {}, 12000};
  for (auto _ : state) {
    benchmark::DoNotOptimize(vc::compact::check_threshold(messages, usage, config));
  }
}
BENCHMARK(BM_ThresholdWithUsage);

void BM_ThresholdEstimate(benchmark::State& state) {
  const auto& messages = ten_thousand();
  vc::types::CompactionConfig config;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vc::compact::check_threshold(messages, std::nullopt, config));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
}
BENCHMARK(BM_ThresholdEstimate)->Unit(benchmark::kMicrosecond);

void BM_CompactTenThousand(benchmark::State& state) {
  const auto& messages = ten_thousand();
  vc::types::CompactionConfig config;
  config.summarizer = [](const std::string& prompt) {
    return vorandel_platform::Result<std::string, std::string>(std::to_string(prompt.size()));
  };
  for (auto _ : state) {
    auto result = vc::compact::compact(messages, "prompt", std::nullopt, config,
                                       vc::types::CompactionReason::Threshold);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_CompactTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace
