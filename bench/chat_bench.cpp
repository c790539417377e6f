// The cost of a chat in `vorandel stdio` against a loopback model server: a
// 2,000-delta OpenAI-compatible reply streamed at once, timed from the request
// to the "done" line. Counters: microseconds and server CPU per event line, and
// the server's peak resident memory idle (before the first chat) and after the
// chats. Run with the program built beside it (VORANDEL_BINARY).

#include <benchmark/benchmark.h>

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent/stdio_driver.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_cli_core::testing::StdioDriver;

constexpr int kDeltas = 2000;

std::string reply_body() {
  std::string body;
  for (int i = 0; i < kDeltas; ++i) {
    json chunk = {{"choices", {{{"index", 0}, {"delta", {{"content", "word "}}}}}}};
    body += "data: " + chunk.dump() + "\n\n";
  }
  body += R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})" "\n\n";
  body += "data: [DONE]\n\n";
  return body;
}

// Peak resident set ("VmHWM") of a process in kB.
long peak_rss_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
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

void BM_ChatOf2000Deltas(benchmark::State& state) {
  std::string body = reply_body();
  httplib::Server server;
  server.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/event-stream");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  fs::path dir = fs::temp_directory_path() / ("vorandel-chat-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "home");
  {
    StdioDriver driver({VORANDEL_BINARY, "stdio"},
                       {{"HOME", (dir / "home").string()},
                        {"PATH", "/usr/bin:/bin"},
                        {"VORANDEL_LOCK_FILE", (dir / "stdio.lock").string()}},
                       dir / "stderr.log");
    driver.send(R"({"id":"p","method":"ping"})");
    driver.next_line();
    long idle_kb = peak_rss_kb(driver.pid());

    json request = {{"id", "c"},
                    {"method", "agent.chat"},
                    {"params",
                     {{"api_key", "k"},
                      {"provider_type", "openai-compatible"},
                      {"model", "m"},
                      {"base_url", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
                      {"system_prompt", "x"},
                      {"persist_session", false},
                      {"tools", json::array()},
                      {"message", "hi"}}}};
    std::string line = request.dump();
    double cpu_total = 0;
    std::size_t events = 0;
    for (auto _ : state) {
      double cpu_before = cpu_us(driver.pid());
      driver.send(line);
      std::size_t lines = driver.lines_until(R"("event":"done")").size();
      cpu_total += cpu_us(driver.pid()) - cpu_before;
      events += lines;
    }
    state.counters["events"] = benchmark::Counter(static_cast<double>(events),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["us_per_event"] = benchmark::Counter(
        static_cast<double>(events), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["server_cpu_us_per_event"] =
        events == 0 ? 0 : cpu_total / static_cast<double>(events);
    state.counters["idle_peak_rss_kb"] = static_cast<double>(idle_kb);
    state.counters["chat_peak_rss_kb"] = static_cast<double>(peak_rss_kb(driver.pid()));
  }
  server.stop();
  serving.join();
  fs::remove_all(dir);
}
BENCHMARK(BM_ChatOf2000Deltas)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
