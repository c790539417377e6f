// A warm chat turn in a long-lived `vorandel stdio`: the provider comes from the user's
// config file (read for every turn, as the server does), the turn's messages are appended to
// the stored conversation, and the model is a loopback server that answers at once. Timed
// from writing the request to reading its "done" line, after ten turns of warm-up.
// Baselines in the same run: a ping through the same server (the floor of any request) and
// the model's own round trip asked directly over a fresh connection. Counters: server CPU per
// turn (kernel accounting of the whole process), and both baselines in microseconds.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "stdio_server_bench.h"

namespace vorandel_bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpTurns = 10;
constexpr int kPings = 200;

std::string reply_body() {
  std::string body;
  for (const char* word : {"Hello", " there", "."}) body += delta_event(word);
  body += kStreamEnd;
  return body;
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_WarmChatTurn(benchmark::State& state) {
  const std::string body = reply_body();
  ModelServer model([&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/event-stream");
  });

  const TempDir dir("vorandel-turn-bench");
  fs::create_directories(dir.path / "home" / ".vorandel");
  std::ofstream(dir.path / "home" / ".vorandel" / "config.toml")
      << "[[providers]]\nid = \"local\"\ntype = \"openai-compatible\"\napi_key = \"k\"\n"
      << "base_url = \"" << model.base_url() << "\"\n\n"
      << "  [[providers.models]]\n  name = \"m\"\n";
  {
    auto driver = start_stdio(dir.path);
    int turn = 0;
    auto chat = [&] {
      ++turn;
      const json request =
          chat_request("c" + std::to_string(turn), {{"session_id", "warm-turn-bench"},
                                                    {"cwd", dir.path.string()},
                                                    {"message", "turn " + std::to_string(turn)}});
      driver.send(request.dump());
      return !lines_until_done(driver).empty();
    };
    for (int i = 0; i < kWarmUpTurns; ++i) {
      if (!chat()) {
        state.SkipWithError("the chat did not finish");
        break;
      }
    }

    Clock::time_point start = Clock::now();
    for (int i = 0; i < kPings; ++i) ping(driver);
    const double ping_us = micros_since(start) / kPings;

    httplib::Client direct("127.0.0.1", model.port());
    start = Clock::now();
    for (int i = 0; i < kPings; ++i) {
      direct.Post("/v1/chat/completions", R"({"model":"m"})", "application/json");
      direct.stop();  // a fresh connection each time, as the server opens one per turn
    }
    const double model_us = micros_since(start) / kPings;

    const double cpu_before = cpu_us(driver.pid());
    for (auto _ : state) {
      if (!chat()) {
        state.SkipWithError("the chat did not finish");
        break;
      }
    }
    const double cpu = cpu_us(driver.pid()) - cpu_before;
    state.counters["server_cpu_us_per_turn"] = cpu / static_cast<double>(state.iterations());
    state.counters["ping_us"] = ping_us;
    state.counters["model_round_trip_us"] = model_us;
    state.counters["stored_messages"] = 2.0 * turn;
  }
}
BENCHMARK(BM_WarmChatTurn)->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vorandel_bench
