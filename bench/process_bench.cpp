// The run_process tool: what starting a trivial direct command costs end to end
// (argument checks, target resolution, spawn, wait, result), and how fast 1 GiB
// of child output is taken in. The capture reports the rise of the process's
// peak resident memory during the run ("peak_rss_rise_mb"), which the bounded
// output tails keep flat.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vorandel_tools/process/run_process_tool.h"

namespace {

using nlohmann::json;
using vorandel_tools::run_process::RunProcessTool;

constexpr long long kCaptureBytes = 1LL << 30;

std::size_t peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  }
  return 0;
}

void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_SpawnTrivialDirectCommand(benchmark::State& state) {
  const RunProcessTool tool(std::filesystem::temp_directory_path());
  const json arguments = {{"mode", "direct"}, {"program", "true"}};
  for (auto _ : state) {
    auto result = tool.execute(arguments, {}, nullptr);
    if (result.is_error) state.SkipWithError("true failed");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SpawnTrivialDirectCommand)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 37-byte lines, so that line counting is part of the work; live updates on,
// as in a chat.
void BM_Capture1GiBOfOutput(benchmark::State& state) {
  const RunProcessTool tool(std::filesystem::temp_directory_path());
  const json arguments = {{"mode", "terminal"},
                          {"command", "yes 0123456789abcdefghijklmnopqrstuvwxyz | head -c " +
                                          std::to_string(kCaptureBytes)},
                          {"timeout", 60}};
  std::size_t updates = 0;
  const vorandel_tools::types::ToolUpdate on_update = [&](vorandel_tools::types::ToolResult) {
    ++updates;
  };
  double rise_mb = 0;
  for (auto _ : state) {
    reset_peak_resident();
    const std::size_t before = peak_resident_kib();
    auto result = tool.execute(arguments, {}, &on_update);
    if (result.is_error) state.SkipWithError("capture failed");
    rise_mb = std::max(rise_mb, (peak_resident_kib() - before) / 1024.0);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * kCaptureBytes);
  state.counters["peak_rss_rise_mb"] = rise_mb;
  state.counters["live_updates"] = static_cast<double>(updates) / state.iterations();
}
BENCHMARK(BM_Capture1GiBOfOutput)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
