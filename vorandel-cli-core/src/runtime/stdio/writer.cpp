#include "runtime/stdio/writer.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>

#include "runtime/stdio/log_target.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/os.h"

namespace vorandel_cli_core::runtime::stdio {
namespace {

using Clock = std::chrono::steady_clock;
using vorandel_platform::CancellationToken;

constexpr std::string_view kOutputStalled =
    "stdout has taken nothing for {} s since the end of input — dropping the unwritten output";

enum class Sent { All, Failed, Stalled };

// Writes to the output without ever blocking in write(): each piece waits for room in
// poll(), where a wait can be bounded. A piece of at most PIPE_BUF bytes never blocks once
// poll has seen room in a pipe, so a host that stops reading cannot hold the writer inside
// a write the server can no longer end.
class Output {
 public:
  Output(int fd, const CancellationToken& stop) : fd_(fd), stop_(stop) {
    // Until `stop`, a wait for room has no limit; the wake-up ends it when `stop` fires so
    // that the limit applies from then on.
    if (auto opened = vorandel_platform::os::WakeUp::open()) {
      wake_.emplace(std::move(*opened));
      on_stop_ = stop_.on_cancel([&wake = *wake_] { wake.notify(); });
    }
  }

  Sent write(std::string_view bytes) {
    while (!bytes.empty()) {
      if (auto room = wait_for_room(); room != Sent::All) return room;
      const std::size_t piece = std::min<std::size_t>(bytes.size(), PIPE_BUF);
      const ssize_t n = ::write(fd_, bytes.data(), piece);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return Sent::Failed;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Sent::All;
  }

 private:
  // All: the output can take bytes now (or reports an error the write will show).
  Sent wait_for_room() {
    std::optional<Clock::time_point> deadline;
    while (true) {
      const bool stopped = stop_.is_cancelled();
      if (stopped && !deadline) deadline = Clock::now() + kStalledOutputLimit;
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_ ? wake_->fd() : -1, POLLIN, 0}};
      // Once stopped the wake-up stays readable; it is left out so that poll can wait.
      const nfds_t count = !stopped && wake_ ? 2 : 1;
      int timeout = -1;
      if (deadline) {
        timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(
                                       std::max(Clock::duration::zero(), *deadline - Clock::now()))
                                       .count());
      } else if (!wake_) {
        // Without a wake-up, look at `stop` again now and then.
        timeout = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(kStalledOutputLimit).count());
      }
      const int ready = ::poll(fds, count, timeout);
      if (ready < 0 && errno != EINTR) return Sent::Failed;
      if (ready > 0 && fds[0].revents != 0) return Sent::All;
      if (deadline && Clock::now() >= *deadline) return Sent::Stalled;
    }
  }

  int fd_;
  const CancellationToken& stop_;
  std::optional<vorandel_platform::os::WakeUp> wake_;
  vorandel_platform::CancelRegistration on_stop_;  // after wake_: unregistered first
};

}  // namespace

void run_writer(vorandel_platform::Receiver<std::string> lines, int fd,
                vorandel_platform::CancellationToken stop) {
  Output output(fd, stop);
  std::string batch;
  auto append = [&batch](std::string&& line) {
    batch += line;
    batch += '\n';
  };
  auto write_batch = [&] {
    if (output.write(batch) != Sent::Stalled) return true;  // failures are ignored
    vorandel_platform::log_warn(kLogTarget,
                                fmt::format(kOutputStalled, kStalledOutputLimit.count()));
    lines.close();
    return false;
  };
  while (true) {
    auto line = lines.recv(stop);
    if (!line) {
      if (line.error().kind == vorandel_platform::RecvError::Kind::Cancelled) {
        lines.close();  // late lines of abandoned tasks are dropped
        batch.clear();
        while (auto rest = lines.try_recv()) append(std::move(*rest));
        write_batch();
      }
      return;
    }
    batch.clear();
    append(std::move(*line));
    while (auto more = lines.try_recv()) append(std::move(*more));
    if (!write_batch()) return;
  }
}

}  // namespace vorandel_cli_core::runtime::stdio
