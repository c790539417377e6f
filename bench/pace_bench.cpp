// The cost of a streamed reply at a real token pace: a loopback model server sends its deltas
// 20 ms apart, as providers do, and the whole `vorandel stdio` process is accounted by the
// kernel (CPU time and context switches of every thread it ran, read when it is reaped).
//
// Each iteration runs three servers: one answers a ping and a chat of 150 paced deltas, one a
// ping and the same chat answered without deltas, one only a ping. The first two differ only
// in the streamed events, so their difference divided by the extra event lines is the cost of
// one streamed event ("per_event"): what the socket read, the loop and the writer spend on it.
// Its floor on this machine, measured the same way in the same run (BM_TwoThreadFloorAtTokenPace):
// a bare process whose one thread waits on a socket for the same paced bytes and hands each
// delta as a line to a second thread that writes it to a pipe, the least a reader and a
// separate writer can cost per event here.
// The first less the third, divided by all its lines, is the whole chat's cost per line
// ("chat_per_line"), which also carries what a chat costs once (loading the HTTP library,
// connecting, the request). Voluntary switches are thread wake-ups (a thread slept and was
// woken); involuntary ones are preemptions, which depend on the machine's load.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "stdio_server_bench.h"

namespace vorandel_bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kDeltas = 150;
constexpr auto kPace = std::chrono::milliseconds(20);

struct Usage {
  double cpu_us = 0;
  double wakeups = 0;      // voluntary context switches
  double preemptions = 0;  // involuntary context switches
  double events = 0;

  Usage& operator+=(const Usage& other) {
    cpu_us += other.cpu_us;
    wakeups += other.wakeups;
    preemptions += other.preemptions;
    events += other.events;
    return *this;
  }
  friend Usage operator-(Usage a, const Usage& b) {
    a.cpu_us -= b.cpu_us;
    a.wakeups -= b.wakeups;
    a.preemptions -= b.preemptions;
    a.events -= b.events;
    return a;
  }
};

// The message that asks the fake model for its paced deltas; any other gets none.
constexpr std::string_view kStreamedMessage = "send-paced-deltas";

double micros(const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); }

// One server run: a ping, then (when `chat` is given) one chat, then the end of its input.
std::optional<Usage> serve(const fs::path& dir, const std::optional<json>& chat) {
  fs::remove_all(dir / "home");
  fs::create_directories(dir / "home");
  auto driver = start_stdio(dir);
  if (!ping(driver)) return std::nullopt;
  Usage usage;
  if (chat) {
    driver.send(chat->dump());
    usage.events = static_cast<double>(lines_until_done(driver).size());
  }
  driver.close_input();
  rusage kernel{};
  if (!driver.wait_exit(std::chrono::seconds(60), kernel)) return std::nullopt;
  usage.cpu_us = micros(kernel.ru_utime) + micros(kernel.ru_stime);
  usage.wakeups = static_cast<double>(kernel.ru_nvcsw);
  usage.preemptions = static_cast<double>(kernel.ru_nivcsw);
  return usage;
}

// The fake model's reply: `deltas` deltas at the token pace, then the end of the reply.
bool send_paced(int deltas, httplib::DataSink& sink) {
  const std::string delta = delta_event("word ");
  for (int i = 0; i < deltas; ++i) {
    std::this_thread::sleep_for(kPace);
    if (!sink.write(delta.data(), delta.size())) return false;
  }
  sink.write(kStreamEnd.data(), kStreamEnd.size());
  sink.done();
  return true;
}

void BM_ChatAtTokenPace(benchmark::State& state) {
  ModelServer model([](const httplib::Request& req, httplib::Response& res) {
    const int deltas = req.body.find(kStreamedMessage) != std::string::npos ? kDeltas : 0;
    res.set_chunked_content_provider(
        "text/event-stream",
        [deltas](size_t, httplib::DataSink& sink) { return send_paced(deltas, sink); });
  });

  const TempDir dir("vorandel-pace-bench");
  auto chat = [&model](std::string_view message) {
    json params = inline_model_params(model);
    params["message"] = std::string(message);
    return chat_request("c", std::move(params));
  };
  const json streamed = chat(kStreamedMessage);
  const json unstreamed = chat("none");
  Usage per_event, per_line;  // sums over the iterations
  for (auto _ : state) {
    // (the optionals spelt out: from nlohmann-json 3.12 on, a json converts to an optional
    // itself, and that competes with the optional's own constructor)
    auto with_deltas = serve(dir.path, std::optional<json>(streamed));
    auto without_deltas = serve(dir.path, std::optional<json>(unstreamed));
    auto ping_only = serve(dir.path, std::nullopt);
    if (!with_deltas || !without_deltas || !ping_only ||
        with_deltas->events <= without_deltas->events) {
      state.SkipWithError("the server did not answer");
      break;
    }
    per_event += *with_deltas - *without_deltas;
    per_line += *with_deltas - *ping_only;
  }
  if (per_event.events <= 0) return;
  state.counters["streamed_events"] = per_event.events / static_cast<double>(state.iterations());
  state.counters["cpu_us_per_event"] = per_event.cpu_us / per_event.events;
  state.counters["wakeups_per_event"] = per_event.wakeups / per_event.events;
  state.counters["preemptions_per_event"] = per_event.preemptions / per_event.events;
  state.counters["chat_cpu_us_per_line"] = per_line.cpu_us / per_line.events;
  state.counters["chat_switches_per_line"] =
      (per_line.wakeups + per_line.preemptions) / per_line.events;
}
BENCHMARK(BM_ChatAtTokenPace)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare design's floor: a child process reads `events` paced deltas from a loopback socket
// on one thread and hands each, as a line, to a writer thread that writes it to a pipe.
std::optional<Usage> two_thread_floor(int events) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return std::nullopt;
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> lines;
    bool ended = false;
    std::thread writer([&] {
      std::unique_lock lock(mutex);
      while (true) {
        changed.wait(lock, [&] { return !lines.empty() || ended; });
        if (lines.empty()) return;
        std::string batch;
        while (!lines.empty()) {
          batch += lines.front();
          batch += '\n';
          lines.pop_front();
        }
        lock.unlock();
        if (::write(out[1], batch.data(), batch.size()) < 0) _exit(1);
        lock.lock();
      }
    });
    char buffer[16384];
    while (true) {
      pollfd ready{socket, POLLIN, 0};
      ::poll(&ready, 1, -1);
      const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
      {
        std::lock_guard lock(mutex);
        if (got <= 0) {
          ended = true;
        } else {
          lines.push_back(R"({"data":")" + std::string(buffer, static_cast<std::size_t>(got)) +
                          R"(","event":"text_delta","id":"c"})");
        }
      }
      changed.notify_one();
      if (got <= 0) break;
    }
    writer.join();
    _exit(0);
  }
  ::close(out[1]);
  const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  std::thread drain([fd = out[0]] {
    char buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  const std::string delta = delta_event("word ");
  for (int i = 0; i < events; ++i) {
    std::this_thread::sleep_for(kPace);
    if (::send(connection, delta.data(), delta.size(), MSG_NOSIGNAL) < 0) break;
  }
  ::close(connection);
  int status = 0;
  rusage kernel{};
  ::wait4(child, &status, 0, &kernel);
  drain.join();
  ::close(out[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  Usage usage;
  usage.cpu_us = micros(kernel.ru_utime) + micros(kernel.ru_stime);
  usage.wakeups = static_cast<double>(kernel.ru_nvcsw);
  usage.preemptions = static_cast<double>(kernel.ru_nivcsw);
  usage.events = events;
  return usage;
}

void BM_TwoThreadFloorAtTokenPace(benchmark::State& state) {
  Usage per_event;
  for (auto _ : state) {
    auto paced = two_thread_floor(kDeltas);
    auto none = two_thread_floor(0);
    if (!paced || !none) {
      state.SkipWithError("the floor process failed");
      break;
    }
    per_event += *paced - *none;
  }
  if (per_event.events <= 0) return;
  state.counters["cpu_us_per_event"] = per_event.cpu_us / per_event.events;
  state.counters["wakeups_per_event"] = per_event.wakeups / per_event.events;
  state.counters["preemptions_per_event"] = per_event.preemptions / per_event.events;
}
BENCHMARK(BM_TwoThreadFloorAtTokenPace)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorandel_bench
