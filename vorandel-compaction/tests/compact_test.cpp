/*
 * Checks compact against a fake provider that gives set answers and records the prompts it
 * received. Messages of 100 estimated tokens make the cuts predictable: with the fixture's budget
 * of 300, a conversation of two or more pairs is cut at its last user turn, because the third
 * message from the end is an answer and the search then moves forward. The tests compare the
 * summary, the kept messages, the count and the prompts.
 */
#include "vorandel_compaction/compact.h"

#include <gtest/gtest.h>

#include "fake_summary_provider.h"
#include "message_builders.h"
#include "vorandel_compaction/prompts.h"
#include "vorandel_compaction/trim.h"

namespace vorandel_compaction {
namespace {

using namespace testing;
using types::CompactionReason;
using types::SummaryState;

constexpr std::string_view kPrompt = "You are Vorandel.";

// A message of 100 estimated tokens that names itself.
std::string named(const std::string& name) {
  std::string text = "<" + name + ">";
  // Padding to 400 bytes gives 400 / 4 = 100 tokens; the brackets let a test find the name again.
  text.resize(400, '.');
  return text;
}

// u0, a0, u1, a1, ...: `pairs` user turns and answers of 100 tokens each.
std::vector<ai::Message> conversation(int first, int pairs) {
  std::vector<ai::Message> messages;
  // Numbering starts at first, so a batch added later continues the names without repeating one.
  for (int i = first; i < first + pairs; ++i) {
    messages.push_back(user(named("u" + std::to_string(i))));
    messages.push_back(assistant_text(named("a" + std::to_string(i))));
  }
  return messages;
}

// run reads config at the time of the call, so a test may change the budget or the summariser
// beforehand.
class CompactTest : public ::testing::Test {
 protected:
  CompactTest() {
    config.summarizer = provider_summarizer(provider);
    config.keep_recent_tokens = 300;
  }

  auto run(std::span<const ai::Message> messages, std::optional<SummaryState> previous = {},
           CompactionReason reason = CompactionReason::Threshold) {
    return compact::compact(messages, kPrompt, previous, config, reason);
  }

  std::shared_ptr<FakeSummaryProvider> provider = std::make_shared<FakeSummaryProvider>();
  types::CompactionConfig config;
};

// The cases hold at most 200 tokens against a budget of 300, so the cut is 0. The coverage counts
// 3 and 9 exceed the lists on purpose: they play no part when nothing is cut.
TEST_F(CompactTest, NothingToCutCallsNoSummariser) {
  struct Case {
    const char* name;
    std::vector<ai::Message> messages;
    std::optional<SummaryState> previous;
    std::string summary;
    std::string system_prompt;
  };
  const Case cases[] = {
      {"empty, no summary", {}, std::nullopt, "", std::string(kPrompt)},
      {"empty, previous summary", {}, SummaryState{"old", 3}, "old",
       compact::inject_summary_into_prompt(kPrompt, "old")},
      {"below the budget keeps a previous summary", conversation(0, 1), SummaryState{"old", 9},
       "old", compact::inject_summary_into_prompt(kPrompt, "old")},
      {"blank previous summary is handed back", conversation(0, 1), SummaryState{" ", 1}, " ",
       std::string(kPrompt)},
  };
  for (const auto& c : cases) {
    auto result = run(c.messages, c.previous, CompactionReason::Overflow);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->compacted_count, 0u) << c.name;
    EXPECT_EQ(result->messages, c.messages) << c.name;
    EXPECT_EQ(result->summary, c.summary) << c.name;
    EXPECT_EQ(result->system_prompt, c.system_prompt) << c.name;
    EXPECT_EQ(result->reason, CompactionReason::Overflow) << c.name;
  }
  // One check after the loop is enough, since the cases share a provider.
  EXPECT_TRUE(provider->prompts().empty());
}

TEST_F(CompactTest, SummarisesTheMessagesBeforeTheCut) {
  // The last four messages reach 400 exactly, and the first of them is a user turn, so the cut
  // stays there without moving.
  config.keep_recent_tokens = 400;
  auto messages = conversation(0, 4);  // cut at u2 (index 4)
  struct Case {
    const char* name;
    std::optional<SummaryState> previous;
    std::optional<std::string> prompt;  // none: the summariser is not called
    std::string summary;
  };
  // These messages hold no tool results, so the limit of 2000 passed below does not affect the
  // transcripts.
  std::span<const ai::Message> all(messages);
  const Case cases[] = {
      {"fresh", std::nullopt,
       prompts::build_fresh_prompt(trim::render_messages_for_summary(all.first(4), 2000)), "new"},
      {"blank previous counts as none", SummaryState{"\n ", 2},
       prompts::build_fresh_prompt(trim::render_messages_for_summary(all.first(4), 2000)), "new"},
      {"update with the uncovered messages", SummaryState{"old", 1},
       prompts::build_update_prompt("old", trim::render_messages_for_summary(all.subspan(1, 3), 2000)),
       "new"},
      {"covered up to the cut reuses the summary", SummaryState{"old", 4}, std::nullopt, "old"},
      {"covered beyond the cut reuses the summary", SummaryState{"old", 7}, std::nullopt, "old"},
  };
  for (const auto& c : cases) {
    // A new provider for each case, so that its recorded prompts belong to that case alone; the
    // summariser has to be built from it again.
    provider = std::make_shared<FakeSummaryProvider>();
    config.summarizer = provider_summarizer(provider);
    provider->answer(std::string("new"));
    auto result = run(messages, c.previous);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(provider->prompts(),
              c.prompt ? std::vector<std::string>{*c.prompt} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(result->summary, c.summary) << c.name;
    EXPECT_EQ(result->compacted_count, 4u) << c.name;
    EXPECT_EQ(result->messages, std::vector<ai::Message>(messages.begin() + 4, messages.end()))
        << c.name;
    EXPECT_EQ(result->system_prompt, compact::inject_summary_into_prompt(kPrompt, c.summary))
        << c.name;
  }
}

TEST_F(CompactTest, SummariserReadsResultsUntrimmedWhileKeptOnesAreTrimmed) {
  // u3 alone is one token and reaches this budget, so the cut is 7.
  config.keep_recent_tokens = 1;
  std::vector<ai::Message> messages = {
      user("u0"), tool_call("t0", "read", {}), tool_result("t0", std::string(5000, 'x')),
      user("u1"), tool_call("t1", "read", {}), tool_result("t1", std::string(5000, 'y')),
      user("u2"), user("u3")};
  // Both results lie before the second-to-last user turn, so both are trimmed.
  auto result = run(messages);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->compacted_count, 7u);
  ASSERT_EQ(provider->prompts().size(), 1u);
  // Finding 2000 characters right before the blank line shows the transcript's own limit at work
  // and not the shorter preview. u2 is summarised too, so a blank line also follows the second
  // result.
  for (char c : {'x', 'y'}) {
    EXPECT_NE(provider->prompts()[0].find("] " + std::string(2000, c) + "\n\n"), std::string::npos);
  }

  // Even untrimmed, the two results come to 1250 tokens each, so the total stays below this
  // budget.
  config.keep_recent_tokens = 3000;  // now the cut is at u0: everything is kept
  auto kept = run(messages);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->compacted_count, 0u);
  // 2 and 5 are the tool results; trimming keeps a string content a string, which the std::get
  // below relies on.
  for (std::size_t i : {2, 5}) {
    const auto& blocks = std::get<ai::UserContent::Blocks>(
        std::get<ai::Message::User>(kept->messages[i].value).content.value);
    EXPECT_TRUE(std::get<std::string>(
                    std::get<ai::UserContentBlock::ToolResult>(blocks[0].value).content.value)
                    .starts_with(trim::kTrimmedToolResultMarker));
  }
  EXPECT_EQ(kept->messages[7], messages[7]);
}

TEST_F(CompactTest, SummariserErrorsComeBackUnchanged) {
  using vorandel_ai::error::LlmError;
  const LlmError limited{LlmError::Kind::RateLimited, "HTTP 429: slow down"};
  provider->answer(limited);
  // The conversation must be long enough to be cut: otherwise the summariser is not asked and no
  // error can arise.
  auto result = run(conversation(0, 4));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), limited.message());

  config.summarizer = nullptr;
  auto missing = run(conversation(0, 4));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), compact::kNoSummarizer);
}

// An empty answer is a success: the six messages are still dropped, and the prompt stays as given
// because a blank summary is not injected.
TEST_F(CompactTest, EmptySummaryIsAccepted) {
  provider->answer(std::string(""));
  auto result = run(conversation(0, 4));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->summary, "");
  EXPECT_EQ(result->system_prompt, kPrompt);
  EXPECT_EQ(result->compacted_count, 6u);
}

// Two compactions in one run, adopted the way the agent loop adopts them: the kept
// messages become the working list, the summary covers none of it, and the total of
// compacted messages is what a session stores.
TEST_F(CompactTest, TwoCompactionsInOneRunLoseNothing) {
  auto history = conversation(0, 5);  // u0..a4, as stored
  std::optional<SummaryState> state;
  std::size_t total_compacted = 0;
  std::vector<ai::Message> working = history;

  provider->answer(std::string("S1"));
  // Ten messages are cut at 8, so u4 and a4 are kept.
  auto first = run(working, state);
  ASSERT_TRUE(first);
  ASSERT_GT(first->compacted_count, 0u);
  total_compacted += first->compacted_count;
  // The count is 0 because the new working list no longer holds the summarised messages. Passing 8
  // here would exceed the next cut of 6, and u4 to a6 would be dropped with the old summary
  // reused.
  state = SummaryState{first->summary, 0};
  working = first->messages;
  auto more = conversation(5, 3);  // the run goes on: u5..a7
  working.insert(working.end(), more.begin(), more.end());
  for (const auto& m : more) history.push_back(m);

  provider->answer(std::string("S2"));
  // The working list is now u4 to a7 and is cut at 6: u7 and a7 stay, and the total is 8 + 6 = 14
  // of 16 messages.
  auto second = run(working, state);
  ASSERT_TRUE(second);
  ASSERT_GT(second->compacted_count, 0u);
  total_compacted += second->compacted_count;

  auto prompts = provider->prompts();
  ASSERT_EQ(prompts.size(), 2u);
  // This repeats the first line of the update template, so a change there must be made here too.
  EXPECT_TRUE(prompts[1].starts_with("下面有一段已有摘要和一段新增会话。"));
  EXPECT_NE(prompts[1].find("已有摘要：\nS1\n"), std::string::npos);
  // Every message is summarised exactly once or kept, never dropped.
  for (std::size_t i = 0; i < history.size(); ++i) {
    // Rendering a single message gives its text behind the speaker, from which the name is taken
    // with its brackets.
    std::string text = trim::render_messages_for_summary(std::span(history).subspan(i, 1), 2000);
    std::string name = text.substr(text.find('<'), text.find('>') - text.find('<') + 1);
    int seen = 0;
    // Adds 1 for each prompt that holds the name, so a message summarised twice would give 2 and a
    // lost one 0.
    for (const auto& prompt : prompts) seen += prompt.find(name) != std::string::npos;
    bool kept = i >= total_compacted;
    EXPECT_EQ(seen, kept ? 0 : 1) << name;
  }
  // The kept list is the stored history from the total on.
  EXPECT_EQ(second->messages,
            std::vector<ai::Message>(history.begin() + static_cast<long>(total_compacted),
                                     history.end()));
}

}  // namespace
}  // namespace vorandel_compaction
