// The loop with the real compaction component: threshold compactions between turns and
// the overflow recovery, with a summariser that records its prompts.

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent_fakes.h"
#include "vorandel_agent/agent_loop.h"
#include "vorandel_ai/types_json.h"

namespace vorandel_agent::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Both vectors sit behind shared pointers, so copies of this struct and the callbacks it hands out
// work on the same data. A test can therefore move its config into the loop and still read the
// recorded prompts afterwards.
struct RecordingSummarizer {
  std::shared_ptr<std::vector<std::string>> prompts = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<vorandel_platform::Result<std::string, std::string>>> answers =
      std::make_shared<std::vector<vorandel_platform::Result<std::string, std::string>>>();

  agent_loop::Summarizer summarizer() const {
    // The capture copies the two pointers rather than `this`, so the callback does not depend on
    // the lifetime of the recorder.
    return [prompts = prompts, answers = answers](const std::string& prompt) {
      prompts->push_back(prompt);
      // Answers are used up in the order they were queued. front() needs a non-empty vector, so a
      // test queues one answer for each summariser call it expects.
      auto answer = answers->front();
      answers->erase(answers->begin());
      return answer;
    };
  }
};

agent_loop::AgentLoopConfig config_with(const std::shared_ptr<FakeProvider>& provider,
                                        EventLog& log, const RecordingSummarizer& summarizer) {
  agent_loop::AgentLoopConfig config;
  config.provider = provider;
  config.model = "m";
  config.system_prompt = "base";
  config.messages = user_says("hi");
  config.tools = {echo_tool("search")};
  config.on_event = log.callback();
  config.max_turns = 8;
  config.compaction = agent_loop::AgentCompactionConfig{};
  config.compaction->summarizer = summarizer.summarizer();
  // Replies with over_the_window() report 1000 tokens against this 500, and nothing is held in
  // reserve. Keeping 1 recent token pushes the cut as late as it can go: [hi, call, result] splits
  // into 1 and 2, because a tool result stays with its call.
  config.compaction->context_window = 500;
  config.compaction->reserve_tokens = 0;
  config.compaction->keep_recent_tokens = 1;
  return config;
}

ai::TokenUsage over_the_window() { return {1000, 10, std::nullopt, std::nullopt}; }

// The second compaction of a run summarises exactly what the first left: its covered
// count is kept in the coordinates of the working list, apart from the run's total.
TEST(CompactionInTheLoop, TwoThresholdCompactionsLoseNothing) {
  // Two tool turns over the window give two points between turns where compaction is due. The
  // third reply calls no tool, which ends the run.
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{
      streamed(reply({tool_use("t1", "search", {{"q", 1}})}, over_the_window())),
      streamed(reply({tool_use("t2", "search", {{"q", 2}})}, over_the_window())),
      streamed(reply({text_block("done")}))});
  EventLog log;
  RecordingSummarizer summarizer;
  summarizer.answers->push_back(std::string("S1"));
  summarizer.answers->push_back(std::string("S2"));

  auto result = agent_loop::agent_loop(config_with(provider, log, summarizer));
  ASSERT_TRUE(result);
  // The numbers are the messages summarised and the messages kept. First "hi" goes and the t1 pair
  // stays; then the t1 pair goes and the t2 pair stays.
  EXPECT_THAT(log.lines(), Contains("compaction Threshold 1 2"));
  EXPECT_THAT(log.lines(), Contains("compaction Threshold 2 2"));

  ASSERT_EQ(summarizer.prompts->size(), 2u);
  EXPECT_THAT((*summarizer.prompts)[0], HasSubstr("历史会话：\nUser: hi"));
  const std::string& update = (*summarizer.prompts)[1];
  // The update prompt carries the earlier summary plus the messages that left the list since, so
  // "hi" is represented through S1.
  EXPECT_THAT(update, HasSubstr("已有摘要：\nS1\n"));
  EXPECT_THAT(update, HasSubstr("新增会话：\nAssistant: [tool_use:search] {\"q\":1}\n\nUser: [tool_result:t1]"));
  // The t2 call is still in the working list at this point, so it must not be summarised as well.
  EXPECT_THAT(update, ::testing::Not(HasSubstr("{\"q\":2}")));

  auto requests = provider->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_THAT(*requests[1].system, HasSubstr("<history_summary>"));
  EXPECT_THAT(*requests[1].system, HasSubstr("\n\nS1\n</history_summary>"));
  // The new summary takes over in the system prompt of the next request, having absorbed S1
  // through the update prompt.
  EXPECT_THAT(*requests[2].system, HasSubstr("\n\nS2\n</history_summary>"));
  EXPECT_EQ(requests[2].messages.size(), 2u);  // the second call and its result
}

// Compactions cut into the run's own messages; the outcome still holds each of them,
// whole and in order, and the summary with the count of messages it stands for.
TEST(CompactionInTheLoop, OutcomeKeepsEveryAddedMessageAndTheSummary) {
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{
      streamed(reply({tool_use("t1", "search", {{"q", 1}})}, over_the_window())),
      streamed(reply({tool_use("t2", "search", {{"q", 2}})}, over_the_window())),
      streamed(reply({text_block("done")}))});
  EventLog log;
  RecordingSummarizer summarizer;
  summarizer.answers->push_back(std::string("S1"));
  summarizer.answers->push_back(std::string("S2"));
  auto outcome = agent_loop::run_agent_loop(config_with(provider, log, summarizer));
  ASSERT_TRUE(outcome);
  std::vector<std::string> added;
  // Compact JSON text lets one substring check identify a message. The opening quote in "id"
  // matters: it keeps the check for a call from matching the "tool_use_id" of a result.
  for (const ai::Message& message : outcome->added_messages) {
    added.push_back(vorandel_ai::types::serialize(message).dump());
  }
  // Two calls, two results and the final text. "hi" came in with the config, so it does not count
  // as added.
  ASSERT_EQ(added.size(), 5u);
  EXPECT_THAT(added[0], HasSubstr(R"("id":"t1")"));
  EXPECT_THAT(added[1], HasSubstr(R"("tool_use_id":"t1")"));
  EXPECT_THAT(added[2], HasSubstr(R"("id":"t2")"));
  EXPECT_THAT(added[3], HasSubstr(R"("tool_use_id":"t2")"));
  EXPECT_THAT(added[4], HasSubstr("done"));
  // "hi" and the first call and its result went into the summaries: 1, then 2 more.
  EXPECT_EQ(outcome->summary, (agent_loop::SummaryState{"S2", 3}));
  // What is left of the working list: the t2 call, its result and "done". With the 3 summarised
  // messages that makes 6, which is "hi" plus the 5 added ones.
  EXPECT_EQ(outcome->messages.size(), 3u);
}

// The single reply is over the window but calls no tool, so the run ends with no further turn to
// compact for.
TEST(CompactionInTheLoop, NoSummaryWhenNothingWasSummarised) {
  auto provider = std::make_shared<FakeProvider>(
      std::vector<Script>{streamed(reply({text_block("done")}, over_the_window()))});
  EventLog log;
  RecordingSummarizer summarizer;
  auto config = config_with(provider, log, summarizer);
  // A summary handed in from before must not come back as this run's outcome, which reports a
  // summary only when the run made one.
  config.compaction->previous_summary = agent_loop::SummaryState{"S0", 1};
  auto outcome = agent_loop::run_agent_loop(std::move(config));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->summary);
  EXPECT_EQ(outcome->added_messages.size(), 1u);
  EXPECT_TRUE(summarizer.prompts->empty());
}

TEST(CompactionInTheLoop, OverflowThatCannotBeCompactedEndsTheRun) {
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{
      {failure("prompt is too long: 900000 tokens")}});
  EventLog log;
  RecordingSummarizer summarizer;
  // The summariser's own error text has to reach the caller, appended to the loop's message.
  summarizer.answers->push_back(vorandel_platform::Failure{std::string("HTTP 429: slow down")});
  auto config = config_with(provider, log, summarizer);
  // Three messages give the compaction something older than the last user message to summarise, so
  // the summariser really is called.
  config.messages = {user_says("a")[0], ai::Message{ai::Message::Assistant{{text_block("b")}, {}, {}}},
                     user_says("c")[0]};

  auto result = agent_loop::agent_loop(std::move(config));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Context overflow and compaction failed: HTTP 429: slow down");
  // One prompt means the failed summary was not tried again, although its error is a rate limit.
  EXPECT_EQ(summarizer.prompts->size(), 1u);
}

// The provider fails once with a context length error and then answers. The loop has to recognise
// the overflow from that text, compact, and send the request again.
TEST(CompactionInTheLoop, OverflowCompactsAndRepeatsTheCallOnce) {
  auto provider = std::make_shared<FakeProvider>(std::vector<Script>{
      {failure("This model's maximum context length is 8192 tokens")},
      streamed(reply({text_block("ok")}))});
  EventLog log;
  RecordingSummarizer summarizer;
  summarizer.answers->push_back(std::string("S"));
  auto config = config_with(provider, log, summarizer);
  config.compaction->enabled = false;  // the overflow path compacts regardless
  config.messages = {user_says("a")[0], ai::Message{ai::Message::Assistant{{text_block("b")}, {}, {}}},
                     user_says("c")[0]};

  auto result = agent_loop::agent_loop(std::move(config));
  ASSERT_TRUE(result);
  // "a" and "b" were summarised and "c" was kept, which is why the repeated request below holds a
  // single message.
  EXPECT_THAT(log.lines(), Contains("compaction Overflow 2 1"));
  auto requests = provider->requests();
  // The fake provider counts the failed call too, so two requests mean exactly one repeat.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].messages.size(), 1u);
  EXPECT_THAT(*requests[1].system, HasSubstr("\n\nS\n</history_summary>"));
}

}  // namespace
}  // namespace vorandel_agent::testing
