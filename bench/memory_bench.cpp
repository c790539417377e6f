// Resident memory of `vorandel stdio`: idle after its first request, against `cat` waiting on
// its input (a process holding nothing but the C library) in the same run; and during a
// conversation of 50 turns against a loopback model server, read after every turn, to show it
// stays flat while the stored conversation grows; and what a fresh server's first judged shell
// lines cost it. Sizes are the kernel's VmRSS/VmHWM/RssAnon in kB.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#include <thread>
#include <utility>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "stdio_server_bench.h"

namespace vorandel_bench {
namespace {

using nlohmann::json;
using vorandel_cli_core::testing::StdioDriver;

constexpr int kTurns = 50;
constexpr int kDeltasPerReply = 200;
// Long enough for the threads a server starts at its beginning to have settled.
constexpr auto kSettle = std::chrono::milliseconds(300);

void BM_IdleStdioVsCat(benchmark::State& state) {
  TempDir dir("vorandel-memory-bench");
  long vorandel_rss = 0, vorandel_peak = 0, cat_rss = 0;
  for (auto _ : state) {
    {
      auto driver = start_stdio(dir.path);
      if (!ping(driver)) state.SkipWithError("no reply to ping");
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

// A run_process line the server asks about (no grant, no YOLO mode): the time from the request
// to its permission prompt, in ms, the prompt then denied. Negative when no prompt came.
double ms_to_prompt(StdioDriver& driver, const std::filesystem::path& cwd, const std::string& line) {
  const json request = {{"id", "t"},
                        {"method", "tool.execute"},
                        {"params",
                         {{"name", "run_process"},
                          {"params", {{"mode", "terminal"}, {"command", line}}},
                          {"cwd", cwd.string()}}}};
  const auto start = std::chrono::steady_clock::now();
  driver.send(request.dump());
  const auto prompt = driver.next_line();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const json event = json::parse(prompt.value_or(""), nullptr, false);
  if (!event.is_object() || event.value("event", "") != "permission_request") return -1;
  driver.send(json{{"id", "r"},
                   {"method", "permission.respond"},
                   {"params", {{"request_id", event["id"]}, {"decision", "deny"}}}}
                  .dump());
  driver.lines_until_all({R"({"id":"t")", R"({"id":"r")"});
  return ms;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The first two lines of a fresh server that hand a program the reader does not know a word
// ("./check.sh src", then "./check.sh lib"), which the reader judges against the refusing rules,
// after the server's own first line ("ls src", which pays what any first request pays): the
// time to each one's prompt (medians over the servers), beside another fresh server's lines
// of programs the reader knows ("ls src", "cat x.txt", "head x.txt"); and the anonymous memory
// each server holds idle, after its first request and after its three lines.
void BM_FirstJudgedLinesOfAFreshServer(benchmark::State& state) {
  TempDir dir("vorandel-first-line-bench");
  constexpr int kServers = 15;
  std::vector<double> server_first, first, second, known_first, known_second;
  std::vector<double> anon_before, anon_after, known_anon_after;
  for (auto _ : state) {
    for (int i = 0; i < kServers; ++i) {
      for (const bool unknown : {true, false}) {
        auto driver = start_stdio(dir.path);
        if (!ping(driver)) state.SkipWithError("no reply to ping");
        std::this_thread::sleep_for(kSettle);
        if (unknown) anon_before.push_back(static_cast<double>(status_kb(driver.pid(), "RssAnon")));
        const double warm = ms_to_prompt(driver, dir.path, "ls src");
        const double a = ms_to_prompt(driver, dir.path, unknown ? "./check.sh src" : "cat x.txt");
        const double b = ms_to_prompt(driver, dir.path, unknown ? "./check.sh lib" : "head x.txt");
        if (warm < 0 || a < 0 || b < 0) state.SkipWithError("a line was not asked about");
        std::this_thread::sleep_for(kSettle);
        const auto anon = static_cast<double>(status_kb(driver.pid(), "RssAnon"));
        if (unknown) server_first.push_back(warm);
        (unknown ? first : known_first).push_back(a);
        (unknown ? second : known_second).push_back(b);
        (unknown ? anon_after : known_anon_after).push_back(anon);
      }
    }
  }
  state.counters["server_first_ms"] = median(server_first);
  state.counters["first_ms"] = median(first);
  state.counters["second_ms"] = median(second);
  state.counters["first_over_second"] = median(first) / median(second);
  state.counters["known_first_ms"] = median(known_first);
  state.counters["known_second_ms"] = median(known_second);
  state.counters["idle_anon_kb"] = median(anon_before);
  state.counters["anon_after_kb"] = median(anon_after);
  state.counters["known_anon_after_kb"] = median(known_anon_after);
}
BENCHMARK(BM_FirstJudgedLinesOfAFreshServer)->Iterations(1)->Unit(benchmark::kMillisecond);

// One stored conversation continued for 50 turns; the resident size after each turn.
void BM_ChatMemoryOver50Turns(benchmark::State& state) {
  const std::string body = word_reply(kDeltasPerReply);
  ModelServer model([&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/event-stream");
  });

  TempDir dir("vorandel-chat-memory-bench");
  long idle = 0, after_first = 0, after_tenth = 0, after_last = 0, peak = 0, largest = 0;
  for (auto _ : state) {
    auto driver = start_stdio(dir.path);
    ping(driver);
    std::this_thread::sleep_for(kSettle);
    idle = status_kb(driver.pid(), "VmRSS");
    for (int turn = 1; turn <= kTurns; ++turn) {
      json params = inline_model_params(model);
      params.update({{"session_id", "memory-bench"},
                     {"message", "turn " + std::to_string(turn) + " " + std::string(2000, 'q')}});
      const json request = chat_request("c" + std::to_string(turn), std::move(params));
      driver.send(request.dump());
      if (lines_until_done(driver).empty()) {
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
}  // namespace vorandel_bench
