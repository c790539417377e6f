#include "vorandel_compaction/cut_point.h"

#include <gtest/gtest.h>

#include "message_builders.h"

namespace vorandel_compaction {
namespace {

using namespace testing;
using cut_point::find_cut_point;

// 400 bytes: 100 tokens.
std::string hundred_tokens() { return std::string(400, 'x'); }

TEST(FindCutPoint, NothingToCutBelowTheBudget) {
  EXPECT_EQ(find_cut_point({}, 20000), 0u);
  std::vector<ai::Message> small = {user(hundred_tokens()), assistant_text(hundred_tokens())};
  EXPECT_EQ(find_cut_point(small, 201), 0u);
}

TEST(FindCutPoint, MovesForwardToAUserTurn) {
  std::vector<ai::Message> messages = {user(hundred_tokens()), assistant_text(hundred_tokens()),
                                       user(hundred_tokens()), assistant_text(hundred_tokens())};
  // The budget is reached at index 2, a user turn.
  EXPECT_EQ(find_cut_point(messages, 200), 2u);
  // Reached at index 1, an answer: the cut moves on to the next user turn.
  EXPECT_EQ(find_cut_point(messages, 300), 2u);
}

TEST(FindCutPoint, NeverStartsTheKeptPartWithToolResults) {
  // A user turn, then pairs of call and result with no later user turn.
  std::vector<ai::Message> messages = {user(hundred_tokens())};
  for (int i = 0; i < 4; ++i) {
    std::string id = "c" + std::to_string(i);
    messages.push_back(tool_call(id, "read", {{"path", hundred_tokens()}}));
    messages.push_back(tool_result(id, hundred_tokens()));
  }
  for (std::uint32_t budget = 1; budget < 1200; budget += 7) {
    std::size_t cut = find_cut_point(messages, budget);
    ASSERT_LT(cut, messages.size());
    const auto* user = std::get_if<ai::Message::User>(&messages[cut].value);
    bool tool_results = user && std::holds_alternative<ai::UserContent::Blocks>(user->content.value);
    EXPECT_FALSE(tool_results) << "budget " << budget << " cut " << cut;
  }
  // The budget met inside the last result: the search goes back to its call.
  EXPECT_EQ(find_cut_point(messages, 50), 7u);
}

TEST(FindCutPoint, FallsBackToAnEarlierUserTurn) {
  // Only answers after the point where the budget is met, and no tool pairs.
  std::vector<ai::Message> messages = {assistant_text("a"), user(hundred_tokens()),
                                       assistant_text(hundred_tokens()),
                                       assistant_text(hundred_tokens())};
  EXPECT_EQ(find_cut_point(messages, 150), 1u);
  std::vector<ai::Message> answers = {assistant_text(hundred_tokens()),
                                      assistant_text(hundred_tokens())};
  EXPECT_EQ(find_cut_point(answers, 100), 0u);
}

}  // namespace
}  // namespace vorandel_compaction
