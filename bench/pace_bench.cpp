// The cost of a streamed reply at a real token pace: a loopback model server sends its deltas
// 20 ms apart, as providers do, and the whole `vorandel stdio` process is accounted by the
// kernel (CPU time and context switches of every thread it ran, read when it is reaped). A run
// that answers one ping and ends is subtracted, so what is left is the chat's own cost,
// divided by the event lines it wrote. Counters: CPU microseconds and context switches per
// event, beside the same per event of the back-to-back stream of chat_bench.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "agent/stdio_driver.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_cli_core::testing::StdioDriver;

constexpr int kDeltas = 150;
constexpr auto kPace = std::chrono::milliseconds(20);

struct Usage {
  double cpu_us = 0;
  double switches = 0;
  std::size_t events = 0;
};

double micros(const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); }

// One server run: a ping, then (when `chat` is given) one chat, then the end of its input.
std::optional<Usage> serve(const fs::path& dir, const std::optional<json>& chat) {
  fs::remove_all(dir / "home");
  fs::create_directories(dir / "home");
  StdioDriver driver({VORANDEL_BINARY, "stdio"},
                     {{"HOME", (dir / "home").string()},
                      {"PATH", "/usr/bin:/bin"},
                      {"VORANDEL_LOCK_FILE", (dir / "stdio.lock").string()}},
                     dir / "stderr.log");
  driver.send(R"({"id":"p","method":"ping"})");
  if (!driver.next_line()) return std::nullopt;
  Usage usage;
  if (chat) {
    driver.send(chat->dump());
    usage.events = driver.lines_until(R"("event":"done")").size();
  }
  driver.close_input();
  rusage kernel{};
  if (!driver.wait_exit(std::chrono::seconds(60), kernel)) return std::nullopt;
  usage.cpu_us = micros(kernel.ru_utime) + micros(kernel.ru_stime);
  usage.switches = static_cast<double>(kernel.ru_nvcsw + kernel.ru_nivcsw);
  return usage;
}

void BM_ChatAtTokenPace(benchmark::State& state) {
  httplib::Server model;
  model.Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
      const std::string delta =
          "data: " + json{{"choices", {{{"index", 0}, {"delta", {{"content", "word "}}}}}}}.dump() +
          "\n\n";
      for (int i = 0; i < kDeltas; ++i) {
        std::this_thread::sleep_for(kPace);
        if (!sink.write(delta.data(), delta.size())) return false;
      }
      const std::string end = R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
                              "\n\n"
                              "data: [DONE]\n\n";
      sink.write(end.data(), end.size());
      sink.done();
      return true;
    });
  });
  const int port = model.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { model.listen_after_bind(); });

  const fs::path dir =
      fs::temp_directory_path() / ("vorandel-pace-bench-" + std::to_string(::getpid()));
  const json chat = {{"id", "c"},
                     {"method", "agent.chat"},
                     {"params",
                      {{"api_key", "k"},
                       {"provider_type", "openai-compatible"},
                       {"model", "m"},
                       {"base_url", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
                       {"system_prompt", "x"},
                       {"tools", json::array()},
                       {"message", "hi"}}}};
  double cpu = 0, switches = 0;
  std::size_t events = 0;
  for (auto _ : state) {
    auto with_chat = serve(dir, chat);
    auto without = serve(dir, std::nullopt);
    if (!with_chat || !without || with_chat->events == 0) {
      state.SkipWithError("the server did not answer");
      break;
    }
    cpu += with_chat->cpu_us - without->cpu_us;
    switches += with_chat->switches - without->switches;
    events += with_chat->events;
  }
  model.stop();
  serving.join();
  fs::remove_all(dir);
  if (events == 0) return;
  state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
  state.counters["cpu_us_per_event"] = cpu / static_cast<double>(events);
  state.counters["switches_per_event"] = switches / static_cast<double>(events);
}
BENCHMARK(BM_ChatAtTokenPace)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
