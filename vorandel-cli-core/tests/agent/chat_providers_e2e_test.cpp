// End to end: histories with tool turns that the Anthropic and Gemini APIs must accept.

#include <gtest/gtest.h>

#include "agent/chat_e2e_fixture.h"

namespace vorandel_cli_core::testing {
namespace {

class ChatProviders : public ChatEndToEnd {};

// Frames each payload as one server-sent event, closed by the blank line. The event name is the
// same for each, so only "type" inside the payload tells the client which kind it got.
std::vector<std::string> anthropic_events(const std::vector<json>& payloads) {
  std::vector<std::string> chunks;
  for (const json& payload : payloads)
    chunks.push_back("event: e\ndata: " + payload.dump() + "\n\n");
  return chunks;
}

// The index ties a block to its later deltas and its stop, so a reply with two blocks has to
// number them 0 and 1.
json anthropic_block_start(int index, json block) {
  return {{"type", "content_block_start"}, {"index", index}, {"content_block", std::move(block)}};
}

json anthropic_delta(int index, json delta) {
  return {{"type", "content_block_delta"}, {"index", index}, {"delta", std::move(delta)}};
}

json anthropic_end(const std::string& stop_reason) {
  return {{"type", "message_delta"},
          {"delta", {{"stop_reason", stop_reason}}},
          {"usage", {{"output_tokens", 2}}}};
}

// A whole model turn in one chunk: `parts` must be a JSON list, and the finish reason is STOP even
// when a part calls a function, so the call itself has to keep the run going.
std::string gemini_chunk(const json& parts) {
  json chunk = {{"candidates",
                 {{{"content", {{"role", "model"}, {"parts", parts}}}, {"finishReason", "STOP"}}}},
                {"usageMetadata", {{"promptTokenCount", 7}, {"candidatesTokenCount", 2}}}};
  return "data: " + chunk.dump() + "\n\n";
}

// Lines without an "event", such as replies to requests, count as having an empty name and are
// left out. Each line must parse as a JSON object.
std::vector<json> events_named(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<json> events;
  for (const auto& line : lines) {
    json event = json::parse(line);
    if (event.value("event", "") == name) events.push_back(event);
  }
  return events;
}

TEST_F(ChatProviders, AnthropicRequestsLeaveOutBlankTextBlocks) {
  // Claude often opens a tool turn with a text block of nothing but line feeds.
  server_.enqueue(
      "/v1/messages",
      event_stream(anthropic_events(
          {{{"type", "message_start"},
            {"message", {{"usage", {{"input_tokens", 7}, {"output_tokens", 1}}}}}},
           anthropic_block_start(0, {{"type", "text"}, {"text", ""}}),
           anthropic_delta(0, {{"type", "text_delta"}, {"text", "\n\n"}}),
           {{"type", "content_block_stop"}, {"index", 0}},
           anthropic_block_start(1, {{"type", "tool_use"},
                                     {"id", "toolu_1"},
                                     {"name", "ls"},
                                     {"input", json::object()}}),
           anthropic_delta(1, {{"type", "input_json_delta"}, {"partial_json", R"({"path":"."})"}}),
           {{"type", "content_block_stop"}, {"index", 1}},
           anthropic_end("tool_use"),
           {{"type", "message_stop"}}})));
  // This reply ends the run. It comes without message_start, block stop or message_stop, and the
  // run must still end as completed.
  server_.enqueue(
      "/v1/messages",
      event_stream(anthropic_events({anthropic_block_start(0, {{"type", "text"}, {"text", ""}}),
                                     anthropic_delta(0, {{"type", "text_delta"}, {"text", "Done"}}),
                                     anthropic_end("end_turn")})));
  send(chat("c1",
            {{"message", "list"}, {"provider_type", "anthropic"}, {"base_url", server_.url("")}}));
  auto lines = driver_->lines_until(R"("event":"done")");
  EXPECT_EQ(lines.back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})");

  auto bodies = requests_to("/v1/messages");
  ASSERT_EQ(bodies.size(), 2u);
  // The second request carries the first turn's history: the prompt, the assistant's call and the
  // tool's result.
  const json& sent = bodies[1]["messages"];
  ASSERT_EQ(sent.size(), 3u) << sent.dump();
  // The "\n\n" block is gone and the call stands alone. Its input is the one streamed as
  // partial_json, not the empty object that opened the block.
  EXPECT_EQ(
      sent[1]["content"],
      json::parse(R"([{"id":"toolu_1","input":{"path":"."},"name":"ls","type":"tool_use"}])"));
  // The stored session keeps the reply as it came.
  std::ifstream file(dir_ / "sessions" / "s1.jsonl");
  // Line one of the session file is the prompt and line two the assistant's reply, so both are
  // read to reach the second.
  std::string user_line, assistant_line;
  std::getline(file, user_line);
  std::getline(file, assistant_line);
  EXPECT_EQ(json::parse(assistant_line)["message"]["content"][0],
            json::parse(R"({"text":"\n\n","type":"text"})"));
}

// The function calls come here without ids, so the client makes its own. Numbering that began
// again with each turn would name both calls gemini_call_1; the second turn's call has to get
// gemini_call_2.
TEST_F(ChatProviders, GeminiCallIdsStayDistinctAcrossToolTurns) {
  const std::string path = "/v1beta/models/m1:streamGenerateContent";
  server_.enqueue(path, event_stream({gemini_chunk(
                            {{{"functionCall", {{"name", "ls"}, {"args", {{"path", "."}}}}}}})}));
  server_.enqueue(
      path, event_stream({gemini_chunk(
                {{{"functionCall", {{"name", "glob"}, {"args", {{"pattern", "*.txt"}}}}}}})}));
  server_.enqueue(path, event_stream({gemini_chunk({{{"text", "Done"}}})}));
  send(chat("c1",
            {{"message", "look"}, {"provider_type", "google"}, {"base_url", server_.url("")}}));
  auto lines = driver_->lines_until(R"("event":"done")");

  std::vector<std::string> started;
  for (const json& event : events_named(lines, "tool_start")) {
    started.push_back(event["data"]["name"].get<std::string>() + " " +
                      event["data"]["id"].get<std::string>());
  }
  EXPECT_EQ(started, (std::vector<std::string>{"ls gemini_call_1", "glob gemini_call_2"}));

  auto bodies = requests_to(path);
  // One request per model turn: two that bring calls, then the text that ends the run. The last
  // request holds both earlier calls and their results.
  ASSERT_EQ(bodies.size(), 3u);
  std::vector<std::string> answered;
  for (const json& content : bodies[2]["contents"]) {
    for (const json& part : content["parts"]) {
      if (part.contains("functionResponse")) answered.push_back(part["functionResponse"]["name"]);
    }
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"ls", "glob"}));
}

}  // namespace
}  // namespace vorandel_cli_core::testing
