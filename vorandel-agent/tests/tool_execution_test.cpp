// One turn's tool calls: hooks, lookup, denial, events and concurrency.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent_fakes.h"
#include "tool_execution.h"

namespace vorandel_agent::testing {
namespace {

using agent_loop::ToolOutcome;
using ::testing::ElementsAre;

// The surroundings of one turn. A test fills in the tools, hooks and token, calls run, then reads
// the log, which outlives the run and so can be checked even after run has thrown.
struct Turn {
  std::vector<tools::ToolHandle> tools;
  std::vector<types::PreToolHook> pre;
  std::vector<types::PostToolHook> post;
  vorandel_platform::CancellationToken token;
  EventLog log;

  std::vector<ToolOutcome> run(const std::vector<ai::ContentBlock::ToolUse>& calls) {
    agent_loop::ToolMap map;
    // The map is keyed by the name each tool reports, so of two tools with the same name the later
    // one would be used.
    for (const auto& tool : tools) map[std::string(tool->name())] = tool;
    types::EventCallback on_event = log.callback();
    return agent_loop::execute_tools_concurrently(calls, {map, token, on_event, pre, post});
  }
};

ai::ContentBlock::ToolUse use(std::string id, std::string name, nlohmann::json input) {
  return {std::move(id), std::move(name), std::move(input)};
}

// Folds the error flag into the text, so that one comparison checks both: an error result
// "Aborted" reads "error Aborted". std::get throws if the outcome holds anything but a tool
// result.
std::string stored_text(const ToolOutcome& outcome) {
  const auto& result = std::get<ai::UserContentBlock::ToolResult>(outcome.result.value);
  return (result.is_error ? "error " : "") + ai::as_text(result.content);
}

// Makes a hook that replaces the call's input and, when seen is not null, notes the input it was
// shown. The vector must outlive the hook, which keeps only the pointer.
types::PreToolHook replace_with(nlohmann::json input, std::vector<std::string>* seen) {
  return [input, seen](tools::ToolCall call) {
    if (seen) seen->push_back(call.input.dump());
    // (the optional spelt out: from nlohmann-json 3.12 on, a json converts to an optional
    // itself, and that competes with the optional's own constructor)
    return types::PreToolUseResult{std::nullopt, std::optional<nlohmann::json>(input), std::nullopt,
                                   false};
  };
}

TEST(ToolExecution, HookReplacementsTheLastWinsAndHooksSeeTheRequest) {
  Turn turn;
  turn.tools = {echo_tool("echo")};
  std::vector<std::string> seen;
  // Both hooks are shown the requested {"v":0}, not each other's replacement. The echo tool then
  // gets the last one, {"v":2}, which is also the input that tool_start reports.
  turn.pre = {replace_with({{"v", 1}}, &seen), replace_with({{"v", 2}}, &seen)};
  auto outcomes = turn.run({use("a", "echo", {{"v", 0}})});
  EXPECT_THAT(seen, ElementsAre(R"({"v":0})", R"({"v":0})"));
  EXPECT_EQ(stored_text(outcomes[0]), R"({"v":2})");
  EXPECT_TRUE(outcomes[0].continue_run);
  EXPECT_THAT(turn.log.lines(), ElementsAre(R"(tool_start a {"v":2})", R"(tool_end a {"v":2})"));
}

TEST(ToolExecution, BlockingHookDiscardsReplacement) {
  Turn turn;
  turn.tools = {echo_tool("echo")};
  // The first hook replaces the input and the second blocks the call, so the replacement must
  // leave no trace: the event below carries the requested {"v":0}. The word "mine" turns up in
  // neither the stored result nor the event.
  turn.pre = {replace_with({{"v", 1}}, nullptr), [](tools::ToolCall) {
                return types::PreToolUseResult{"mine", std::nullopt, std::nullopt, true};
              }};
  auto outcomes = turn.run({use("a", "echo", {{"v", 0}})});
  EXPECT_EQ(stored_text(outcomes[0]),
            R"(error {"kind":"tool_blocked","reason":"blocked by hook","source":null})");
  // A block also ends the run, unlike an unknown tool or a cancelled call, after which
  // continue_run stays true.
  EXPECT_FALSE(outcomes[0].continue_run);
  auto events = turn.log.events();
  // The single event is the block itself; a call stopped by a hook never reports tool_start. The
  // assertion also guards the access to events[0].
  ASSERT_EQ(events.size(), 1u);
  const auto& blocked = std::get<types::AgentEvent::ToolBlocked>(events[0].value);
  EXPECT_EQ(blocked.call.input, nlohmann::json({{"v", 0}}));
  EXPECT_EQ(blocked.reason, "blocked by hook");
  EXPECT_FALSE(blocked.source);
}

TEST(ToolExecution, UnknownToolRunsHooksButEmitsNothing) {
  Turn turn;
  int hook_calls = 0;
  // The hook returns an empty result, so it neither replaces nor blocks. Its count shows that
  // hooks run even for a name that no tool has.
  turn.pre = {[&](tools::ToolCall) {
    ++hook_calls;
    return types::PreToolUseResult{};
  }};
  auto outcomes = turn.run({use("a", "missing", {})});
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(stored_text(outcomes[0]), "error Unknown tool: missing");
  EXPECT_TRUE(outcomes[0].continue_run);
  EXPECT_TRUE(turn.log.events().empty());
}

TEST(ToolExecution, DenialsBecomeBlockedCalls) {
  struct Case {
    tools::ToolResult tool_result;
    bool via_post_hook;
    bool denied;
  };
  // A denial is an error result whose text begins with "Permission denied:" once leading blanks
  // are skipped. The same words in an ordinary result are no denial, as the second case shows. In
  // the third the tool succeeds and the post hook puts the denial in its place, so the check looks
  // at the result after the hooks.
  const Case cases[] = {
      {tools::ToolResult::error("  Permission denied: no"), false, true},
      {tools::ToolResult::text("Permission denied: just text"), false, false},
      {tools::ToolResult::error("Permission denied: by hook"), true, true},
  };
  for (const Case& c : cases) {
    Turn turn;
    turn.tools = {std::make_shared<FakeTool>("t", [&](const auto&, const auto&, const auto*) {
      return c.via_post_hook ? tools::ToolResult::text("fine") : c.tool_result;
    })};
    if (c.via_post_hook) {
      turn.post = {[&](tools::ToolCall, tools::ToolResult) { return c.tool_result; }};
    }
    auto outcomes = turn.run({use("a", "t", {})});
    EXPECT_EQ(outcomes[0].continue_run, !c.denied);
    auto lines = turn.log.lines();
    // The tool has run by the time a denial is known, so tool_start is logged first and
    // tool_blocked takes the place of tool_end.
    ASSERT_EQ(lines.size(), 2u);
    if (c.denied) {
      EXPECT_EQ(lines[1], "tool_blocked a blocked by explicit human deny explicit_human_deny");
      EXPECT_EQ(stored_text(outcomes[0]),
                R"(error {"kind":"tool_blocked","reason":"blocked by explicit human deny",)"
                R"("source":"explicit_human_deny"})");
    } else {
      EXPECT_THAT(lines[1], ::testing::StartsWith("tool_end a"));
    }
  }
}

TEST(ToolExecution, CancelledRunAbortsEveryCallSilently) {
  Turn turn;
  turn.tools = {echo_tool("echo")};
  // Cancelled before the turn starts, so neither call reports a start or an end, yet each still
  // gets a result to store.
  turn.token.cancel();
  auto outcomes = turn.run({use("a", "echo", {}), use("b", "echo", {})});
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(stored_text(outcome), "error Aborted");
    EXPECT_TRUE(outcome.continue_run);
  }
  EXPECT_TRUE(turn.log.events().empty());
}

TEST(ToolExecution, CallsRunTogetherAndComeBackInOrder) {
  // The first call finishes only after the second has reported progress and ended,
  // which is only possible when both run at once.
  Turn turn;
  turn.tools = {
      std::make_shared<FakeTool>("slow",
                                 [&](const auto&, const auto&, const auto*) {
                                   // Holds the first call until the second has ended. Were the
                                   // calls run one after the other, that line could not be logged
                                   // while this one waits.
                                   turn.log.wait_for("tool_end 2 fast done");
                                   return tools::ToolResult::text("slow done");
                                 }),
      std::make_shared<FakeTool>("fast", [&](const auto&, const auto&, const tools::ToolUpdate* update) {
        (*update)(tools::ToolResult::text("half"));
        return tools::ToolResult::text("fast done");
      })};
  auto outcomes = turn.run({use("1", "slow", {}), use("2", "fast", {})});
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(stored_text(outcomes[0]), "slow done");
  EXPECT_EQ(stored_text(outcomes[1]), "fast done");
  auto lines = turn.log.lines();
  // A line that is missing gets the position lines.size(), behind all others, so EXPECT_LT fails
  // when its left-hand line was never logged.
  auto position = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  EXPECT_LT(position("tool_update 2 half"), position("tool_end 1 slow done"));
  EXPECT_LT(position("tool_end 2 fast done"), position("tool_end 1 slow done"));
}

// A fault that escapes a tool (memory ran out, say) cannot leave the call's thread, which
// would end the process: the loop's thread meets it once the turn's other calls have ended.
TEST(ToolExecution, AFaultInACallReachesTheLoopAfterTheOtherCallsEnd) {
  Turn turn;
  // The failing call comes first, so the other one is shown to finish even though a fault came
  // before it in the list.
  turn.tools = {echo_tool("echo"),
                std::make_shared<FakeTool>(
                    "failing", [](const auto&, const auto&, const auto*) -> tools::ToolResult {
                      throw std::bad_alloc();
                    })};
  EXPECT_THROW(turn.run({use("1", "failing", {}), use("2", "echo", {{"a", 1}})}), std::bad_alloc);
  // The log is read after the exception has left run, so finding the echo call's end there shows
  // that run waited for it before throwing.
  EXPECT_THAT(turn.log.lines(), ::testing::Contains(R"(tool_end 2 {"a":1})"));
}

}  // namespace
}  // namespace vorandel_agent::testing
