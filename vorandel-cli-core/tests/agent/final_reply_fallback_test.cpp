// Which fixed reply a run that ended without a visible answer gets, if any.

#include "handler/agent/final_reply_fallback.h"

#include <gtest/gtest.h>

#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using vorandel_agent::types::AgentEndReason;
using vorandel_ai::types::ContentBlock;
using vorandel_ai::types::Message;
using vorandel_ai::types::ToolResultBlock;
using vorandel_ai::types::ToolResultContent;
using vorandel_ai::types::UserContent;
using vorandel_ai::types::UserContentBlock;

Message user(std::string text) { return Message{Message::User{UserContent{std::move(text)}}}; }

// The two empty fields are the stop reason and the usage; the fallback reply built in the test
// below sets the first of them.
Message assistant(std::vector<ContentBlock> blocks) {
  return Message{Message::Assistant{std::move(blocks), std::nullopt, std::nullopt}};
}
ContentBlock text(std::string value) { return ContentBlock{ContentBlock::Text{std::move(value)}}; }
ContentBlock thinking(std::string value) {
  return ContentBlock{ContentBlock::Thinking{std::move(value)}};
}
ContentBlock tool_use(std::string id) {
  return ContentBlock{ContentBlock::ToolUse{std::move(id), "ls", nlohmann::json::object()}};
}
Message says(std::string value) { return assistant({text(std::move(value))}); }
// A turn with a tool call and no text, so it gives the fallback nothing to quote.
Message calls_tool() { return assistant({tool_use("t1")}); }

// Every result names the call "t1", even in cases whose calls are "a" and "b". The expected
// replies hold all the same, so they do not rest on matching ids.
Message tool_result(ToolResultContent content) {
  UserContentBlock block{UserContentBlock::ToolResult{"t1", std::move(content), true}};
  return Message{Message::User{UserContent{UserContent::Blocks{block}}}};
}
// The content here is one plain string, the other form a result can take besides a list of blocks;
// refusals are tested in both.
Message tool_result(std::string content) {
  return tool_result(ToolResultContent{std::move(content)});
}
// A result as the loop stores it: a list of text blocks.
Message tool_result_blocks(const std::vector<std::string>& texts) {
  ToolResultContent::Blocks blocks;
  for (const auto& text : texts) blocks.push_back({ToolResultBlock::Text{text}});
  return tool_result(ToolResultContent{std::move(blocks)});
}
// The source is pasted in without escaping, so it must be a plain word such as policy_deny. A
// result counts as a refusal by its kind and its source; the reason is the same in every case.
std::string refusal_json(const std::string& source) {
  return R"({"kind":"tool_blocked","reason":"blocked by hook","source":")" + source + R"("})";
}
Message refused_by(const std::string& source) { return tool_result(refusal_json(source)); }
Message refused_in_a_block_by(const std::string& source) {
  return tool_result_blocks({refusal_json(source)});
}

// The three texts are, in order, the reply for an empty answer, the opening for a run out of
// turns, and the reply after a refusal by the user. Each differs from the others, so the reply
// shows which rule was applied.
const FinalReplyFallbackParams kAllTexts{"EMPTY", "TURNS", "REFUSED"};
// With no texts given, an empty answer gets no reply. A run out of turns still gets one if there
// are recent texts to quote, opened by the built-in "Reached maximum turns".
const FinalReplyFallbackParams kNoTexts{};

struct Case {
  const char* name;
  std::vector<Message> messages;
  // The reason does not decide alone. A refusal by the user goes before MaxTurns and gives
  // REFUSED, while a refusal by policy leaves the usual choice in place: TURNS when out of turns,
  // EMPTY when completed.
  AgentEndReason reason;
  FinalReplyFallbackParams params;
  std::optional<std::string> reply;  // the appended text, or none
};

// Each row of the table at the end runs as a test of its own, named after its case.
class FinalReplyFallback : public ::testing::TestWithParam<Case> {};

TEST_P(FinalReplyFallback, AppendsTheReplyThatFits) {
  const Case& c = GetParam();
  // The function appends to the list it is given, so it works on a copy and the case's own
  // messages remain for comparison.
  std::vector<Message> messages = c.messages;
  auto appended = maybe_append_final_reply_fallback(messages, c.reason, c.params);
  // Without a reply, both the result and the list must show it: nothing is returned and no message
  // is added or changed.
  if (!c.reply) {
    EXPECT_FALSE(appended);
    EXPECT_EQ(messages, c.messages);
    return;
  }
  ASSERT_TRUE(appended);
  // The added message is an assistant message that ended its turn and carries no usage, even where
  // the run itself stopped for MaxTurns or was aborted.
  Message expected{
      Message::Assistant{{text(*c.reply)}, vorandel_ai::types::StopReason::EndTurn, std::nullopt}};
  EXPECT_EQ(*appended, expected);
  // The size is checked too, so that exactly one message is added, and the one at the back equals
  // the one returned.
  ASSERT_EQ(messages.size(), c.messages.size() + 1);
  EXPECT_EQ(messages.back(), expected);
}

// Quoted texts are trimmed, blocks of one message are joined by a newline and messages by a blank
// line. Of the six texts "1" to "6", the last five are quoted; the tool call after them has no
// text and uses up no place. The last result that reads as a refusal decides: in the case of
// results passed over, plain text, a source of 7, another kind, two blocks and no blocks are all
// skipped, so the earlier refusal by the user still gives REFUSED. If that text is not given, the
// run stays silent and does not fall back to EMPTY.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinalReplyFallback,
    ::testing::Values(Case{"answered",
                           {user("hi"), says("Hello")},
                           AgentEndReason::Completed,
                           kAllTexts,
                           std::nullopt},
                      Case{"white space only",
                           {user("hi"), says(" \n\t")},
                           AgentEndReason::Completed,
                           kAllTexts,
                           "EMPTY"},
                      Case{"white space only, no text given",
                           {user("hi"), says(" ")},
                           AgentEndReason::Completed,
                           kNoTexts,
                           std::nullopt},
                      Case{"thinking counts as an answer",
                           {user("hi"), assistant({text(""), thinking("hmm")})},
                           AgentEndReason::Completed,
                           kAllTexts,
                           std::nullopt},
                      Case{"an earlier answer does not count",
                           {user("hi"), says("Earlier"), user("again"), calls_tool(),
                            tool_result("ok"), says("")},
                           AgentEndReason::Completed,
                           kAllTexts,
                           "EMPTY"},
                      Case{"out of turns: the recent texts, oldest first",
                           {user("go"), assistant({text("one"), tool_use("a")}), tool_result("r"),
                            assistant({thinking("two"), text("three"), tool_use("b")}),
                            tool_result("r"), calls_tool(), tool_result("r")},
                           AgentEndReason::MaxTurns,
                           kNoTexts,
                           "Reached maximum turns\n\none\n\ntwo\nthree"},
                      Case{"out of turns with its own opening",
                           {user("go"), assistant({text("  one  "), tool_use("a")}),
                            tool_result("r"), calls_tool(), tool_result("r")},
                           AgentEndReason::MaxTurns,
                           kAllTexts,
                           "TURNS\n\none"},
                      Case{"out of turns: five messages at most",
                           {says("1"), says("2"), says("3"), says("4"), says("5"), says("6"),
                            calls_tool()},
                           AgentEndReason::MaxTurns,
                           kNoTexts,
                           "Reached maximum turns\n\n2\n\n3\n\n4\n\n5\n\n6"},
                      Case{"out of turns with nothing said and no text given",
                           {user("go"), calls_tool(), tool_result("r")},
                           AgentEndReason::MaxTurns,
                           kNoTexts,
                           std::nullopt},
                      Case{"out of turns with nothing said",
                           {user("go"), calls_tool(), tool_result("r")},
                           AgentEndReason::MaxTurns,
                           kAllTexts,
                           "TURNS"},
                      Case{"refused by the user",
                           {user("go"), calls_tool(), refused_by("explicit_human_deny"), says("")},
                           AgentEndReason::Completed,
                           kAllTexts,
                           "REFUSED"},
                      Case{"refused by the user, as the loop stores it",
                           {user("go"), calls_tool(), refused_in_a_block_by("explicit_human_deny")},
                           AgentEndReason::Completed,
                           kAllTexts,
                           "REFUSED"},
                      Case{"refused by the user in a block, no text for it: silence",
                           {user("go"), calls_tool(), refused_in_a_block_by("explicit_human_deny")},
                           AgentEndReason::Completed,
                           FinalReplyFallbackParams{"EMPTY", "TURNS", std::nullopt},
                           std::nullopt},
                      Case{"refused by policy in a block",
                           {user("go"), calls_tool(), refused_in_a_block_by("explicit_human_deny"),
                            calls_tool(), refused_in_a_block_by("policy_deny")},
                           AgentEndReason::MaxTurns,
                           kAllTexts,
                           "TURNS"},
                      Case{"refused by the user, out of turns",
                           {user("go"), calls_tool(), refused_by("explicit_human_deny")},
                           AgentEndReason::MaxTurns,
                           kAllTexts,
                           "REFUSED"},
                      Case{"refused by the user with no text for it: silence",
                           {user("go"), calls_tool(), refused_by("explicit_human_deny"), says("")},
                           AgentEndReason::Completed,
                           FinalReplyFallbackParams{"EMPTY", "TURNS", std::nullopt},
                           std::nullopt},
                      Case{"refused by policy",
                           {user("go"), calls_tool(), refused_by("policy_deny"), says("")},
                           AgentEndReason::Completed,
                           kAllTexts,
                           "EMPTY"},
                      Case{"only the last refusal counts",
                           {user("go"), calls_tool(), refused_by("explicit_human_deny"),
                            calls_tool(), refused_by("policy_deny"), says("")},
                           AgentEndReason::Completed,
                           kAllTexts,
                           "EMPTY"},
                      Case{"results that are no refusal are passed over",
                           {user("go"), calls_tool(), refused_by("explicit_human_deny"),
                            calls_tool(), tool_result("not json"), calls_tool(),
                            tool_result(R"({"kind":"tool_blocked","source":7})"), calls_tool(),
                            tool_result(R"({"kind":"other","source":"policy_deny"})"), calls_tool(),
                            tool_result_blocks({refusal_json("policy_deny"), "more"}), calls_tool(),
                            tool_result_blocks({}), says("")},
                           AgentEndReason::Completed,
                           kAllTexts,
                           "REFUSED"},
                      Case{"cancelled before the first answer",
                           {user("go")},
                           AgentEndReason::Aborted,
                           kAllTexts,
                           "EMPTY"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // GoogleTest takes only letters, digits and underscores in these names, so every other
      // character becomes an underscore: "refused by policy" turns into refused_by_policy. Names
      // must also be unique after that, so two cases may not differ in punctuation alone.
      std::string name = info.param.name;
      for (char& c : name) {
        if (!vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace vorandel_cli_core::handler::agent
