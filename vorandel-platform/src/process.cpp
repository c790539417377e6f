#include "vorandel_platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <map>

#include "os/child.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_platform {

namespace {

using Clock = ProcessSpec::Clock;

Result<os::Pipe> make_pipe() {
  auto pipe = os::open_pipe();
  if (!pipe) return Failure{os::error_text(pipe.error())};
  return std::move(*pipe);
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// "NAME=value" strings for the child, in the order the names first appear.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::vector<std::string> order;
  std::map<std::string, std::string> values;
  auto set = [&](std::string name, std::string value) {
    auto [it, inserted] = values.insert_or_assign(name, std::move(value));
    if (inserted) order.push_back(std::move(name));
  };
  if (spec.env_mode == EnvMode::Inherit) {
    for (auto& [name, value] : os::environment()) set(std::move(name), std::move(value));
  }
  for (const auto& [name, value] : spec.env) set(name, value);
  std::vector<std::string> result;
  result.reserve(order.size());
  for (const auto& name : order) result.push_back(name + "=" + values[name]);
  return result;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

struct OutputStream {
  UniqueFd fd;
  std::string* data;
  bool* truncated;
  std::optional<std::size_t> limit;
  const ProcessSpec::OutputCallback* callback;

  void take(std::string_view chunk) {
    std::size_t room = limit ? *limit - std::min(*limit, data->size()) : chunk.size();
    if (chunk.size() > room) *truncated = true;
    data->append(chunk.substr(0, std::min(room, chunk.size())));
    if (*callback) (*callback)(chunk);
  }

  // Reads what is there now, but at most kMaxReadsPerDrain buffers: a child that writes
  // faster than its output is taken in would otherwise keep the pipe from ever running dry,
  // and the caller from checking its deadline and cancellation. False when nothing was read.
  bool drain() {
    constexpr int kMaxReadsPerDrain = 16;
    std::array<char, 65536> buffer;
    bool got_any = false;
    for (int reads = 0; fd.valid() && reads < kMaxReadsPerDrain; ++reads) {
      ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        got_any = true;
        take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      fd.reset();  // end of stream, or a read error that ends it all the same
    }
    return got_any;
  }
};

int poll_timeout_ms(Clock::time_point now, std::optional<Clock::time_point> wake) {
  if (!wake) return -1;
  if (*wake <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  return static_cast<int>(std::min<std::int64_t>(ms, 60'000));
}

void earliest(std::optional<Clock::time_point>& wake, std::optional<Clock::time_point> other) {
  if (other && (!wake || *other < *wake)) wake = other;
}

void record_status(ProcessResult& result, int status) {
  if (WIFEXITED(status)) {
    result.end = ProcessEnd::Exited;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.end = ProcessEnd::Signaled;
    result.term_signal = WTERMSIG(status);
  }
}

// Whether the child has ended, leaving it unreaped: while it is a zombie its pid, and so
// its group id, cannot be taken by another process.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return true;  // nothing left to wait for
  }
  return info.si_pid == pid;
}

// Waits until the child has exited (unreaped) or `until` passes, reading its output on
// meanwhile so that a child writing on its way out is not blocked on a full pipe.
void wait_for_exit(pid_t pid, int exit_watch, Clock::time_point until, OutputStream (&streams)[2]) {
  while (!has_exited(pid)) {
    const auto now = Clock::now();
    if (now >= until) return;
    std::vector<pollfd> fds;
    if (exit_watch >= 0) fds.push_back(pollfd{exit_watch, POLLIN, 0});
    for (auto& stream : streams) {
      if (stream.fd.valid()) fds.push_back(pollfd{stream.fd.get(), POLLIN, 0});
    }
    auto wake = exit_watch >= 0 ? until : std::min(until, now + std::chrono::milliseconds(20));
    ::poll(fds.data(), fds.size(), poll_timeout_ms(now, wake));
    if (exit_watch >= 0 && (fds[0].revents & (POLLERR | POLLNVAL)) != 0) exit_watch = -1;
    for (auto& stream : streams) stream.drain();
  }
}

// Spawns the child with the given pipe ends as its stdin, stdout and stderr.
Result<pid_t> spawn(const ProcessSpec& spec, int stdin_fd, int stdout_fd, int stderr_fd) {
  std::vector<std::string> argv_texts = spec.argv;
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<std::string> env_texts = child_environment(spec);
  std::vector<char*> envp = c_strings(env_texts);
  auto spawned = os::spawn_child({.argv = argv.data(),
                                  .envp = envp.data(),
                                  .cwd = spec.cwd ? spec.cwd->c_str() : nullptr,
                                  .stdin_fd = stdin_fd,
                                  .stdout_fd = stdout_fd,
                                  .stderr_fd = stderr_fd});
  if (!spawned) return Failure{os::error_text(spawned.error())};
  return *spawned;
}

}  // namespace

Result<ProcessResult> run_child_process(const ProcessSpec& spec, const CancellationToken& token) {
  if (spec.argv.empty() || spec.argv[0].empty()) return Failure{"no program to run"};

  std::optional<os::Pipe> in;
  if (spec.stdin_data) {
    auto pipe = make_pipe();
    if (!pipe) return Failure{pipe.error()};
    in = std::move(*pipe);
  }
  auto out = make_pipe();
  if (!out) return Failure{out.error()};
  auto err = make_pipe();
  if (!err) return Failure{err.error()};
  auto wake = os::WakeUp::open();
  if (!wake) return Failure{os::error_text(wake.error())};

  auto spawned = spawn(spec, in ? in->read.get() : -1, out->write.get(), err->write.get());
  if (!spawned) return Failure{spawned.error()};
  const pid_t pid = *spawned;

  ProcessResult result;
  result.pid = pid;
  if (spec.on_start) spec.on_start(pid);
  if (in) in->read.reset();
  out->write.reset();
  err->write.reset();

  UniqueFd stdin_fd = in ? std::move(in->write) : UniqueFd();
  if (stdin_fd.valid()) set_nonblocking(stdin_fd.get());
  std::size_t stdin_offset = 0;
  OutputStream streams[2] = {
      {std::move(out->read), &result.stdout_data, &result.stdout_truncated, spec.stdout_limit,
       &spec.on_stdout},
      {std::move(err->read), &result.stderr_data, &result.stderr_truncated, spec.stderr_limit,
       &spec.on_stderr},
  };
  for (auto& stream : streams) set_nonblocking(stream.fd.get());

  UniqueFd exit_watch = os::watch_exit(pid);
  // Declared after `wake`, so it is unregistered before the pipe closes.
  CancelRegistration on_cancel = token.on_cancel([&wake = *wake] { wake.notify(); });

  bool reaped = false;
  bool interrupted = false;
  std::optional<Clock::time_point> drain_deadline;
  Clock::time_point last_output = Clock::now();

  auto try_reap = [&] {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      reaped = true;
      record_status(result, status);
      drain_deadline = Clock::now() + spec.exit_drain_timeout;
    }
  };
  auto close_stdin_unwritten = [&] {
    if (stdin_fd.valid() && stdin_offset < spec.stdin_data->size() && !result.stdin_error) {
      result.stdin_error = os::error_text(EPIPE);
    }
    stdin_fd.reset();
  };

  while (true) {
    const auto now = Clock::now();
    if (!reaped) {
      if (token.is_cancelled()) {
        result.end = ProcessEnd::Cancelled;
        interrupted = true;
        break;
      }
      bool idle_over = spec.idle_timeout && now - last_output >= *spec.idle_timeout;
      bool deadline_over = spec.deadline && now >= *spec.deadline;
      if (deadline_over || idle_over) {
        result.end = ProcessEnd::TimedOut;
        result.deadline_reached = deadline_over;
        interrupted = true;
        break;
      }
    } else {
      bool outputs_open = streams[0].fd.valid() || streams[1].fd.valid();
      if (!outputs_open) break;
      // A descendant still holds a pipe: read on for a bounded time only.
      bool stop = now >= *drain_deadline || token.is_cancelled() ||
                  (spec.deadline && now >= *spec.deadline);
      if (stop) {
        result.output_abandoned = true;
        break;
      }
    }

    std::vector<pollfd> fds;
    enum Slot { Stdout, Stderr, Stdin, Wake, Exit };
    int slot_of[5] = {-1, -1, -1, -1, -1};
    auto watch = [&](Slot slot, int fd, short events) {
      slot_of[slot] = static_cast<int>(fds.size());
      fds.push_back(pollfd{fd, events, 0});
    };
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd.valid()) watch(i == 0 ? Stdout : Stderr, streams[i].fd.get(), POLLIN);
    }
    if (stdin_fd.valid()) watch(Stdin, stdin_fd.get(), POLLOUT);
    watch(Wake, wake->fd(), POLLIN);
    if (!reaped && exit_watch.valid()) watch(Exit, exit_watch.get(), POLLIN);

    std::optional<Clock::time_point> wake_at;
    if (reaped) {
      earliest(wake_at, drain_deadline);
    } else {
      if (spec.idle_timeout) earliest(wake_at, last_output + *spec.idle_timeout);
      // Without a watch on its exit the child's exit is noticed by polling.
      if (!exit_watch.valid()) earliest(wake_at, now + std::chrono::milliseconds(20));
    }
    earliest(wake_at, spec.deadline);

    int ready = ::poll(fds.data(), fds.size(), poll_timeout_ms(now, wake_at));
    if (ready < 0 && errno != EINTR) {
      // Should not happen with valid descriptors; stop the child rather than spin.
      result.end = ProcessEnd::Cancelled;
      interrupted = true;
      break;
    }
    auto revents = [&](Slot slot) { return slot_of[slot] < 0 ? 0 : fds[slot_of[slot]].revents; };

    for (int i = 0; i < 2; ++i) {
      if (revents(i == 0 ? Stdout : Stderr) != 0 && streams[i].drain()) {
        last_output = Clock::now();
      }
    }
    if (revents(Stdin) != 0) {
      const std::string& data = *spec.stdin_data;
      while (stdin_offset < data.size()) {
        std::size_t size = std::min<std::size_t>(data.size() - stdin_offset, 65536);
        ssize_t n = os::write_without_sigpipe(stdin_fd.get(), data.data() + stdin_offset, size);
        if (n > 0) {
          stdin_offset += static_cast<std::size_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        result.stdin_error = os::error_text(n < 0 ? errno : EPIPE);
        stdin_fd.reset();
        break;
      }
      if (stdin_offset >= data.size()) stdin_fd.reset();  // end of input for the child
    }
    // A watch the system cannot poll would report at once on every turn: polling for the
    // exit instead keeps the loop from spinning.
    if ((revents(Exit) & (POLLERR | POLLNVAL)) != 0) exit_watch.reset();
    if (!reaped && (revents(Exit) != 0 || !exit_watch.valid())) try_reap();
    if (reaped) close_stdin_unwritten();
    // The wake-up only wakes; the token itself is checked at the loop head.
  }

  if (interrupted) {
    // The whole group: the child's descendants go too. The group id is the child's pid.
    if (spec.terminate_grace > Clock::duration::zero()) {
      ::kill(-pid, SIGTERM);
      wait_for_exit(pid, exit_watch.get(), Clock::now() + spec.terminate_grace, streams);
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  if (!reaped) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!interrupted) record_status(result, status);
  }
  if (interrupted) {
    result.exit_code.reset();
    result.term_signal.reset();
  }
  return result;
}

}  // namespace vorandel_platform
