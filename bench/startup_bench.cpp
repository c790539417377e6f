// Start-up: `vorandel version` from spawn to exit, against `/bin/true` (a program that loads
// only the C library and does nothing) in the same run. The two are started in turn, A B A B,
// so that a change in the machine's speed during the run touches both alike, and the ratio is
// taken pair by pair. Counters: the median wall and CPU time of each, and the median ratio of
// the pairs (the figure to hold within 2).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double wall_us = 0;
  double cpu_us = 0;
};

// Starts `argv` with its output thrown away and waits for it.
Run run_once(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) std::abort();
  const auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  return Run{std::chrono::duration<double, std::micro>(end - start).count(),
             micros(usage.ru_utime) + micros(usage.ru_stime)};
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Each iteration is one pair; its manual time is vorandel's wall time.
void BM_StartupVersionVsTrue(benchmark::State& state) {
  const std::vector<std::string> vorandel = {VORANDEL_BINARY, "version"};
  const std::vector<std::string> baseline = {"/bin/true"};
  run_once(vorandel);  // warm the page cache
  run_once(baseline);
  std::vector<double> a_wall, a_cpu, b_wall, b_cpu, wall_ratio, cpu_ratio;
  for (auto _ : state) {
    const Run a = run_once(vorandel);
    const Run b = run_once(baseline);
    state.SetIterationTime(a.wall_us / 1e6);
    a_wall.push_back(a.wall_us);
    a_cpu.push_back(a.cpu_us);
    b_wall.push_back(b.wall_us);
    b_cpu.push_back(b.cpu_us);
    wall_ratio.push_back(a.wall_us / b.wall_us);
    // The kernel accounts CPU in ticks for very short processes; a pair where the baseline
    // shows none says nothing about the ratio.
    if (b.cpu_us > 0) cpu_ratio.push_back(a.cpu_us / b.cpu_us);
  }
  state.counters["vorandel_wall_us"] = median(a_wall);
  state.counters["true_wall_us"] = median(b_wall);
  state.counters["vorandel_cpu_us"] = median(a_cpu);
  state.counters["true_cpu_us"] = median(b_cpu);
  state.counters["wall_ratio"] = median(wall_ratio);
  state.counters["cpu_ratio"] = median(cpu_ratio);
}
BENCHMARK(BM_StartupVersionVsTrue)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
