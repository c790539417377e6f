#pragma once

// Running a child process to its end on the caller's thread.
//
//   ProcessSpec spec{.argv = {"sh", "-c", command}, .cwd = dir, .stdin_data = payload,
//                    .deadline = ProcessSpec::Clock::now() + 10s};
//   spec.on_stdout = [&](std::string_view chunk) { show_live(chunk); };
//   auto run = run_child_process(spec, token);
//   if (!run) return "failed to spawn: " + run.error();   // the OS text
//   switch (run->end) { case ProcessEnd::Exited: ... run->exit_code ... }
//
// The child runs in a process group of its own. One poll loop writes stdin (a child
// that never reads cannot block it past the deadline), drains stdout and stderr as they
// come (no deadlock on a full pipe), and watches the deadline, the idle time-out and
// the token. On time-out or cancel the whole group gets SIGTERM, then, after a grace
// period for cleaning up (none by default), SIGKILL; the child is always reaped before
// the call returns. Every descriptor we open is close-on-exec, and the
// child starts with default signal dispositions and an empty signal mask (so an
// ignored SIGPIPE in this process does not leak into it).

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_platform {

enum class EnvMode {
  Inherit,  // this process's environment with `env` set on top
  Replace,  // exactly `env`
};

struct ProcessSpec {
  using Clock = std::chrono::steady_clock;
  using OutputCallback = std::function<void(std::string_view chunk)>;
  using StartCallback = std::function<void(int pid)>;

  // argv[0] is the program; without a '/' it is looked up on this process's PATH.
  std::vector<std::string> argv;
  std::optional<std::string> cwd;  // none: this process's working directory
  EnvMode env_mode = EnvMode::Inherit;
  std::vector<std::pair<std::string, std::string>> env;  // in order; a later name wins

  // Written to the child's stdin, which is then closed; none: stdin is /dev/null.
  std::optional<std::string> stdin_data;

  std::optional<Clock::time_point> deadline;     // the whole run
  std::optional<Clock::duration> idle_timeout;   // no output on either stream this long

  // Called on this thread once the child runs, before any output callback.
  StartCallback on_start;
  // Called on this thread for every chunk read, in order, never concurrently.
  OutputCallback on_stdout;
  OutputCallback on_stderr;
  // Bytes kept in the result per stream; none: everything. Callbacks see all bytes.
  std::optional<std::size_t> stdout_limit;
  std::optional<std::size_t> stderr_limit;

  // After the child has exited, how long to keep reading pipes that a descendant still
  // holds open before giving up on them (the deadline and the token still apply).
  Clock::duration exit_drain_timeout = std::chrono::seconds(2);

  // On time-out or cancel: how long the group has after SIGTERM before SIGKILL. Zero
  // sends SIGKILL at once. The group gets SIGKILL in any case, so a descendant that
  // ignores SIGTERM or outlives the child is stopped too.
  Clock::duration terminate_grace = Clock::duration::zero();
};

enum class ProcessEnd {
  Exited,     // exit_code is set
  Signaled,   // term_signal is set
  TimedOut,   // deadline or idle time-out; the group was killed
  Cancelled,  // the token fired; the group was killed
};

struct ProcessResult {
  ProcessEnd end = ProcessEnd::Exited;
  int pid = 0;
  std::optional<int> exit_code;
  std::optional<int> term_signal;
  std::string stdout_data;
  std::string stderr_data;
  // TimedOut: the deadline passed, rather than the idle time-out.
  bool deadline_reached = false;
  bool stdout_truncated = false;  // more arrived than the limit kept
  bool stderr_truncated = false;
  // Why the stdin payload could not be written in full (the OS text, e.g. a child that
  // exited or closed stdin without reading it all); none when it was.
  std::optional<std::string> stdin_error;
  // Output pipes still open when reading stopped (a descendant kept them).
  bool output_abandoned = false;
};

// Failure: the child could not be started (the OS text, e.g. "No such file or
// directory"), or the pipes could not be set up.
Result<ProcessResult> run_child_process(const ProcessSpec& spec, const CancellationToken& token);

}  // namespace vorandel_platform
