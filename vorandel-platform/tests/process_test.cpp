#include "vorandel_platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "vorandel_platform/testing/wait.h"

namespace vorandel_platform {
namespace {

using namespace std::chrono_literals;
using Clock = ProcessSpec::Clock;
using testing::eventually;
using testing::process_ended;

ProcessSpec shell(std::string script) { return ProcessSpec{.argv = {"sh", "-c", std::move(script)}}; }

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

// Runs `spec` and stops it once it has written a whole line: by a cancel from its output, or
// by its deadline. The deadline counts from before the start, which a busy machine can make
// late enough for the deadline to come first; a longer one is tried then. The run must end
// within a few seconds of the stop.
auto run_stopped_early(ProcessSpec spec, bool by_cancel) {
  CancellationToken token;
  bool wrote_a_line = false;
  Clock::time_point stop;
  spec.on_stdout = [&, on_stdout = spec.on_stdout](std::string_view chunk) {
    if (on_stdout) on_stdout(chunk);
    if (wrote_a_line || chunk.find('\n') == std::string_view::npos) return;
    wrote_a_line = true;
    if (by_cancel) {
      stop = Clock::now();
      token.cancel();
    }
  };
  for (auto limit = by_cancel ? std::chrono::milliseconds(testing::kPatience) : 300ms;;
       limit *= 4) {
    // A cancelled run gets a far deadline too: a child that never writes a line still ends.
    const Clock::time_point deadline = spec.deadline.emplace(Clock::now() + limit);
    if (!by_cancel) stop = deadline;
    auto run = run_child_process(spec, token);
    if (run && !wrote_a_line && !by_cancel && limit < 10s) continue;
    EXPECT_TRUE(wrote_a_line) << "the child wrote no whole line";
    if (run) {
      EXPECT_EQ(run->end, by_cancel ? ProcessEnd::Cancelled : ProcessEnd::TimedOut);
    }
    EXPECT_LT(Clock::now() - stop, 5s);
    return run;
  }
}

// The child starts a grandchild, prints its pid and waits: both must die on a stop.
TEST(ChildProcess, TimeoutAndCancelKillTheWholeGroup) {
  for (bool by_cancel : {false, true}) {
    SCOPED_TRACE(by_cancel ? "cancel" : "deadline");
    auto run = run_stopped_early(shell("sleep 30 & echo $!; wait"), by_cancel);
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(process_ended(run->pid));  // reaped
    const auto grandchild = testing::pid_line(run->stdout_data);
    ASSERT_TRUE(grandchild) << run->stdout_data;
    EXPECT_TRUE(eventually([&] { return process_ended(*grandchild); }));
  }
}

TEST(ChildProcess, IdleTimeoutCountsSilenceNotRunTime) {
  // The silence counts from before the start: a busy machine can start the shell too late to
  // print within the first time-out; a longer one is tried then.
  for (auto idle = 300ms;; idle *= 4) {
    ProcessSpec silent = shell("echo a; sleep 30");
    silent.idle_timeout = idle;
    auto stopped = run_child_process(silent, CancellationToken());
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->end, ProcessEnd::TimedOut);
    if (stopped->stdout_data.empty() && idle < 10s) continue;
    EXPECT_EQ(stopped->stdout_data, "a\n");
    break;
  }

  // Output for three seconds, never more than about a tenth of a second apart.
  ProcessSpec chatty = shell("for i in $(seq 1 30); do echo $i; sleep 0.1; done");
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
  const auto grandchild = testing::pid_line(run->stdout_data);
  ASSERT_TRUE(grandchild) << run->stdout_data;
  EXPECT_TRUE(eventually([&] { return process_ended(*grandchild); }));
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
  EXPECT_TRUE(process_ended(run->pid));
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

// The tests above take its word that a child or a grandchild ended: it must tell a process
// that still runs from one that has exited, reaped or not.
TEST(ProcessEnded, TellsARunningProcessFromAnExitedOneBeforeAndAfterItsReaping) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_FALSE(process_ended(child));
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  EXPECT_TRUE(eventually([&] { return process_ended(child); }));  // not reaped yet
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));  // looking at it did not reap it
  EXPECT_TRUE(process_ended(child));
}

}  // namespace
}  // namespace vorandel_platform
