// Start-up: `vorandel version` from spawn to exit, and `vorandel stdio` from spawn to the "pong"
// of one "ping" (the request waiting on its input from the start), each against `/bin/true` (a
// program that loads only the C library and does nothing) in the same run. The two are started
// in turn, A B A B, so that a change in the machine's speed during the run touches both alike,
// and the ratio is taken pair by pair. Counters: the median wall and CPU time of each, and the
// median ratio of the pairs (the figure to hold within 2).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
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

// `vorandel stdio` with its home and a lock file of its own in a temporary folder, as a host
// starts it: a fresh lock file for each run, so that no run waits on another's.
class StdioRuns {
 public:
  StdioRuns()
      : dir_(std::filesystem::temp_directory_path() /
             ("vorandel-startup-bench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "home");
  }
  ~StdioRuns() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  StdioRuns(const StdioRuns&) = delete;
  StdioRuns& operator=(const StdioRuns&) = delete;

  // The environment of the next run: both programs get the same one.
  std::vector<std::string> next_environment() {
    return {
        "HOME=" + (dir_ / "home").string(), "PATH=/usr/bin:/bin",
        "VORANDEL_LOCK_FILE=" + (dir_ / ("stdio-" + std::to_string(runs_++) + ".lock")).string()};
  }

 private:
  std::filesystem::path dir_;
  int runs_ = 0;
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Starts `argv` with one ping line waiting on its input and its errors thrown away. The wall
// time is taken at the first line it writes (the server's "pong"), or at its exit for a program
// that writes none; its input is then closed and it is waited for. The CPU time is the whole
// process's, to its exit.
Run ping_once(std::vector<std::string> argv, std::vector<std::string> environment) {
  constexpr std::string_view kPing = "{\"id\":\"1\",\"method\":\"ping\"}\n";
  int input[2], output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) std::abort();
  // The pipe holds the line until the program reads it.
  if (::write(input[1], kPing.data(), kPing.size()) != static_cast<ssize_t>(kPing.size())) {
    std::abort();
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args = pointers(argv);
  std::vector<char*> env = pointers(environment);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  std::string line;
  char buffer[256];
  while (line.find('\n') == std::string::npos) {
    const ssize_t got = ::read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;  // a program that writes nothing: its exit
    line.append(buffer, static_cast<std::size_t>(got));
  }
  const auto answered = Clock::now();
  ::close(input[1]);
  ::close(output[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) std::abort();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  if (!line.empty() && line.find("\"pong\"") == std::string::npos) std::abort();
  auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  return Run{std::chrono::duration<double, std::micro>(answered - start).count(),
             micros(usage.ru_utime) + micros(usage.ru_stime)};
}

// Each iteration is one pair; its manual time is the server's wall time to its pong.
void BM_StdioPingVsTrue(benchmark::State& state) {
  StdioRuns runs;
  const std::vector<std::string> vorandel = {VORANDEL_BINARY, "stdio"};
  const std::vector<std::string> baseline = {"/bin/true"};
  ping_once(vorandel, runs.next_environment());  // warm the page cache
  ping_once(baseline, runs.next_environment());
  std::vector<double> a_wall, a_cpu, b_wall, b_cpu, wall_ratio, cpu_ratio;
  for (auto _ : state) {
    const Run a = ping_once(vorandel, runs.next_environment());
    const Run b = ping_once(baseline, runs.next_environment());
    state.SetIterationTime(a.wall_us / 1e6);
    a_wall.push_back(a.wall_us);
    a_cpu.push_back(a.cpu_us);
    b_wall.push_back(b.wall_us);
    b_cpu.push_back(b.cpu_us);
    wall_ratio.push_back(a.wall_us / b.wall_us);
    if (b.cpu_us > 0) cpu_ratio.push_back(a.cpu_us / b.cpu_us);
  }
  state.counters["vorandel_pong_us"] = median(a_wall);
  state.counters["true_wall_us"] = median(b_wall);
  state.counters["vorandel_cpu_us"] = median(a_cpu);
  state.counters["true_cpu_us"] = median(b_cpu);
  state.counters["wall_ratio"] = median(wall_ratio);
  state.counters["cpu_ratio"] = median(cpu_ratio);
}
BENCHMARK(BM_StdioPingVsTrue)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
