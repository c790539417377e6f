// The turn loop driven end to end by a scripted provider and fake tools.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "agent_fakes.h"
#include "agent_loop_internal.h"
#include "turn_rules.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_tools/discovery/tool_search.h"

namespace vorandel_agent::testing {
namespace {

using agent_loop::AgentLoopConfig;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Run {
  std::shared_ptr<FakeProvider> provider;
  EventLog log;
  vorandel_platform::Result<std::vector<ai::Message>, std::string> result{std::vector<ai::Message>{}};
};

// The defaults give one user message, no tools and a budget of eight turns. The config keeps a
// callback into `log`, so the log must live until the run has returned.
AgentLoopConfig config_for(const std::shared_ptr<FakeProvider>& provider, EventLog& log,
                           std::vector<tools::ToolHandle> tool_list = {}, std::uint32_t max_turns = 8) {
  AgentLoopConfig config;
  config.provider = provider;
  config.model = "m";
  config.system_prompt = "base";
  config.messages = user_says("hi");
  config.tools = std::move(tool_list);
  config.on_event = log.callback();
  config.max_turns = max_turns;
  return config;
}

ai::TokenUsage usage(std::uint32_t in, std::uint32_t out) { return {in, out, std::nullopt, std::nullopt}; }

std::string user_text(const ai::Message& message) {
  // Works only for a user message holding a plain string; std::get throws if it holds blocks, as a
  // tool result message does.
  return std::get<std::string>(std::get<ai::Message::User>(message.value).content.value);
}

// A budget of zero is not an error: the history comes back unchanged, and the start and end events
// are still sent.
TEST(AgentLoop, MaxTurnsZeroCallsNoModel) {
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{});
  EventLog log;
  auto result = agent_loop::agent_loop(config_for(provider, log, {}, 0));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, user_says("hi"));
  EXPECT_THAT(log.lines(), ElementsAre("agent_start", "agent_end max_turns"));
  EXPECT_TRUE(provider->requests().empty());
}

// Fixes the event order of a plain turn: the deltas, the complete message, its usage and then the
// end of the turn. The tool is never called; it is there to show how its snippet and guideline
// reach the system prompt.
TEST(AgentLoop, TextReplyCompletesInOneTurn) {
  auto answer = reply({text_block("Hello")}, usage(10, 2));
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{streamed(answer)});
  EventLog log;
  auto tool = echo_tool("search");
  tool->snippet_ = "finds things";
  tool->guidelines_ = std::vector<std::string_view>{"be brief"};
  auto result = agent_loop::agent_loop(config_for(provider, log, {tool}));
  ASSERT_TRUE(result);
  EXPECT_THAT(log.lines(),
              ElementsAre("agent_start", "turn_start 1", "text_delta Hello",
                          R"(message_complete [{"text":"Hello","type":"text"}])", "usage 10/2",
                          "turn_end 1", "agent_end completed"));
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[1], ai::to_message(answer));
  auto requests = provider->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].system, "base\n\n# Tool guidelines\n- search: finds things\n  - be brief");
  ASSERT_TRUE(requests[0].tools);
  EXPECT_EQ((*requests[0].tools)[0].name, "search");
  // The config sets neither limit nor temperature, so both must stay unset in the request.
  EXPECT_FALSE(requests[0].max_tokens);
  EXPECT_FALSE(requests[0].temperature);
}

// Without tools the field is absent rather than an empty list, and the prompt gets no guidelines
// heading.
TEST(AgentLoop, NoToolsSendsNoToolsField) {
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{streamed(reply({text_block("x")}))});
  EventLog log;
  ASSERT_TRUE(agent_loop::agent_loop(config_for(provider, log)));
  EXPECT_FALSE(provider->requests()[0].tools.has_value());
  EXPECT_EQ(provider->requests()[0].system, "base");
}

// The tool runs only after the whole reply has arrived, so message_complete comes before
// tool_start. Both tool events fall inside turn 1, and the answer opens turn 2.
TEST(AgentLoop, ToolTurnThenAnswer) {
  auto call = reply({text_block("Looking"), tool_use("t1", "search", {{"q", "a"}})});
  auto answer = reply({text_block("Found")});
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{streamed(call), streamed(answer)});
  EventLog log;
  auto result = agent_loop::agent_loop(config_for(provider, log, {echo_tool("search")}));
  ASSERT_TRUE(result);
  EXPECT_THAT(log.lines(),
              ElementsAre("agent_start", "turn_start 1", "text_delta Looking", "tool_call_start t1",
                          "tool_use_start t1 search", R"(tool_input_delta t1 {"q":"a"})",
                          ::testing::StartsWith("message_complete"), R"(tool_start t1 {"q":"a"})",
                          R"(tool_end t1 {"q":"a"})", "turn_end 1", "turn_start 2",
                          "text_delta Found", ::testing::StartsWith("message_complete"),
                          "turn_end 2", "agent_end completed"));
  // The four messages are the question, the reply with the call, the tool result and the answer.
  // The result is stored as a user message, here at index 2.
  ASSERT_EQ(result->size(), 4u);
  auto stored = std::get<ai::Message::User>((*result)[2].value);
  auto blocks = std::get<ai::UserContent::Blocks>(stored.content.value);
  ASSERT_EQ(blocks.size(), 1u);
  auto tool_result = std::get<ai::UserContentBlock::ToolResult>(blocks[0].value);
  EXPECT_EQ(tool_result.tool_use_id, "t1");
  EXPECT_EQ(ai::as_text(tool_result.content), R"({"q":"a"})");
  // The second request carries the tool result.
  EXPECT_EQ(provider->requests()[1].messages.size(), 3u);
}

// Thinking and two spaces count as an empty reply. Its turn sends usage and turn_end but no
// message_complete, because the blocks are held for the next reply.
TEST(AgentLoop, EmptyReplyIsRetriedOnceWithoutTools) {
  auto empty = reply({ai::ContentBlock{ai::ContentBlock::Thinking{"hmm"}}, text_block("  ")},
                     usage(5, 1));
  auto second = reply({text_block("Answer")});
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{streamed(empty), streamed(second)});
  EventLog log;
  auto result = agent_loop::agent_loop(config_for(provider, log, {echo_tool("search")}, 1));
  ASSERT_TRUE(result);
  // The retry turn runs although the budget of one turn is used up.
  EXPECT_THAT(log.lines(),
              ElementsAre("agent_start", "turn_start 1", "thinking_delta hmm", "text_delta   ",
                          "usage 5/1", "turn_end 1", "turn_start 2", "text_delta Answer",
                          ::testing::StartsWith("message_complete"), "turn_end 2",
                          "agent_end completed"));
  auto requests = provider->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[1].tools.has_value());
  // The two messages are the question and the retry prompt. The empty reply is not sent back to
  // the model.
  ASSERT_EQ(requests[1].messages.size(), 2u);
  EXPECT_EQ(user_text(requests[1].messages[1]), agent_loop::kFinalReplyRetryPrompt);
  // The stored reply holds the empty reply's blocks in front of its own.
  ASSERT_EQ(result->size(), 2u);
  auto stored = std::get<ai::Message::Assistant>((*result)[1].value);
  EXPECT_EQ(stored.content.size(), 3u);
  EXPECT_EQ(stored.content[2], text_block("Answer"));
}

// The second empty reply is accepted as final, because the single retry is spent. The run still
// ends as completed.
TEST(AgentLoop, EmptyReplyRetryHappensOncePerRun) {
  auto empty = reply({text_block("")});
  auto provider =
      std::make_shared<FakeProvider>(std::vector<Script>{streamed(empty), streamed(empty)});
  EventLog log;
  auto result = agent_loop::agent_loop(config_for(provider, log));
  ASSERT_TRUE(result);
  EXPECT_EQ(log.lines().back(), "agent_end completed");
  EXPECT_EQ(provider->requests().size(), 2u);
  ASSERT_EQ(result->size(), 2u);
  // One empty block comes from each reply: the held one first, then that of the retry.
  EXPECT_EQ(std::get<ai::Message::Assistant>((*result)[1].value).content.size(), 2u);
}

// The three calls differ in id and in the order of keys, at the top level and inside "r", but have
// the same signature. The third one ends the run with max_turns, although only three of the eight
// turns are used.
TEST(AgentLoop, ThirdIdenticalCallsEndTheRun) {
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{
      streamed(reply({tool_use("a", "search", {{"q", 1}, {"r", {{"y", 1}, {"x", 2}}}})})),
      streamed(reply({tool_use("b", "search", {{"r", {{"x", 2}, {"y", 1}}}, {"q", 1}})})),
      streamed(reply({tool_use("c", "search", {{"q", 1}, {"r", {{"x", 2}, {"y", 1}}}})})),
  });
  EventLog log;
  int runs = 0;
  auto tool = std::make_shared<FakeTool>("search", [&](const auto&, const auto&, const auto*) {
    ++runs;
    return tools::ToolResult::text("ok");
  });
  auto result = agent_loop::agent_loop(config_for(provider, log, {tool}));
  ASSERT_TRUE(result);
  // The third call is recognised before its tool runs, so the body is entered only twice.
  EXPECT_EQ(runs, 2);
  auto lines = log.lines();
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
              ElementsAre(::testing::StartsWith("message_complete"), "turn_end 3",
                          "agent_end max_turns"));
  // Six messages: the question, two pairs of call and result, and the third reply, which has no
  // result after it.
  ASSERT_EQ(result->size(), 6u);
  EXPECT_TRUE(std::holds_alternative<ai::Message::Assistant>(result->back().value));
}

// The call with q = 2 stands between the two calls with q = 1, so no two neighbouring turns have
// the same signature. The run goes on to its fourth reply and completes normally.
TEST(AgentLoop, CallsRepeatedWithSomethingBetweenAreNoRepetition) {
  auto same = [] { return streamed(reply({tool_use("a", "search", {{"q", 1}})})); };
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{
      same(), streamed(reply({tool_use("b", "search", {{"q", 2}})})), same(),
      streamed(reply({text_block("done")}))});
  EventLog log;
  auto result = agent_loop::agent_loop(config_for(provider, log, {echo_tool("search")}));
  ASSERT_TRUE(result);
  EXPECT_EQ(log.lines().back(), "agent_end completed");
}

// Each turn calls the tool with a new input, so every turn makes progress.
std::vector<Script> progressing_turns(int count) {
  std::vector<Script> scripts;
  for (int i = 0; i < count; ++i) {
    // The changing "n" gives each turn its own signature; identical calls would end the run at the
    // third turn.
    scripts.push_back(streamed(reply({tool_use(fmt::format("c{}", i), "search", {{"n", i}})})));
  }
  return scripts;
}

TEST(AgentLoop, TurnBudgetAndAutoExtension) {
  struct Case {
    bool extend;
    std::uint32_t expected_turns;
  };
  // With extension the limit grows from 2 to 10 and then to 18, that is 2 + 2 * 8. The first two
  // turns already supply the two progress marks an extension needs.
  for (const Case& c : {Case{false, 2}, Case{true, 18}}) {
    // Thirty scripts are more than either case uses, so the turn budget is what stops the run, not
    // the end of the scripts.
    auto provider = std::make_shared<FakeProvider>(progressing_turns(30));
    EventLog log;
    auto config = config_for(provider, log, {echo_tool("search")}, 2);
    config.enable_auto_extend_max_turns = c.extend;
    auto result = agent_loop::agent_loop(std::move(config));
    ASSERT_TRUE(result);
    // Two extensions of 8 at most.
    EXPECT_EQ(provider->requests().size(), c.expected_turns) << c.extend;
    EXPECT_EQ(log.lines().back(), "agent_end max_turns");
  }
}

// Text that was already streamed stays in the log, but the broken reply gets neither
// message_complete nor turn_end. The returned error is the same text as in the agent_end event.
TEST(AgentLoop, ModelErrorEndsWithErrorAndNoTurnEnd) {
  auto provider = std::make_shared<FakeProvider>(
      std::vector<Script>{{text("partial"), failure("HTTP 400: bad request")}});
  EventLog log;
  auto result = agent_loop::agent_loop(config_for(provider, log));
  ASSERT_FALSE(result);
  // The prefix is not part of the scripted message; it belongs to the text for the RequestFailed
  // kind, which failure() uses by default.
  EXPECT_EQ(result.error(), "HTTP request failed: HTTP 400: bad request");
  EXPECT_THAT(log.lines(), ElementsAre("agent_start", "turn_start 1", "text_delta partial",
                                       "agent_end error: " + result.error()));
}

// An abort while waiting for the model is a successful result with the history as it was, not an
// error.
TEST(AgentLoop, CancelWhileModelIsSilentEndsAborted) {
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{{Silence{}}});
  EventLog log;
  auto config = config_for(provider, log);
  // Taken before the config is moved into the run. The copy must refer to the same cancellation
  // state for the other thread to reach the stream.
  vorandel_platform::CancellationToken token = config.cancel_token;
  std::thread canceller([provider, token] {
    // Waiting for the request makes sure the turn has started; an earlier cancellation could give
    // a different list of events.
    provider->wait_for_requests(1);
    token.cancel();
  });
  auto result = agent_loop::agent_loop(std::move(config));
  // Joined before any ASSERT, because a failing one returns from the test and destroying a
  // joinable thread terminates the program.
  canceller.join();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, user_says("hi"));
  EXPECT_THAT(log.lines(), ElementsAre("agent_start", "turn_start 1", "agent_end aborted"));
  EXPECT_EQ(provider->requests().size(), 1u);  // no retry after the cancellation
}

// A cancelled tool still gets its result stored, so the history does not end with an unanswered
// call. The turn is closed before the run reports the abort.
TEST(AgentLoop, CancelWhileToolRunsStoresResultsThenAborts) {
  auto provider = std::make_shared<FakeProvider>(
      std::vector<Script>{streamed(reply({tool_use("t1", "wait", nlohmann::json::object())}))});
  EventLog log;
  auto tool = std::make_shared<FakeTool>("wait", [](const auto&, const auto& cancel, const auto*) {
    // Holds the tool until the token fires. The canceller waits for the tool_start line, so the
    // cancellation falls within the tool phase and not in the model call.
    cancel.wait();
    return tools::ToolResult::error("cancelled");
  });
  auto config = config_for(provider, log, {tool});
  vorandel_platform::CancellationToken token = config.cancel_token;
  std::thread canceller([&log, token] {
    log.wait_for("tool_start t1 {}");
    token.cancel();
  });
  auto result = agent_loop::agent_loop(std::move(config));
  canceller.join();
  ASSERT_TRUE(result);
  // The question, the reply with the call, and the tool's error result.
  EXPECT_EQ(result->size(), 3u);
  auto lines = log.lines();
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
              ElementsAre("tool_end t1 error cancelled", "turn_end 1", "agent_end aborted"));
}

// The scripted search result mixes one usable name with an empty name, an entry without a name, a
// duplicate and an unknown tool. Only "ocr" may be added, and only once.
TEST(AgentLoop, DeferredToolIsOfferedAfterDiscovery) {
  auto search = std::make_shared<FakeTool>("tool_search", [](const auto&, const auto&, const auto*) {
    return tools::ToolResult::text(
        R"({"matches":[{"name":"ocr"},{"name":""},{"x":1},{"name":"ocr"},{"name":"nope"}]})");
  });
  auto ocr = echo_tool("ocr");
  ocr->deferred_ = true;
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{
      streamed(reply({tool_use("s", "tool_search", {{"query", "ocr"}})})),
      streamed(reply({text_block("ok")}))});
  EventLog log;
  ASSERT_TRUE(agent_loop::agent_loop(config_for(provider, log, {ocr, search})));
  auto requests = provider->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The deferred tool comes first in the config, yet the first request offers only tool_search.
  // Once found, it is placed after the base tools.
  ASSERT_EQ(requests[0].tools->size(), 1u);
  ASSERT_EQ(requests[1].tools->size(), 2u);
  EXPECT_EQ((*requests[1].tools)[0].name, "tool_search");
  EXPECT_EQ((*requests[1].tools)[1].name, "ocr");
}

// Uses the real search tool in place of a scripted answer, so its output format is checked against
// what the loop reads. The query has spaces and capitals around a lower-case tool name, and "fax"
// must stay hidden.
TEST(AgentLoop, ToolSearchRevealsOnlyTheDeferredToolsItFinds) {
  auto ocr = echo_tool("ocr");
  ocr->deferred_ = true;
  auto fax = echo_tool("fax");
  fax->deferred_ = true;
  auto search = std::make_shared<vorandel_tools::tool_search::ToolSearchTool>(
      vorandel_tools::tool_search::deferred_catalogue({ocr, fax}));
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{
      streamed(reply({tool_use("s", "tool_search", {{"query", " OCR "}})})),
      streamed(reply({text_block("ok")}))});
  EventLog log;
  ASSERT_TRUE(agent_loop::agent_loop(config_for(provider, log, {ocr, fax, search})));
  auto requests = provider->requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto names = [](const ai::StreamOptions& request) {
    std::vector<std::string> found;
    // Reads the optional without a check, so it suits only requests that carry tools.
    for (const auto& tool : *request.tools) found.push_back(tool.name);
    return found;
  };
  EXPECT_THAT(names(requests[0]), ElementsAre("tool_search"));
  EXPECT_THAT(names(requests[1]), ElementsAre("tool_search", "ocr"));
}

// The tool never runs, but its call is still answered in the history with a JSON note. One script
// is enough, because the run ends after this turn without asking the model again.
TEST(AgentLoop, BlockedCallEndsCompletedAfterTheTurn) {
  auto provider = std::make_shared<FakeProvider>(
      std::vector<Script>{streamed(reply({tool_use("t1", "search", {{"q", 1}})}))});
  EventLog log;
  auto config = config_for(provider, log, {echo_tool("search")});
  config.pre_tool_hooks.push_back([](tools::ToolCall) {
    return types::PreToolUseResult{"nope", std::nullopt, types::ToolBlockSource::PolicyDeny, true};
  });
  auto result = agent_loop::agent_loop(std::move(config));
  ASSERT_TRUE(result);
  auto lines = log.lines();
  // Both the event and the stored result say "blocked by hook"; the hook's own text "nope" appears
  // in neither.
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
              ElementsAre("tool_blocked t1 blocked by hook policy_deny", "turn_end 1",
                          "agent_end completed"));
  auto stored = std::get<ai::UserContent::Blocks>(std::get<ai::Message::User>(result->back().value).content.value);
  EXPECT_EQ(ai::as_text(std::get<ai::UserContentBlock::ToolResult>(stored[0].value).content),
            R"({"kind":"tool_blocked","reason":"blocked by hook","source":"policy_deny"})");
}

// A compaction service that records its calls; the loop's threshold and overflow
// paths run against it.
struct FakeCompaction {
  int compactions = 0;
  bool threshold = false;
  bool fail = false;
  // The first two functions capture this object, so it must outlive the service and the run using
  // it.
  agent_loop::CompactionService service() {
    return {
        .check_threshold = [this](const auto&, const auto&, const auto&) { return threshold; },
        .compact = [this](const std::vector<ai::Message>& messages, const std::string& prompt,
                          const auto&, const auto&, types::CompactionReason reason)
            -> vorandel_platform::Result<agent_loop::CompactionResult, std::string> {
          ++compactions;
          // Cleared before the failure check, so the threshold asks for compaction once, even when
          // that attempt fails.
          threshold = false;
          if (fail) return vorandel_platform::Failure{std::string("summariser down")};
          // Keeps only the last message and counts the rest as compacted: three messages give 2
          // compacted and 1 kept.
          return agent_loop::CompactionResult{prompt, {messages.back()}, "S", messages.size() - 1,
                                               reason};
        },
        .inject_summary =
            [](const std::string& prompt, const std::string& summary) {
              // The bar makes an added summary visible in the request's prompt: "base" and "S"
              // become "base|S".
              return summary.empty() ? prompt : prompt + "|" + summary;
            },
    };
  }
};

AgentLoopConfig with_compaction(AgentLoopConfig config) {
  // Having a value here is what turns compaction on for a run. The fake service ignores the
  // summarizer, which is set only to complete the settings.
  config.compaction = agent_loop::AgentCompactionConfig{};
  config.compaction->summarizer = [](const std::string&) {
    return vorandel_platform::Result<std::string, std::string>(std::string("S"));
  };
  return config;
}

// Covers a compaction that helps, one after which the repeated call overflows again, and one that
// fails. Each case must compact exactly once, so a second overflow ends the run with the model's
// error instead of starting a loop.
TEST(AgentLoop, OverflowCompactsOnceAndRepeatsTheCall) {
  struct Case {
    std::vector<Script> scripts;
    bool fail;
    std::string last_line;
  };
  // The failure has the ordinary request kind, so it is the message text that marks it as an
  // overflow.
  const Script overflow = {failure("exceeds the context window")};
  const Case cases[] = {
      {{overflow, streamed(reply({text_block("ok")}))}, false, "agent_end completed"},
      {{overflow, overflow}, false,
       "agent_end error: HTTP request failed: exceeds the context window"},
      {{overflow}, true,
       "agent_end error: Context overflow and compaction failed: summariser down"},
  };
  for (const Case& c : cases) {
    auto provider = std::make_shared<FakeProvider>(c.scripts);
    EventLog log;
    FakeCompaction compaction;
    compaction.fail = c.fail;
    auto result =
        agent_loop::run_agent(with_compaction(config_for(provider, log)), compaction.service());
    EXPECT_EQ(compaction.compactions, 1);
    EXPECT_EQ(log.lines().back(), c.last_line);
    if (!c.fail) {
      // The history is only the question, so nothing is compacted and one message is kept, hence
      // "0 1". The repeated call must already use the prompt with the summary.
      EXPECT_THAT(log.lines(), ::testing::Contains("compaction Overflow 0 1"));
      EXPECT_EQ(provider->requests().back().system, "base|S");
    }
  }
}

// The service is available, but the config has no compaction settings, so the overflow is returned
// as an error and the service is not asked to compact.
TEST(AgentLoop, OverflowWithoutCompactionSettingsIsAnError) {
  auto provider = std::make_shared<FakeProvider>(
      std::vector<Script>{{failure("exceeds the context window")}});
  EventLog log;
  FakeCompaction compaction;
  auto result = agent_loop::run_agent(config_for(provider, log), compaction.service());
  EXPECT_FALSE(result);
  EXPECT_EQ(compaction.compactions, 0);
}

// Unlike after an overflow, a failed compaction here does not end the run: the next turn starts
// with the full history and no compaction event is logged.
TEST(AgentLoop, ThresholdCompactionRunsBeforeTheNextTurn) {
  for (bool fail : {false, true}) {
    EventLog log;
    auto fresh = std::make_shared<FakeProvider>(std::vector<Script>{
        streamed(reply({tool_use("t1", "search", {{"q", 1}})})), streamed(reply({text_block("ok")}))});
    FakeCompaction compaction;
    compaction.threshold = true;
    compaction.fail = fail;
    auto result = agent_loop::run_agent(
        with_compaction(config_for(fresh, log, {echo_tool("search")})), compaction.service());
    ASSERT_TRUE(result);
    auto lines = log.lines();
    auto turn_end = std::find(lines.begin(), lines.end(), "turn_end 1");
    ASSERT_NE(turn_end, lines.end());
    if (fail) {
      EXPECT_EQ(*(turn_end + 1), "turn_start 2");
      // Question, call and result make three messages. They all remain after a failure; after a
      // success the log shows "2 1" and only the last one is sent, together with the summary in
      // the prompt.
      EXPECT_EQ(fresh->requests()[1].messages.size(), 3u);
    } else {
      EXPECT_EQ(*(turn_end + 1), "compaction Threshold 2 1");
      EXPECT_EQ(fresh->requests()[1].messages.size(), 1u);
      EXPECT_EQ(fresh->requests()[1].system, "base|S");
    }
  }
}

}  // namespace
}  // namespace vorandel_agent::testing
