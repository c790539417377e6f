// End to end: chats long enough to compact their history while they run. Every message a
// run adds reaches the session file once, in order, and the summary a compaction wrote is
// saved, so that the next chat on the session starts from it.

#include <gtest/gtest.h>

#include "agent/chat_e2e_fixture.h"

namespace vorandel_cli_core::testing {
namespace {

// One reply that reads each file in full, in one turn.
std::vector<std::string> openai_reads(const std::string& id_prefix,
                                      const std::vector<std::string>& files) {
  json calls = json::array();
  for (std::size_t i = 0; i < files.size(); ++i) {
    calls.push_back({{"index", i},
                     {"id", id_prefix + std::to_string(i)},
                     {"type", "function"},
                     {"function",
                      {{"name", "read"},
                       {"arguments", json({{"file_path", files[i]}, {"limit", 400}}).dump()}}}});
  }
  json usage = {{"choices", json::array()},
                {"usage", {{"prompt_tokens", 30000}, {"completion_tokens", 40}}}};
  return {openai_chunk({{"tool_calls", calls}}), openai_chunk(json::object(), "tool_calls"),
          "data: " + usage.dump() + "\n\n", "data: [DONE]\n\n"};
}

bool is_summary_request(const json& body) {
  const json& prompt = body["messages"].back()["content"];
  return prompt.is_string() && (prompt.get<std::string>().starts_with(kFreshSummaryPromptStart) ||
                                prompt.get<std::string>().starts_with(kUpdateSummaryPromptStart));
}

class ChatCompaction : public ChatEndToEnd {
 protected:
  void SetUp() override {
    ChatEndToEnd::SetUp();
    // Each file fills a whole read (16 KB, about 4000 estimated tokens).
    std::string text;
    for (int line = 0; line < 400; ++line) text += std::string(60, 'a' + line % 26) + "\n";
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) {
      std::ofstream(dir_ / "work" / name) << text;
    }
  }

  // A window whose threshold every request passes: compaction is due after each reply.
  json compacting_chat(const std::string& id, const std::string& message) {
    return chat(id, {{"message", message}, {"context_window", 16385}});
  }

  std::vector<json> chat_requests() const { return requests_to("/v1/chat/completions"); }

  std::vector<json> stored_messages() const {
    std::vector<json> messages;
    std::ifstream file(dir_ / "sessions" / "s1.jsonl");
    for (std::string line; std::getline(file, line);) {
      messages.push_back(json::parse(line)["message"]);
    }
    return messages;
  }

  json compaction_record() const {
    std::ifstream file(dir_ / "sessions" / "s1.compaction.json");
    if (!file) return nullptr;
    return json::parse(file);
  }

  // "user: go", "assistant: tool_use r1_0 r1_1", "user: tool_result r1_0 ..."
  static std::vector<std::string> outline(const std::vector<json>& messages) {
    std::vector<std::string> lines;
    for (const json& message : messages) {
      std::string line = message["role"].get<std::string>() + ":";
      if (message["content"].is_string()) {
        line += " " + message["content"].get<std::string>();
      } else {
        for (const json& block : message["content"]) {
          std::string type = block["type"];
          if (type == "text") line += " " + block["text"].get<std::string>();
          if (type == "tool_use") line += " tool_use " + block["id"].get<std::string>();
          if (type == "tool_result")
            line += " tool_result " + block["tool_use_id"].get<std::string>();
        }
      }
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(ChatCompaction, RunsThatCompactStoreEverythingAndTheNextChatsBuildOnTheSummary) {
  // Chat 1: two turns of large results; before the third turn a compaction cuts into the
  // messages of this very run.
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_reads("r1_", {"a.txt", "b.txt", "c.txt"})));
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_reads("r2_", {"d.txt", "e.txt", "f.txt"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"SUMMARY-ONE"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Done"})));
  send(compacting_chat("c1", "go"));
  auto lines = driver_->lines_until(R"("event":"done")");
  EXPECT_EQ(lines.back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})");
  auto requests = chat_requests();
  ASSERT_EQ(requests.size(), 4u);
  ASSERT_TRUE(is_summary_request(requests[2]));
  EXPECT_EQ(outline(stored_messages()),
            (std::vector<std::string>{
                "user: go",
                "assistant: tool_use r1_0 tool_use r1_1 tool_use r1_2",
                "user: tool_result r1_0 tool_result r1_1 tool_result r1_2",
                "assistant: tool_use r2_0 tool_use r2_1 tool_use r2_2",
                "user: tool_result r2_0 tool_result r2_1 tool_result r2_2",
                "assistant: Done",
            }));
  json record = compaction_record();
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(record["summary"], "SUMMARY-ONE");
  EXPECT_EQ(record["covered_message_count"], 3);

  // Chat 2, below its threshold: the summary is in the prompt, and no summariser runs.
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Ok"})));
  send(chat("c2", {{"message", "again"}}));
  driver_->lines_until(R"("event":"done")");
  requests = chat_requests();
  ASSERT_EQ(requests.size(), 5u);
  const std::string system = requests[4]["messages"][0]["content"];
  EXPECT_NE(system.find("<history_summary>"), std::string::npos) << system;
  EXPECT_NE(system.find("\n\nSUMMARY-ONE\n</history_summary>"), std::string::npos) << system;

  // Chat 3 compacts again: the saved summary is updated over what came after it.
  server_.enqueue(
      "/v1/chat/completions",
      event_stream(openai_reads("r3_", {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"SUMMARY-TWO"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Fine"})));
  send(compacting_chat("c3", "more"));
  driver_->lines_until(R"("event":"done")");
  requests = chat_requests();
  ASSERT_EQ(requests.size(), 8u);
  ASSERT_TRUE(is_summary_request(requests[6]));
  const std::string update = requests[6]["messages"].back()["content"];
  EXPECT_TRUE(update.starts_with(kUpdateSummaryPromptStart)) << update;
  EXPECT_NE(update.find("已有摘要：\nSUMMARY-ONE\n"), std::string::npos) << update;
  EXPECT_NE(update.find("新增会话：\nAssistant: [tool_use:read]"), std::string::npos) << update;
  EXPECT_EQ(update.find("User: go"), std::string::npos) << update;

  record = compaction_record();
  EXPECT_EQ(record["summary"], "SUMMARY-TWO");
  EXPECT_EQ(record["covered_message_count"], 9);
  auto stored = outline(stored_messages());
  ASSERT_EQ(stored.size(), 12u);
  EXPECT_EQ(stored[6], "user: again");
  EXPECT_EQ(stored[8], "user: more");
  EXPECT_EQ(stored[11], "assistant: Fine");
}

TEST_F(ChatCompaction, HostGivenHistoryLeavesTheSavedSummaryAlone) {
  // A chat on "messages" of its own does not speak for the session's stored history.
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_reads("r1_", {"a.txt", "b.txt", "c.txt"})));
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_reads("r2_", {"d.txt", "e.txt", "f.txt"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"SUMMARY-ONE"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Done"})));
  send(chat("c1",
            {{"messages", {{{"role", "user"}, {"content", "go"}}}}, {"context_window", 16385}}));
  driver_->lines_until(R"("event":"done")");
  ASSERT_EQ(chat_requests().size(), 4u);
  EXPECT_TRUE(compaction_record().is_null());
  EXPECT_EQ(outline(stored_messages()).size(), 5u);  // the run's messages, once each
}

}  // namespace
}  // namespace vorandel_cli_core::testing
