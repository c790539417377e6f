// End to end: a chat that ends without a visible answer gets the fixed reply the host
// asked for, announced as a message of the run and stored with the run's messages.

#include <gtest/gtest.h>

#include <algorithm>

#include "agent/chat_e2e_fixture.h"

namespace vorandel_cli_core::testing {
namespace {

class ChatFallback : public ChatEndToEnd {
 protected:
  std::vector<json> stored_messages() const {
    std::vector<json> messages;
    std::ifstream file(dir_ / "sessions" / "s1.jsonl");
    for (std::string line; std::getline(file, line);) {
      messages.push_back(json::parse(line)["message"]);
    }
    return messages;
  }
};

TEST_F(ChatFallback, ABlankAnswerGetsTheEmptyReply) {
  // Blank twice: the run asks once more for a final answer before it gives up.
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({" \n "})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({" "})));
  send(chat("c1", {{"message", "hi"}, {"fallback_empty_reply", "Nothing to add."}}, "agent.start"));
  auto lines = driver_->lines_until(R"("id":"c1","result")");
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> tail(lines.end() - 4, lines.end() - 1);
  EXPECT_EQ(
      tail,
      (std::vector<std::string>{
          R"({"data":{"content":[{"text":"Nothing to add.","type":"text"}],"stop_reason":"end_turn"},"event":"message_complete","id":"c1"})",
          R"({"data":{"error":null,"reason":"completed"},"event":"agent_end","id":"c1"})",
          R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})",
      }));
  json reply = json::parse(lines.back());
  ASSERT_EQ(reply["result"]["messages"].size(), 3u);
  EXPECT_EQ(reply["result"]["messages"][2]["content"][0]["text"], "Nothing to add.");

  auto stored = stored_messages();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2]["role"], "assistant");
  EXPECT_EQ(stored[2]["content"], json::parse(R"([{"text":"Nothing to add.","type":"text"}])"));
}

TEST_F(ChatFallback, ARunOutOfTurnsRepeatsWhatTheModelLastSaid) {
  // The first turn says something and calls a tool; the second only calls one.
  std::vector<std::string> chunks = {openai_chunk({{"content", "Looking at the folder."}})};
  for (const auto& chunk : openai_tool_call("call_1", "ls", json::object())) {
    chunks.push_back(chunk);
  }
  server_.enqueue("/v1/chat/completions", event_stream(chunks));
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_2", "read", {{"file_path", "notes.txt"}})));
  send(chat("c1", {{"message", "what is here?"}, {"max_turns", 2}}));
  auto lines = driver_->lines_until(R"("event":"done")");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(
      lines[lines.size() - 3],
      R"({"data":{"content":[{"text":"Reached maximum turns\n\nLooking at the folder.","type":"text"}],"stop_reason":"end_turn"},"event":"message_complete","id":"c1"})");
  EXPECT_EQ(lines.back(),
            R"({"data":{"end_reason":"max_turns","session_id":"s1"},"event":"done","id":"c1"})");
  auto stored = stored_messages();
  ASSERT_EQ(stored.size(), 6u);  // prompt, two calls and their results, fallback
  EXPECT_EQ(stored[5]["content"][0]["text"], "Reached maximum turns\n\nLooking at the folder.");
}

TEST_F(ChatFallback, WithoutAFallbackTextTheRunEndsSilently) {
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({""})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({""})));
  send(chat("c1", {{"message", "hi"}, {"fallback_max_turns_reply", "Out of turns."}}));
  auto lines = driver_->lines_until(R"("event":"done")");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            R"({"data":{"error":null,"reason":"completed"},"event":"agent_end","id":"c1"})");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("Out of turns.") != std::string::npos;
                          }),
            0);
}

}  // namespace
}  // namespace vorandel_cli_core::testing
