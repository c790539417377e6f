// Throughput of `vorandel stdio`: ping requests through the whole server (read,
// parse, dispatch on a task, write) and synthetic event lines through the writer
// alone, as a fast model stream produces them. Reports lines per second; the
// per-line time is the inverse.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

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
