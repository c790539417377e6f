// A warm chat turn in a long-lived `vorandel stdio`: the provider comes from the user's
// config file (read for every turn, as the server does), the turn's messages are appended to
// the stored conversation, and the model is a loopback server that answers at once. Timed
// from writing the request to reading its "done" line, after ten turns of warm-up.
// Baselines in the same run: a ping through the same server (the floor of any request) and
// the model's own round trip asked directly over a fresh connection. Counters: server CPU per
// turn (kernel accounting of the whole process), and both baselines in microseconds.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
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
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpTurns = 10;
constexpr int kPings = 200;

std::string reply_body() {
  std::string body;
  for (const char* word : {"Hello", " there", "."}) {
    body += "data: " + json{{"choices", {{{"index", 0}, {"delta", {{"content", word}}}}}}}.dump() +
            "\n\n";
  }
  body += R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
          "\n\n"
          "data: [DONE]\n\n";
  return body;
}

// User and system CPU time of a process in microseconds.
double cpu_us(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // fields 3..13
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_WarmChatTurn(benchmark::State& state) {
  const std::string body = reply_body();
  httplib::Server model;
  model.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/event-stream");
  });
  const int port = model.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { model.listen_after_bind(); });

  const fs::path dir =
      fs::temp_directory_path() / ("vorandel-turn-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home" / ".vorandel");
  std::ofstream(dir / "home" / ".vorandel" / "config.toml")
      << "[[providers]]\nid = \"local\"\ntype = \"openai-compatible\"\napi_key = \"k\"\n"
      << "base_url = \"http://127.0.0.1:" << port << "/v1\"\n\n"
      << "  [[providers.models]]\n  name = \"m\"\n";
  {
    StdioDriver driver({VORANDEL_BINARY, "stdio"},
                       {{"HOME", (dir / "home").string()},
                        {"PATH", "/usr/bin:/bin"},
                        {"VORANDEL_LOCK_FILE", (dir / "stdio.lock").string()}},
                       dir / "stderr.log");
    int turn = 0;
    auto chat = [&] {
      ++turn;
      const json request = {{"id", "c" + std::to_string(turn)},
                            {"method", "agent.chat"},
                            {"params",
                             {{"session_id", "warm-turn-bench"},
                              {"cwd", dir.string()},
                              {"message", "turn " + std::to_string(turn)}}}};
      driver.send(request.dump());
      return !driver.lines_until(R"("event":"done")").empty();
    };
    for (int i = 0; i < kWarmUpTurns; ++i) {
      if (!chat()) {
        state.SkipWithError("the chat did not finish");
        break;
      }
    }

    Clock::time_point start = Clock::now();
    for (int i = 0; i < kPings; ++i) {
      driver.send(R"({"id":"p","method":"ping"})");
      driver.next_line();
    }
    const double ping_us = micros_since(start) / kPings;

    httplib::Client direct("127.0.0.1", port);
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
  model.stop();
  serving.join();
  fs::remove_all(dir);
}
BENCHMARK(BM_WarmChatTurn)->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
