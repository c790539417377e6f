// Throughput of `vorandel stdio`: ping requests through the whole server (read,
// parse, dispatch on a task, write) and synthetic event lines through the writer
// alone, as a fast model stream produces them. Reports lines per second; the
// per-line time is the inverse.
//
// Huge lines: one request line of 100 MB (small integers, or one long string) read and
// answered, with its rate and the server's peak memory over the line's size
// ("peak_per_line"); and how long a ping sent right behind a 16 MB line waits for its
// reply ("ping_behind_s", the benchmark's manual time).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/stdio/writer.h"
#include "vorandel_cli_core/protocol.h"
#include "vorandel_cli_core/runtime/stdio.h"

namespace {

using namespace vorandel_cli_core;

// Reads a descriptor to its end on a thread of its own, counting line feeds.
class Drain {
 public:
  explicit Drain(int fd)
      : thread_([this, fd] {
          char buffer[65536];
          ssize_t n;
          while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n; ++i) lines_ += buffer[i] == '\n';
          }
          ::close(fd);
        }) {}
  std::size_t join() {
    thread_.join();
    return lines_;
  }

 private:
  std::size_t lines_ = 0;
  std::thread thread_;
};

void BM_StdioPings(benchmark::State& state) {
  const auto requests = static_cast<std::size_t>(state.range(0));
  std::string input;
  for (std::size_t i = 0; i < requests; ++i) {
    input += R"({"id":"r)" + std::to_string(i) + R"(","method":"ping"})" "\n";
  }
  runtime::stdio::StdioOptions options;
  options.app_name = "bench";
  options.acquire_lock = false;
  ::setenv("VORANDEL_LOG", "off", 1);
  for (auto _ : state) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    std::thread feeder([fd = in[1], &input] {
      std::string_view rest = input;
      while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
    Drain drain(out[0]);
    runtime::stdio::run_stdio_with_options(options, {in[0], out[1]});
    ::close(in[0]);
    ::close(out[1]);
    feeder.join();
    if (drain.join() != requests) state.SkipWithError("missing replies");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * requests));
}
BENCHMARK(BM_StdioPings)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

using Clock = std::chrono::steady_clock;

// A ping request of about `bytes` bytes: its params a list of small integers, or one string.
std::string huge_request(std::string_view id, std::size_t bytes, bool one_string) {
  std::string line = R"({"id":")" + std::string(id) + R"(","method":"ping","params":)";
  if (one_string) {
    line += '"';
    line.append(bytes, 'x');
    line += '"';
  } else {
    line.reserve(bytes + 64);
    line += '[';
    while (line.size() < bytes) line += "7,";
    line += "7]";
  }
  line += "}\n";
  return line;
}

// The process's resident memory now and at its peak since the last reset, in bytes.
std::size_t status_kb(std::string_view key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key)) return std::stoul(line.substr(key.size())) * 1024;
  }
  return 0;
}
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

runtime::stdio::StdioOptions bench_options() {
  runtime::stdio::StdioOptions options;
  options.app_name = "bench";
  options.acquire_lock = false;
  options.start_backup_gc = false;
  ::setenv("VORANDEL_LOG", "off", 1);
  return options;
}

// Feeds `input` into a server and waits for it to end; returns the reply count.
std::size_t serve(const std::string& input) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
  std::thread feeder([fd = in[1], &input] {
    std::string_view rest = input;
    while (!rest.empty()) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
  });
  Drain drain(out[0]);
  runtime::stdio::run_stdio_with_options(bench_options(), {in[0], out[1]});
  ::close(in[0]);
  ::close(out[1]);
  feeder.join();
  return drain.join();
}

void BM_StdioHugeLine(benchmark::State& state) {
  const bool one_string = state.range(0) != 0;
  const std::size_t bytes = 100u << 20;
  const std::string input = huge_request("huge", bytes, one_string);
  double peak = 0;
  for (auto _ : state) {
    reset_peak_memory();
    const std::size_t before = status_kb("VmRSS:");
    if (serve(input) != 1) state.SkipWithError("missing reply");
    peak = std::max(peak, static_cast<double>(status_kb("VmHWM:") - before) /
                              static_cast<double>(input.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["peak_per_line"] = peak;
  state.SetLabel(one_string ? "one string" : "small integers");
}
BENCHMARK(BM_StdioHugeLine)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_StdioPingBehindHugeLine(benchmark::State& state) {
  const bool one_string = state.range(0) != 0;
  const std::string huge = huge_request("huge", 16u << 20, one_string);
  const std::string ping = R"({"id":"behind","method":"ping"})"
                           "\n";
  for (auto _ : state) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    std::atomic<Clock::rep> sent{0};
    std::thread feeder([fd = in[1], &huge, &ping, &sent] {
      for (std::string_view rest : {std::string_view(huge), std::string_view(ping)}) {
        while (!rest.empty()) {
          ssize_t n = ::write(fd, rest.data(), rest.size());
          if (n <= 0) break;
          rest.remove_prefix(static_cast<std::size_t>(n));
        }
      }
      sent = Clock::now().time_since_epoch().count();
      ::close(fd);
    });
    Clock::time_point answered;
    std::thread reader([fd = out[0], &answered] {
      std::string seen;
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<std::size_t>(n));
        if (answered == Clock::time_point() && seen.find(R"("id":"behind")") != std::string::npos) {
          answered = Clock::now();
        }
      }
      ::close(fd);
    });
    runtime::stdio::run_stdio_with_options(bench_options(), {in[0], out[1]});
    ::close(in[0]);
    ::close(out[1]);
    feeder.join();
    reader.join();
    const auto waited = answered - Clock::time_point(Clock::duration(sent.load()));
    state.SetIterationTime(std::chrono::duration<double>(waited).count());
  }
  state.SetLabel(one_string ? "one string" : "small integers");
}
BENCHMARK(BM_StdioPingBehindHugeLine)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_WriterEventLines(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::size_t producers = 4;
  const std::string line =
      protocol::event_line("chat-1", "text_delta", nlohmann::json{{"text", "a few tokens "}});
  for (auto _ : state) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
    Drain drain(out[0]);
    auto [sender, receiver] = vorandel_platform::make_channel<std::string>();
    std::thread writer(runtime::stdio::run_writer, std::move(receiver), out[1],
                       vorandel_platform::CancellationToken());
    std::vector<std::thread> threads;
    for (std::size_t p = 0; p < producers; ++p) {
      threads.emplace_back([tx = sender, &line, n = lines / producers] {
        for (std::size_t i = 0; i < n; ++i) tx.send(line);
      });
    }
    for (auto& thread : threads) thread.join();
    { auto last = std::move(sender); }  // the writer ends once it has written everything
    writer.join();
    ::close(out[1]);
    if (drain.join() != lines) state.SkipWithError("missing lines");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
}
BENCHMARK(BM_WriterEventLines)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
