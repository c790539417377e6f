// End to end: chats that run programs through run_process, against a fake model server.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "agent/chat_e2e_fixture.h"
#include "vorandel_platform/testing/proc.h"
#include "vorandel_platform/testing/wait.h"

namespace vorandel_cli_core::testing {
namespace {

using vorandel_platform::testing::eventually;
using vorandel_platform::testing::pid_in;
using vorandel_platform::testing::process_ended;

class RunProcessEndToEnd : public ChatEndToEnd {};

// The processes whose command line holds `marker`.
std::vector<int> processes_with(const std::string& marker) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Process directories in /proc are named by their pid; entries such as "self" or "meminfo" are
    // passed over.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    // The arguments in cmdline are separated by NUL bytes, so a marker must lie within one
    // argument to be found. A process that ended since the listing, or a zombie, yields an empty
    // text and is not counted.
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (text.find(marker) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// Reads a line such as "VmRSS:   5120 kB": the first 6 characters are the label, and stoul skips
// the blanks and stops at the unit, giving 5120. The result is 0 when the process is gone or the
// line is absent.
std::size_t resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  }
  return 0;
}

TEST_F(RunProcessEndToEnd, RunProcessResultsAndArgumentChecksReachTheModel) {
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call(
                      "call_1", "run_process",
                      {{"mode", "direct"}, {"program", "printf"}, {"args", {"%s", "hello"}}})));
  // Even an empty args array is refused in terminal mode. The refusal goes back to the model as a
  // tool result, so the run carries on with the next call.
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call(
                      "call_2", "run_process",
                      {{"mode", "terminal"}, {"command", "ls"}, {"args", json::array()}})));
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_3", "run_process",
                                                {{"mode", "terminal"}, {"command", "seq 1 150"}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Done."})));
  send(chat("c1", {{"message", "run things"}}));
  auto ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
  ASSERT_EQ(ends.size(), 3u);
  // Parsed values are compared, so the order of keys does not matter. printf adds no newline,
  // hence the bare "hello".
  EXPECT_EQ(ends[0]["data"]["result"],
            json::parse(R"({"content":[{"text":"hello","type":"text"}],"is_error":false})"));
  EXPECT_EQ(ends[1]["data"]["result"]["is_error"], true);
  EXPECT_EQ(tool_end_text(ends[1]),
            "run_process with mode=terminal requires command: string. Do not pass args in "
            "terminal mode; use mode=direct for argv.");
  // 150 lines are 151 pieces: the last 100 are kept behind the marker.
  std::string kept;
  // The piece after the final newline is empty. The 100 kept are therefore the 99 numbers from 52
  // to 150 and that empty piece, and the numbers 1 to 51 are the 51 cut.
  for (int i = 52; i <= 150; ++i) kept += std::to_string(i) + "\n";
  EXPECT_EQ(tool_end_text(ends[2]), "[... 51 lines truncated ...]\n" + kept);

  auto bodies = requests_to("/v1/chat/completions");
  // Three tool calls and the closing text make four requests. Each result travels in the request
  // that follows its call, so the first is in bodies[1] and the third in bodies[3].
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_NE(bodies[1]["messages"].dump().find("hello"), std::string::npos);
  EXPECT_NE(bodies[3]["messages"].dump().find("lines truncated"), std::string::npos);
}

TEST_F(RunProcessEndToEnd, RunProcessTimeOutLeavesNoProcessBehind) {
  const fs::path pid_file = dir_ / "sleeper.pid";
  // The silence counts from the start of the shell, which a busy machine can make too late
  // for the shell to name its sleeper within the first time-out: a longer one is tried then.
  for (const int timeout : {1, 4, 16}) {
    const std::string seconds = std::to_string(timeout);
    // The shell puts a sleep in the background, writes down its pid and waits. Ending only the
    // shell would leave that sleep running for the rest of its 30 seconds, which is what this test
    // looks for.
    server_.enqueue("/v1/chat/completions",
                    event_stream(openai_tool_call(
                        "call_1", "run_process",
                        {{"mode", "terminal"},
                         {"command", "sleep 30 & echo $! > " + pid_file.string() + "; wait"},
                         {"timeout", timeout}})));
    server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Too slow."})));
    send(chat("c" + seconds, {{"message", "wait"}}));
    auto ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["data"]["result"],
              json::parse(R"({"content":[{"text":"Command timed out after )" + seconds +
                          R"(s","type":"text"}],"is_error":true})"));
    if (pid_in(pid_file)) break;
  }
  // The server reaped the shell; the sleeper it named must end too.
  const auto sleeper = pid_in(pid_file);
  ASSERT_TRUE(sleeper) << "the shell never named its sleeper";
  // The sleeper is no child of this test and loses its parent when the shell ends, so its end is
  // awaited rather than expected at once.
  EXPECT_TRUE(eventually([&] { return process_ended(*sleeper); }));
}

// A child that prints without end: the server's memory stays flat while it
// runs, live updates keep coming, and cancelling the chat stops the child.
TEST_F(RunProcessEndToEnd, EndlessOutputKeepsMemoryFlatAndCancelStopsIt) {
  VORANDEL_SKIP_WITHOUT_PROC("the server's resident size and the processes that run");
  // The marker is both what `yes` prints and part of its command line. The pid of the test program
  // keeps a parallel run's child from matching.
  const std::string marker = "vorandel-e2e-endless-" + std::to_string(::getpid());
  server_.enqueue(
      "/v1/chat/completions",
      event_stream(openai_tool_call(
          "call_1", "run_process",
          {{"mode", "direct"}, {"program", "yes"}, {"args", {marker}}, {"timeout", 5}})));
  send(chat("c1", {{"message", "print forever"}}));
  // Counts only tool_update lines and reads past the others. next_line gives nothing when the
  // output ends or its patience runs out, so a server that falls silent fails the test instead of
  // hanging it.
  auto await_updates = [&](int count) {
    for (int seen = 0; seen < count;) {
      auto line = driver_->next_line();
      ASSERT_TRUE(line);
      if (line->find(R"("event":"tool_update")") != std::string::npos) ++seen;
    }
  };
  await_updates(5);
  // Measured after five updates, so that the cost of starting the run is already part of the
  // baseline.
  const std::size_t early = resident_kib(driver_->pid());
  await_updates(20);  // two more seconds of output at least
  const std::size_t late = resident_kib(driver_->pid());
  // Both figures are in KiB, so the allowance is 64 MiB. It is added to the early figure because
  // subtracting unsigned values would wrap around if memory had shrunk.
  EXPECT_LT(late, early + 64 * 1024) << early << " KiB, then " << late << " KiB";
  // Shows that the search does find the running child; without this, the empty result at the end
  // would prove nothing.
  EXPECT_FALSE(processes_with(marker).empty());

  send({{"id", "x1"}, {"method", "agent.cancel"}, {"params", {{"target_id", "c1"}}}});
  auto lines = driver_->lines_until(R"("event":"done")");
  auto ends = tool_events(lines, "tool_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(tool_end_text(ends[0]), "Command cancelled");
  EXPECT_EQ(lines.back(),
            R"({"data":{"end_reason":"aborted","session_id":"s1"},"event":"done","id":"c1"})");
  // Checked once, without waiting: the child must already be gone when the done line is written.
  EXPECT_TRUE(processes_with(marker).empty());
}

}  // namespace
}  // namespace vorandel_cli_core::testing
