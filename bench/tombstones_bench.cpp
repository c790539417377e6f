// A request about one session in a store that holds 1,000 tombstones of 1 MiB each (parked
// deletions of other sessions, each file as large as a tombstone may be, its bulk a member no
// reader keeps), through a long-lived `vorandel stdio`. Every request looks at every tombstone;
// once warm it should not read them again. Timed from writing the request to reading its reply,
// after one cold request (its time a counter). Baselines in the same run: the same request to
// a store without tombstones, and a ping, through the same server.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "stdio_server_bench.h"

namespace vorandel_bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kTombstones = 1000;
constexpr std::size_t kTombstoneBytes = 1024 * 1024;
constexpr int kBaselineRequests = 50;
// A request of a server that reads every tombstone several times (as before) takes minutes on a
// slow machine.
constexpr std::chrono::seconds kPatience{900};

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A store holding session "a" with one message, and `tombstones` tombstones of other sessions.
fs::path make_store(const fs::path& root, int tombstones) {
  const fs::path sessions = root / "sessions";
  fs::create_directories(sessions / ".delete-tombstones");
  std::ofstream(sessions / "a.jsonl")
      << R"({"record_id":"r","ts":"2026-01-01T00:00:00.000Z","message":{"role":"user","content":"hi"}})"
      << "\n";
  for (int i = 0; i < tombstones; ++i) {
    const std::string id = "tomb-" + std::to_string(i);
    std::string text =
        R"({"schema_version":1,"tombstone_id":")" + id + R"(","session_ids":["gone-)" +
        std::to_string(i) + R"(","gone-linked-)" + std::to_string(i) +
        R"("],"state":"cleanup_failed","requested_at":1,"retry_count":3,)"
        R"json("last_error":"IO error: Permission denied (os error 13)","note":")json";
    text.append(kTombstoneBytes - text.size() - 2, 'x');
    text += "\"}";
    std::ofstream(sessions / ".delete-tombstones" / (id + ".json"), std::ios::binary) << text;
  }
  return sessions;
}

void BM_RequestBesideTombstones(benchmark::State& state) {
  const TempDir dir("vorandel-tombstones-bench");
  const fs::path crowded = make_store(dir.path / "crowded", kTombstones);
  const fs::path plain = make_store(dir.path / "plain", 0);
  auto driver = start_stdio(dir.path);
  auto load = [&](const fs::path& sessions) {
    const json request = {{"id", "l"},
                          {"method", "session.load"},
                          {"params", {{"session_id", "a"}, {"sessions_dir", sessions.string()}}}};
    driver.send(request.dump());
    const auto line = driver.next_line(kPatience);
    return line && line->find(R"("total":1)") != std::string::npos;
  };

  Clock::time_point start = Clock::now();
  if (!load(crowded)) state.SkipWithError("the first request failed");
  const double cold_ms = millis_since(start);

  for (int i = 0; i < 3; ++i) load(plain);
  start = Clock::now();
  for (int i = 0; i < kBaselineRequests; ++i) load(plain);
  const double plain_ms = millis_since(start) / kBaselineRequests;
  start = Clock::now();
  for (int i = 0; i < kBaselineRequests; ++i) ping(driver);
  const double ping_ms = millis_since(start) / kBaselineRequests;

  for (auto _ : state) {
    if (!load(crowded)) {
      state.SkipWithError("the request failed");
      break;
    }
  }
  state.counters["cold_ms"] = cold_ms;
  state.counters["no_tombstones_ms"] = plain_ms;
  state.counters["ping_ms"] = ping_ms;
}
// A second or two: single requests say little on a busy machine.
BENCHMARK(BM_RequestBesideTombstones)->MinTime(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorandel_bench
