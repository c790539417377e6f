// The cost of a chat in `vorandel stdio` against a loopback model server: a
// 2,000-delta OpenAI-compatible reply streamed at once, timed from the request
// to the "done" line. Counters: microseconds and server CPU per event line, and
// the server's peak resident memory idle (before the first chat) and after the
// chats. Run with the program built beside it (VORANDEL_BINARY).

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "stdio_server_bench.h"

namespace vorandel_bench {
namespace {

using nlohmann::json;

constexpr int kDeltas = 2000;

void BM_ChatOf2000Deltas(benchmark::State& state) {
  const std::string body = word_reply(kDeltas);
  ModelServer model([&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/event-stream");
  });
  TempDir dir("vorandel-chat-bench");
  {
    auto driver = start_stdio(dir.path);
    ping(driver);
    long idle_kb = status_kb(driver.pid(), "VmHWM");

    json params = inline_model_params(model);
    params.update({{"persist_session", false}, {"message", "hi"}});
    std::string line = chat_request("c", std::move(params)).dump();
    double cpu_total = 0;
    std::size_t events = 0;
    for (auto _ : state) {
      double cpu_before = cpu_us(driver.pid());
      driver.send(line);
      std::size_t lines = lines_until_done(driver).size();
      cpu_total += cpu_us(driver.pid()) - cpu_before;
      events += lines;
    }
    state.counters["events"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
    state.counters["us_per_event"] = benchmark::Counter(
        static_cast<double>(events), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["server_cpu_us_per_event"] =
        events == 0 ? 0 : cpu_total / static_cast<double>(events);
    state.counters["idle_peak_rss_kb"] = static_cast<double>(idle_kb);
    state.counters["chat_peak_rss_kb"] = static_cast<double>(status_kb(driver.pid(), "VmHWM"));
  }
}
BENCHMARK(BM_ChatOf2000Deltas)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorandel_bench
