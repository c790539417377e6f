// Running command hooks: which run, what their output means, time-outs, and
// the summaries reported for each run.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "handler/hooks/runner.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_platform/testing/wait.h"
#include "vorandel_platform/thread.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::CancellationToken;
using vorandel_platform::testing::eventually;
using vorandel_platform::testing::pid_in;
using vorandel_platform::testing::process_ended;
using vorandel_platform::testing::read_bytes;

// Runs real shell commands as hooks and checks the outcome, the events and the summaries they lead
// to. This helper builds an enabled, trusted command entry without a matcher, which tests then
// alter to make it unfit to run. The HookRunner tests pass such entries through run_hooks, which
// gathers the events while the hooks run and hands them back with the outcome. The HookCommand
// tests go one level lower and run a single command to check its input, its time-out and its
// failures.
HookDiscoveryEntry hook(std::string command, HookEventName event = HookEventName::PreToolUse,
                        std::optional<std::uint64_t> timeout = std::nullopt) {
  HookDiscoveryEntry entry;
  entry.metadata.key = "k:" + command;
  entry.metadata.event_name = event;
  entry.metadata.source_path = "/cfg/hooks.json";
  entry.metadata.trust_status = HookTrustStatus::Trusted;
  entry.metadata.status_message = "Checking";
  entry.handler = CommandHook{timeout, std::move(command), std::nullopt, "Checking", false};
  return entry;
}

// Runs the hooks and keeps what the callback saw.
struct HookRuns {
  HookExecutionOutcome outcome;
  std::vector<HookRuntimeEvent> events;

  // Leaves out the Started events, so the size of the result is the number of runs that finished.
  std::vector<HookRunSummary> completed() const {
    std::vector<HookRunSummary> runs;
    for (const auto& event : events) {
      if (event.kind == HookRuntimeEvent::Kind::Completed) runs.push_back(event.run);
    }
    return runs;
  }
};

HookRuns run_hooks(const std::vector<HookDiscoveryEntry>& entries,
                   HookEventName event = HookEventName::PreToolUse,
                   std::optional<std::string> subject = "write", json payload = json::object(),
                   const CancellationToken& cancel = CancellationToken()) {
  HookRuns result;
  std::mutex mutex;
  result.outcome = run_hooks_for_event(
      entries, event, subject, std::nullopt, payload,
      [&](const HookRuntimeEvent& e) {
        // Guards the list in case events are reported from another thread. It is read without the
        // lock only after run_hooks_for_event has returned.
        std::lock_guard lock(mutex);
        result.events.push_back(e);
      },
      cancel);
  return result;
}

TEST(HookRunner, WhatACommandPrintsDecidesTheRun) {
  struct Case {
    std::string command;
    HookEventName event;
    HookRunStatus status;
    // A completed run keeps the hook's own message, a blocked one shows the reason, and a failed
    // one shows its exit status.
    std::optional<std::string> status_message;
    bool blocked;
    std::optional<std::string> reason;
    std::vector<std::pair<HookOutputEntryKind, std::string>> entries;
  };
  using K = HookOutputEntryKind;
  const auto pre = HookEventName::PreToolUse;
  // Output counts as instructions only when it is a JSON object, with white space around it
  // ignored; other text, even the array [false], becomes feedback. An empty reason is kept as it
  // is, and only an absent one gets the default text. A failing exit status outweighs what was
  // printed: the case that prints continue false and then exits with 1 does not block, and its
  // stderr text is not among the entries.
  const Case cases[] = {
      {R"(echo '{"continue":false}')",
       pre,
       HookRunStatus::Blocked,
       "blocked by hook",
       true,
       "blocked by hook",
       {}},
      {R"(echo '{"continue":false,"reason":"no writes"}')",
       pre,
       HookRunStatus::Blocked,
       "no writes",
       true,
       "no writes",
       {}},
      {R"(echo '{"continue":false,"reason":""}')", pre, HookRunStatus::Blocked, "", true, "", {}},
      {R"(printf '  {"continue":false}\n\n')",
       pre,
       HookRunStatus::Blocked,
       "blocked by hook",
       true,
       "blocked by hook",
       {}},
      // Blocking after the tool ran would change nothing.
      {R"(echo '{"continue":false}')",
       HookEventName::PostToolUse,
       HookRunStatus::Completed,
       "Checking",
       false,
       std::nullopt,
       {}},
      {"echo plain words",
       pre,
       HookRunStatus::Completed,
       "Checking",
       false,
       std::nullopt,
       {{K::Feedback, "plain words"}}},
      {R"(echo '[false]')",
       pre,
       HookRunStatus::Completed,
       "Checking",
       false,
       std::nullopt,
       {{K::Feedback, "[false]"}}},
      {R"(echo '{"systemMessage":"all good"}')",
       pre,
       HookRunStatus::Completed,
       "Checking",
       false,
       std::nullopt,
       {{K::Feedback, "all good"}}},
      {R"(echo '{"continue":true,"systemMessage":"s"}'; echo ' careful ' >&2)",
       pre,
       HookRunStatus::Completed,
       "Checking",
       false,
       std::nullopt,
       {{K::Feedback, "s"}, {K::Warning, "careful"}}},
      {"exit 2",
       pre,
       HookRunStatus::Failed,
       "hook command exited with status 2",
       false,
       std::nullopt,
       {{K::Error, "hook command exited with status 2"}}},
      {R"(echo '{"continue":false}'; echo oops >&2; exit 1)",
       pre,
       HookRunStatus::Failed,
       "hook command exited with status 1",
       false,
       std::nullopt,
       {{K::Error, "hook command exited with status 1"}}},
      {"kill -9 $$",
       pre,
       HookRunStatus::Failed,
       "hook command exited with status unknown",
       false,
       std::nullopt,
       {{K::Error, "hook command exited with status unknown"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    HookRuns result = run_hooks({hook(c.command, c.event)}, c.event);
    EXPECT_EQ(result.outcome.blocked, c.blocked);
    EXPECT_EQ(result.outcome.reason, c.reason);
    auto runs = result.completed();
    // Stops the case here if there is no completed run, since the lines below index the first one.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].status, c.status);
    EXPECT_EQ(runs[0].status_message, c.status_message);
    std::vector<std::pair<HookOutputEntryKind, std::string>> entries;
    for (const auto& entry : runs[0].entries) entries.emplace_back(entry.kind, entry.text);
    EXPECT_EQ(entries, c.entries);
  }
}

TEST(HookRunner, OnlyEnabledTrustedMatchingCommandsOfTheEventRun) {
  // Each entry after the first differs from a runnable one in what should keep it from running.
  // The indexes matter below: 0 is the plain hook, 3 and 4 are the untrusted and modified ones,
  // and 5 is the one with the matcher.
  std::vector<HookDiscoveryEntry> entries;
  entries.push_back(hook("echo runs"));
  entries.push_back(hook("echo other event", HookEventName::PostToolUse));
  entries.push_back(hook("echo disabled"));
  entries.back().metadata.enabled = false;
  for (auto status : {HookTrustStatus::Untrusted, HookTrustStatus::Modified}) {
    entries.push_back(hook("echo not trusted"));
    entries.back().metadata.trust_status = status;
  }
  entries.push_back(hook("echo matcher"));
  entries.back().metadata.matcher = "read";
  entries.push_back(hook("echo prompt"));
  entries.back().handler = PromptHook{};
  // Without this, the missing trust requirement could not be ruled out as the cause; now only the
  // handler type can keep the prompt from running.
  entries.back().metadata.requires_trust = false;
  entries.push_back(hook("echo permission", HookEventName::PermissionRequest));

  HookRuns result = run_hooks(entries);
  // Two events are one run, started and completed, so the seven other entries did not even start.
  ASSERT_EQ(result.events.size(), 2u);
  EXPECT_EQ(result.events[0].run.key, "k:echo runs");
  // No subject: only hooks without a matcher.
  entries[5].metadata.matcher.reset();
  // With its matcher gone, entry 5 runs beside entry 0, which makes two. A hook without a matcher
  // needs no subject.
  EXPECT_EQ(run_hooks(entries, HookEventName::PreToolUse, std::nullopt).completed().size(), 2u);
}

TEST(HookRunner, AFailedRunBlocksNothingAndABlockingOneStopsTheWalk) {
  // The first hook fails and the walk goes on, the second supplies a new input, and the third
  // blocks. The fourth is never started.
  HookRuns result = run_hooks({hook("exit 2"), hook(R"(echo '{"toolInput":{"path":"first"}}')"),
                               hook(R"(echo '{"toolInput":{"path":"second"},"continue":false}')"),
                               hook("echo never")});
  EXPECT_TRUE(result.outcome.blocked);
  // The input stays that of the second hook: a run that blocks does not replace it with its own
  // toolInput.
  EXPECT_EQ(result.outcome.updated_input, (json{{"path", "first"}}));
  ASSERT_EQ(result.events.size(), 6u);  // three runs, each started and completed
  for (const auto& event : result.events) EXPECT_NE(event.run.key, "k:echo never");
  // Both events of a run share one id, and the next run gets another: events 0 and 1 belong to the
  // first hook, event 2 to the second.
  EXPECT_EQ(result.events[0].run.id, result.events[1].run.id);
  EXPECT_NE(result.events[0].run.id, result.events[2].run.id);
}

TEST(HookRunner, TheSummaryAsTheHostSeesIt) {
  HookRuns result = run_hooks({hook("true")});
  ASSERT_EQ(result.events.size(), 2u);
  const HookRunSummary& started = result.events[0].run;
  const HookRunSummary& completed = result.events[1].run;
  EXPECT_TRUE(started.id.starts_with("hook-"));
  // Five characters of prefix and 36 that follow it.
  EXPECT_EQ(started.id.size(), 41u);
  // Comparing the whole object also shows that a running summary has no completed_at and no
  // duration_ms.
  EXPECT_EQ(to_json(started), (json{{"id", started.id},
                                    {"key", "k:true"},
                                    {"event_name", "PreToolUse"},
                                    {"handler_type", "command"},
                                    {"source_path", "/cfg/hooks.json"},
                                    {"source", "user"},
                                    {"display_order", 0},
                                    {"status", "running"},
                                    {"status_message", "Checking"},
                                    {"started_at", started.started_at},
                                    {"entries", json::array()}}));
  json done = to_json(completed);
  EXPECT_EQ(done["status"], "completed");
  EXPECT_EQ(done["started_at"], started.started_at);
  // The duration has to be exactly the difference of the two reported times, not a separate
  // measurement that could be off by a millisecond.
  EXPECT_EQ(done["duration_ms"].get<std::int64_t>(),
            done["completed_at"].get<std::int64_t>() - started.started_at);
  EXPECT_GT(started.started_at, 0);
}

TEST(HookCommand, ThePayloadGoesToStandardInputOnly) {
  vorandel_platform::testing::TempDir temp("vorandel-hook-stdin");
  const fs::path seen = temp.path() / "seen";
  const json payload = {{"tool_name", "write"}, {"tool_input", {{"path", "a b;$(x)"}}}};
  // The relative file names land in the temp dir because it is the command's working directory.
  // The second file records the shell's arguments, which must be empty.
  auto result = execute_hook_command("cat > seen; printf '%s' \"$*\" > args", temp.path().string(),
                                     payload, std::nullopt, CancellationToken());
  ASSERT_TRUE(result) << result.error().message();
  // The keys come out sorted, tool_input before tool_name, because nlohmann::json keeps objects in
  // key order. The $(x) arrives as plain text since the shell never sees the payload as code.
  EXPECT_EQ(read_bytes(seen), R"j({"tool_input":{"path":"a b;$(x)"},"tool_name":"write"})j");
  EXPECT_EQ(read_bytes(temp.path() / "args"), "");
}

TEST(HookCommand, TimeOutsAreClamped) {
  // No value means 10 seconds. Given values are held between 1 and 300, so 0 becomes 1, 7 stays
  // and 1000 becomes 300.
  EXPECT_EQ(hook_timeout(std::nullopt), std::chrono::seconds(10));
  EXPECT_EQ(hook_timeout(0), std::chrono::seconds(1));
  EXPECT_EQ(hook_timeout(7), std::chrono::seconds(7));
  EXPECT_EQ(hook_timeout(1000), std::chrono::seconds(300));
  // The command is one argument to sh -c, so the shell splits "x y" and not the runner.
  EXPECT_EQ(shell_command("x y", "/w").argv, (std::vector<std::string>{"sh", "-c", "x y"}));
  EXPECT_EQ(shell_command("x y", "/w").cwd, "/w");
}

TEST(HookCommand, ATimeOutKillsTheWholeGroupEvenWhileThePayloadIsUnread) {
  vorandel_platform::testing::TempDir temp("vorandel-hook-timeout");
  const fs::path child = temp.path() / "child";
  // Far more than a pipe holds, and the command never reads it.
  const json payload = {{"prompt", std::string(4 * 1024 * 1024, 'x')}};
  // The time-out counts from the start of the shell, which a busy machine can make too late
  // for the shell to name its child within the shortest (0 stands for one second): a longer
  // one is tried then.
  for (const std::uint64_t timeout : {0, 4, 16}) {
    // The sleep is a child of the shell, and wait keeps the shell alive until the time-out.
    // Killing only the shell would leave the sleep running.
    auto result = execute_hook_command("sleep 300 & echo $! > child; wait", temp.path().string(),
                                       payload, timeout, CancellationToken());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HookCommandError::Kind::TimedOut);
    EXPECT_EQ(result.error().message(), "hook command timed out");
    if (pid_in(child)) break;
  }
  const auto pid = pid_in(child);
  ASSERT_TRUE(pid) << "the hook never named its child";
  // Polled because the child may take a moment to disappear after the kill.
  EXPECT_TRUE(eventually([&] { return process_ended(*pid); }));
}

TEST(HookRunner, ACancelledRunStopsWithoutACompletedSummary) {
  vorandel_platform::testing::TempDir temp("vorandel-hook-cancel");
  const fs::path started = temp.path() / "started";
  CancellationToken cancel;
  // Cancelled while the first hook runs.
  vorandel_platform::JoiningThread canceller(std::thread([&] {
    eventually([&] { return fs::exists(started) || cancel.is_cancelled(); });
    cancel.cancel();
  }));
  HookRuns result =
      run_hooks({hook("touch '" + started.string() + "'; sleep 30"), hook("echo never")},
                HookEventName::PreToolUse, "write", json::object(), cancel);
  // Ends the canceller's wait if the run returned without the file ever appearing.
  cancel.cancel();
  EXPECT_TRUE(fs::exists(started));
  EXPECT_FALSE(result.outcome.blocked);
  // The single Started event is the first hook's. It gets no Completed event, and the second hook
  // never starts.
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].kind, HookRuntimeEvent::Kind::Started);
}

TEST(HookCommand, AMissingDirectoryIsASpawnFailure) {
  // The command itself would succeed, so the failure can only come from the working directory.
  auto result = execute_hook_command("true", "/nonexistent/dir", json::object(), std::nullopt,
                                     CancellationToken());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HookCommandError::Kind::SpawnFailed);
  // Only the prefix is fixed; what follows depends on the cause of the failure.
  EXPECT_TRUE(result.error().message().starts_with("failed to spawn hook command: "))
      << result.error().message();
}

}  // namespace
}  // namespace vorandel_cli_core::handler::hooks
