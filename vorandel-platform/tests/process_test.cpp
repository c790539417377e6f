#include "vorandel_platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace vorandel_platform {
namespace {

using namespace std::chrono_literals;
using Clock = ProcessSpec::Clock;

ProcessSpec shell(std::string script) { return ProcessSpec{.argv = {"sh", "-c", std::move(script)}}; }

// Gone, or a zombie waiting for its new parent to reap it: either way no longer running.
bool process_gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  auto close_paren = line.rfind(')');
  return close_paren != std::string::npos && line.size() > close_paren + 2 &&
         line[close_paren + 2] == 'Z';
}

bool gone_within(int pid, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (process_gone(pid)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return process_gone(pid);
}

TEST(ChildProcess, RunsWithArgumentsEnvironmentAndDirectory) {
  struct Case {
    const char* name;
    ProcessSpec spec;
    int exit_code;
    std::string out;
    std::string err;
  };
  setenv("VORANDEL_PROCESS_TEST_INHERITED", "inherited", 1);
  Case cases[] = {
      {"exit code and both streams", shell("printf out; printf err >&2; exit 3"), 3, "out", "err"},
      {"argv passed unchanged",
       ProcessSpec{.argv = {"printf", "%s|%s", "a b", "$HOME"}}, 0, "a b|$HOME", ""},
      {"inherit plus added, later wins",
       ProcessSpec{.argv = {"sh", "-c", "printf '%s %s' \"$VORANDEL_PROCESS_TEST_INHERITED\" \"$X\""},
                   .env = {{"X", "1"}, {"X", "2"}}},
       0, "inherited 2", ""},
      {"replaced environment",
       ProcessSpec{.argv = {"/bin/sh", "-c", "printf '[%s][%s]' \"$VORANDEL_PROCESS_TEST_INHERITED\" \"$Y\""},
                   .env_mode = EnvMode::Replace,
                   .env = {{"Y", "only"}}},
       0, "[][only]", ""},
      {"working directory", ProcessSpec{.argv = {"pwd"}, .cwd = "/"}, 0, "/\n", ""},
      {"stdin payload", ProcessSpec{.argv = {"cat"}, .stdin_data = "payload"}, 0, "payload", ""},
      {"no payload reads /dev/null", ProcessSpec{.argv = {"cat"}}, 0, "", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_child_process(c.spec, CancellationToken());
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end, ProcessEnd::Exited);
    EXPECT_EQ(run->exit_code, c.exit_code);
    EXPECT_EQ(run->stdout_data, c.out);
    EXPECT_EQ(run->stderr_data, c.err);
    EXPECT_FALSE(run->stdin_error);
  }
  unsetenv("VORANDEL_PROCESS_TEST_INHERITED");
}

TEST(ChildProcess, SpawnFailureIsAValueWithTheSystemText) {
  auto run = run_child_process({.argv = {"/nonexistent/vorandel-no-such-program"}},
                               CancellationToken());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "No such file or directory");

  auto bad_cwd = run_child_process({.argv = {"true"}, .cwd = "/nonexistent/dir"},
                                   CancellationToken());
  EXPECT_FALSE(bad_cwd);
  EXPECT_FALSE(run_child_process({}, CancellationToken()));
}

TEST(ChildProcess, ReportsTheSignalThatEndedIt) {
  auto run = run_child_process(shell("kill -9 $$"), CancellationToken());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->end, ProcessEnd::Signaled);
  EXPECT_EQ(run->term_signal, SIGKILL);
  EXPECT_FALSE(run->exit_code);
}

// Runs `spec` and stops it 300 ms in, by its deadline or by a cancel: the run must end so,
// within a few seconds.
auto run_stopped_early(ProcessSpec spec, bool by_cancel) {
  CancellationToken token;
  std::jthread canceller;
  if (by_cancel) {
    canceller = std::jthread([token] {
      std::this_thread::sleep_for(300ms);
      token.cancel();
    });
  } else {
    spec.deadline = Clock::now() + 300ms;
  }
  const auto start = Clock::now();
  auto run = run_child_process(spec, token);
  EXPECT_LT(Clock::now() - start, 5s);
  if (run) EXPECT_EQ(run->end, by_cancel ? ProcessEnd::Cancelled : ProcessEnd::TimedOut);
  return run;
}

// The child starts a grandchild, prints its pid and waits: both must die on a stop.
TEST(ChildProcess, TimeoutAndCancelKillTheWholeGroup) {
  for (bool by_cancel : {false, true}) {
    SCOPED_TRACE(by_cancel ? "cancel" : "deadline");
    auto run = run_stopped_early(shell("sleep 30 & echo $!; wait"), by_cancel);
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(process_gone(run->pid));  // reaped
    int grandchild = std::stoi(run->stdout_data);
    EXPECT_TRUE(gone_within(grandchild, 5s));
  }
}

TEST(ChildProcess, IdleTimeoutCountsSilenceNotRunTime) {
  ProcessSpec silent = shell("echo a; sleep 30");
  silent.idle_timeout = 300ms;
  auto stopped = run_child_process(silent, CancellationToken());
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped->end, ProcessEnd::TimedOut);
  EXPECT_EQ(stopped->stdout_data, "a\n");

  ProcessSpec chatty = shell("for i in 1 2 3 4 5 6; do echo $i; sleep 0.1; done");
  chatty.idle_timeout = 2s;
  auto finished = run_child_process(chatty, CancellationToken());
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(finished->end, ProcessEnd::Exited);
}

TEST(ChildProcess, BigPayloadToANonReadingChildStillHonoursTheDeadline) {
  ProcessSpec spec{.argv = {"sleep", "30"}, .stdin_data = std::string(8 << 20, 'x')};
  spec.deadline = Clock::now() + 500ms;
  auto start = Clock::now();
  auto run = run_child_process(spec, CancellationToken());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->end, ProcessEnd::TimedOut);
  EXPECT_LT(Clock::now() - start, 5s);
}

// The pipe of a child that writes faster than its output is taken in never runs dry; the
// deadline and a cancel still end the run.
TEST(ChildProcess, ChildThatNeverStopsWritingStillEndsAtItsDeadlineOrCancel) {
  for (bool by_cancel : {false, true}) {
    SCOPED_TRACE(by_cancel ? "cancel" : "deadline");
    // Four writers, and a reader that takes a while over every chunk.
    ProcessSpec spec = shell("yes & yes & yes & yes");
    spec.stdout_limit = 0;
    spec.on_stdout = [](std::string_view) { std::this_thread::sleep_for(20ms); };
    auto run = run_stopped_early(std::move(spec), by_cancel);
    ASSERT_TRUE(run) << run.error();
  }
}

TEST(ChildProcess, ChildThatExitsWithoutReadingDoesNotRaiseSigpipeHere) {
  // This test process does not ignore SIGPIPE: a careless write would kill it.
  auto run = run_child_process({.argv = {"true"}, .stdin_data = std::string(4 << 20, 'x')},
                               CancellationToken());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->stdin_error, "Broken pipe");
}

TEST(ChildProcess, PayloadAndBothOutputsFlowTogether) {
  // stderr is filled first: without concurrent draining the child would block on it
  // while we wait on stdout, or we would block writing stdin while it blocks writing.
  std::string payload(3 << 20, 'p');
  auto run = run_child_process(
      {.argv = {"sh", "-c", "head -c 3000000 /dev/zero >&2; cat; head -c 1000 /dev/zero >&2"},
       .stdin_data = payload},
      CancellationToken());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->stdout_data, payload);
  EXPECT_EQ(run->stderr_data.size(), 3001000u);
}

TEST(ChildProcess, LiveCallbacksSeeEverythingWhileCapturesAreCapped) {
  std::string live_out, live_err;
  ProcessSpec spec = shell("printf 0123456789abcdef; printf ERROR >&2");
  spec.on_stdout = [&](std::string_view chunk) { live_out.append(chunk); };
  spec.on_stderr = [&](std::string_view chunk) { live_err.append(chunk); };
  spec.stdout_limit = 10;
  spec.stderr_limit = 0;
  auto run = run_child_process(spec, CancellationToken());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(live_out, "0123456789abcdef");
  EXPECT_EQ(live_err, "ERROR");
  EXPECT_EQ(run->stdout_data, "0123456789");
  EXPECT_TRUE(run->stdout_truncated);
  EXPECT_EQ(run->stderr_data, "");
  EXPECT_TRUE(run->stderr_truncated);
}

TEST(ChildProcess, DescendantHoldingThePipeDoesNotHoldTheCall) {
  ProcessSpec spec = shell("sleep 30 & echo $!");
  spec.exit_drain_timeout = 200ms;
  auto start = Clock::now();
  auto run = run_child_process(spec, CancellationToken());
  ASSERT_TRUE(run) << run.error();
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(run->end, ProcessEnd::Exited);
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_TRUE(run->output_abandoned);
  ::kill(std::stoi(run->stdout_data), SIGKILL);
}

// The child cleans up on SIGTERM; its background child ignores SIGTERM and must be
// killed all the same once the grace is over.
TEST(ChildProcess, StopSendsTermAndThenKillsTheWholeGroup) {
  const std::string marker = ::testing::TempDir() + "vorandel-process-term-" +
                             std::to_string(::getpid());
  std::remove(marker.c_str());
  ProcessSpec spec = shell("trap 'echo cleaned > " + marker +
                           "; exit 0' TERM; (trap '' TERM; exec sleep 30) & echo $!; wait");
  spec.terminate_grace = 30s;
  CancellationToken token;
  spec.on_stdout = [token](std::string_view) { token.cancel(); };
  int started_pid = 0;
  spec.on_start = [&](int pid) { started_pid = pid; };
  auto start = Clock::now();
  auto run = run_child_process(spec, token);
  ASSERT_TRUE(run) << run.error();
  EXPECT_LT(Clock::now() - start, 20s);  // the child's exit ended the grace
  EXPECT_EQ(run->end, ProcessEnd::Cancelled);
  EXPECT_EQ(started_pid, run->pid);
  std::ifstream cleaned(marker);
  std::string word;
  cleaned >> word;
  EXPECT_EQ(word, "cleaned");
  EXPECT_TRUE(gone_within(std::stoi(run->stdout_data), 5s));
  std::remove(marker.c_str());
}

TEST(ChildProcess, ChildIgnoringTermIsKilledAfterTheGrace) {
  ProcessSpec spec = shell("trap '' TERM; echo ready; sleep 30");
  spec.terminate_grace = 200ms;
  CancellationToken token;
  spec.on_stdout = [token](std::string_view) { token.cancel(); };
  auto start = Clock::now();
  auto run = run_child_process(spec, token);
  ASSERT_TRUE(run) << run.error();
  EXPECT_LT(Clock::now() - start, 20s);
  EXPECT_EQ(run->end, ProcessEnd::Cancelled);
  EXPECT_TRUE(process_gone(run->pid));
}

TEST(ChildProcess, TimeOutSaysWhichLimitEndedIt) {
  ProcessSpec by_deadline = shell("sleep 30");
  by_deadline.deadline = Clock::now() + 200ms;
  auto deadline_run = run_child_process(by_deadline, CancellationToken());
  ASSERT_TRUE(deadline_run) << deadline_run.error();
  EXPECT_EQ(deadline_run->end, ProcessEnd::TimedOut);
  EXPECT_TRUE(deadline_run->deadline_reached);

  ProcessSpec by_idle = shell("sleep 30");
  by_idle.idle_timeout = 200ms;
  by_idle.deadline = Clock::now() + 60s;
  auto idle_run = run_child_process(by_idle, CancellationToken());
  ASSERT_TRUE(idle_run) << idle_run.error();
  EXPECT_EQ(idle_run->end, ProcessEnd::TimedOut);
  EXPECT_FALSE(idle_run->deadline_reached);
}

}  // namespace
}  // namespace vorandel_platform
