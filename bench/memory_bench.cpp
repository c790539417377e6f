// Resident memory of `vorandel stdio`: idle after its first request, against `cat` waiting on
// its input (a process holding nothing but the C library) in the same run; and during a
// conversation of 50 turns against a loopback model server, read after every turn, to show it
// stays flat while the stored conversation grows. Sizes are the kernel's VmRSS/VmHWM in kB.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "agent/stdio_driver.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_cli_core::testing::StdioDriver;

constexpr int kTurns = 50;
constexpr int kDeltasPerReply = 200;
// Long enough for the threads a server starts at its beginning to have settled.
constexpr auto kSettle = std::chrono::milliseconds(300);

// A field of /proc/<pid>/status ("VmRSS", "VmHWM") in kB.
long status_kb(int pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':') {
      return std::stol(line.substr(name.size() + 1));
    }
  }
  return -1;
}

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name)
      : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path / "home");
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::vector<std::pair<std::string, std::string>> server_environment(const TempDir& dir) {
  return {{"HOME", (dir.path / "home").string()},
          {"PATH", "/usr/bin:/bin"},
          {"VORANDEL_LOCK_FILE", (dir.path / "stdio.lock").string()}};
}

void BM_IdleStdioVsCat(benchmark::State& state) {
  TempDir dir("vorandel-memory-bench");
  long vorandel_rss = 0, vorandel_peak = 0, cat_rss = 0;
  for (auto _ : state) {
    {
      StdioDriver driver({VORANDEL_BINARY, "stdio"}, server_environment(dir),
                         dir.path / "stderr.log");
      driver.send(R"({"id":"p","method":"ping"})");
      if (!driver.next_line()) state.SkipWithError("no reply to ping");
      std::this_thread::sleep_for(kSettle);
      vorandel_rss = status_kb(driver.pid(), "VmRSS");
      vorandel_peak = status_kb(driver.pid(), "VmHWM");
    }
    {
      StdioDriver cat({"/bin/cat"}, {}, dir.path / "cat.log");
      std::this_thread::sleep_for(kSettle);
      cat_rss = status_kb(cat.pid(), "VmRSS");
    }
  }
  state.counters["vorandel_idle_rss_kb"] = static_cast<double>(vorandel_rss);
  state.counters["vorandel_idle_peak_kb"] = static_cast<double>(vorandel_peak);
  state.counters["cat_idle_rss_kb"] = static_cast<double>(cat_rss);
}
BENCHMARK(BM_IdleStdioVsCat)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string reply_body() {
  std::string body;
  for (int i = 0; i < kDeltasPerReply; ++i) {
    json chunk = {{"choices", {{{"index", 0}, {"delta", {{"content", "word "}}}}}}};
    body += "data: " + chunk.dump() + "\n\n";
  }
  body += R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
          "\n\n";
  body += "data: [DONE]\n\n";
  return body;
}

// One stored conversation continued for 50 turns; the resident size after each turn.
void BM_ChatMemoryOver50Turns(benchmark::State& state) {
  const std::string body = reply_body();
  httplib::Server model;
  model.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/event-stream");
  });
  const int port = model.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { model.listen_after_bind(); });

  TempDir dir("vorandel-chat-memory-bench");
  long idle = 0, after_first = 0, after_tenth = 0, after_last = 0, peak = 0, largest = 0;
  for (auto _ : state) {
    StdioDriver driver({VORANDEL_BINARY, "stdio"}, server_environment(dir),
                       dir.path / "stderr.log");
    driver.send(R"({"id":"p","method":"ping"})");
    driver.next_line();
    std::this_thread::sleep_for(kSettle);
    idle = status_kb(driver.pid(), "VmRSS");
    for (int turn = 1; turn <= kTurns; ++turn) {
      const json request = {
          {"id", "c" + std::to_string(turn)},
          {"method", "agent.chat"},
          {"params",
           {{"api_key", "k"},
            {"provider_type", "openai-compatible"},
            {"model", "m"},
            {"base_url", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
            {"system_prompt", "x"},
            {"session_id", "memory-bench"},
            {"tools", json::array()},
            {"message", "turn " + std::to_string(turn) + " " + std::string(2000, 'q')}}}};
      driver.send(request.dump());
      if (driver.lines_until(R"("event":"done")").empty()) {
        state.SkipWithError("the chat did not finish");
        break;
      }
      const long rss = status_kb(driver.pid(), "VmRSS");
      largest = std::max(largest, rss);
      if (turn == 1) after_first = rss;
      if (turn == 10) after_tenth = rss;
      if (turn == kTurns) after_last = rss;
    }
    peak = status_kb(driver.pid(), "VmHWM");
  }
  model.stop();
  serving.join();
  state.counters["idle_rss_kb"] = static_cast<double>(idle);
  state.counters["turn1_rss_kb"] = static_cast<double>(after_first);
  state.counters["turn10_rss_kb"] = static_cast<double>(after_tenth);
  state.counters["turn50_rss_kb"] = static_cast<double>(after_last);
  state.counters["largest_rss_kb"] = static_cast<double>(largest);
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
  // Growth from the 10th to the 50th turn, per turn: what a leak or a cache growing with the
  // conversation would show.
  state.counters["growth_kb_per_turn"] =
      static_cast<double>(after_last - after_tenth) / static_cast<double>(kTurns - 10);
}
BENCHMARK(BM_ChatMemoryOver50Turns)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
