// End to end: a chat that ends without a visible answer gets the fixed reply the host
// asked for, announced as a message of the run and stored with the run's messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "agent/chat_e2e_fixture.h"

namespace vorandel_cli_core::testing {
namespace {

class ChatFallback : public ChatEndToEnd {
 protected:
  std::vector<json> stored_messages(const std::string& session = "s1") const {
    std::vector<json> messages;
    std::ifstream file(dir_ / "sessions" / (session + ".jsonl"));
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

// A host tool answered "Permission denied: …" is the user's refusal: the run ends there,
// with the host's words for a refusal when it gave them, and silent when it did not,
// whatever else it gave.
TEST_F(ChatFallback, AUserRefusalGetsTheBlockedReplyOrNone) {
  struct Case {
    std::string session;
    json texts;
    std::optional<std::string> reply;
  };
  const std::vector<Case> cases = {
      {"both-texts",
       {{"fallback_blocked_explicit_reply", "You said no."},
        {"fallback_empty_reply", "Nothing to add."}},
       "You said no."},
      {"empty-reply-only", {{"fallback_empty_reply", "Nothing to add."}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    server_.enqueue("/v1/chat/completions",
                    event_stream(openai_tool_call("call_1", "lookup", {{"q", "x"}})));
    json params = {{"message", "look it up"},
                   {"tools", {{{"name", "lookup"}, {"description", "Looks up."}}}},
                   {"session_id", c.session}};
    params.update(c.texts);
    send(chat("c1", params));
    auto lines = driver_->lines_until(R"("event":"tool.execute")");
    ASSERT_FALSE(lines.empty());
    const std::string rpc_id = json::parse(lines.back())["data"]["request_id"];
    json denied = {
        {"content", {{{"type", "text"}, {"text", "Permission denied: the user declined"}}}},
        {"is_error", true}};
    send({{"id", "r1"},
          {"method", "tool.respond"},
          {"params", {{"request_id", rpc_id}, {"result", denied}}}});
    lines = driver_->lines_until_all({R"("event":"done")", R"("id":"r1")"});

    std::vector<std::string> chat_lines;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(chat_lines),
                 [](const std::string& line) { return line.ends_with(R"("id":"c1"})"); });
    ASSERT_GE(chat_lines.size(), 3u);
    EXPECT_EQ(chat_lines[chat_lines.size() - 2],
              R"({"data":{"error":null,"reason":"completed"},"event":"agent_end","id":"c1"})");
    auto stored = stored_messages(c.session);
    ASSERT_EQ(stored.size(), c.reply ? 4u : 3u);  // prompt, call, refusal (, reply)
    // The refusal is stored as the loop stores every result: a list of one text block.
    const json& refusal = stored[2]["content"][0]["content"];
    ASSERT_TRUE(refusal.is_array());
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_EQ(json::parse(refusal[0]["text"].get<std::string>())["source"], "explicit_human_deny");
    if (c.reply) {
      EXPECT_EQ(
          chat_lines[chat_lines.size() - 3],
          R"({"data":{"content":[{"text":")" + *c.reply +
              R"(","type":"text"}],"stop_reason":"end_turn"},"event":"message_complete","id":"c1"})");
      EXPECT_EQ(stored[3]["content"],
                json::parse(R"([{"text":")" + *c.reply + R"(","type":"text"}])"));
    }
    for (const auto& line : chat_lines) {
      EXPECT_EQ(line.find("Nothing to add."), std::string::npos) << line;
    }
  }
  EXPECT_EQ(requests_to("/v1/chat/completions").size(), 2u);  // one model call per run
}

}  // namespace
}  // namespace vorandel_cli_core::testing
