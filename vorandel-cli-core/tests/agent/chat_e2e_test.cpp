// End to end: the real `vorandel stdio` talking to a fake model server on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "agent/chat_e2e_fixture.h"

namespace {

using namespace vorandel_cli_core::testing;

// The same reply as `openai_text({"Hel", "lo"})` in Anthropic's format. Output tokens are reported
// as 1 at the start and 2 at the end, and the expected lines show 2: the later count replaces the
// earlier one, where adding them would give 3.
std::vector<std::string> anthropic_text() {
  std::vector<std::string> payloads = {
      R"({"type":"message_start","message":{"usage":{"input_tokens":7,"output_tokens":1}}})",
      R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"lo"}})",
      R"({"type":"content_block_stop","index":0})",
      R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":2}})",
      R"({"type":"message_stop"})"};
  std::vector<std::string> chunks;
  // Every event is named `e`, so the client has to take the kind from the `type` field in the
  // payload.
  for (const auto& payload : payloads) chunks.push_back("event: e\ndata: " + payload + "\n\n");
  return chunks;
}

// The last chunk carries text, finish reason and usage together, and no end marker follows. The
// client must deliver `lo` before it acts on `STOP`.
std::vector<std::string> gemini_text() {
  return {
      R"(data: {"candidates":[{"content":{"role":"model","parts":[{"text":"Hel"}]}}]})"
      "\n\n",
      R"(data: {"candidates":[{"content":{"role":"model","parts":[{"text":"lo"}]},"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":7,"candidatesTokenCount":2}})"
      "\n\n"};
}

// Compared byte for byte, so a test that uses these lines must send id `c1` and session `s1` and
// script 7 input and 2 output tokens. Keys appear in alphabetical order, as nlohmann's default
// object type sorts them. Each provider's own finish word (`stop`, `end_turn`, `STOP`) has to come
// out as `end_turn`.
const std::vector<std::string> kTextChatLines = {
    R"({"event":"agent_start","id":"c1"})",
    R"({"data":{"turn":1},"event":"turn_start","id":"c1"})",
    R"({"data":"Hel","event":"text_delta","id":"c1"})",
    R"({"data":"lo","event":"text_delta","id":"c1"})",
    R"({"data":{"content":[{"text":"Hello","type":"text"}],"stop_reason":"end_turn","usage":{"input_tokens":7,"output_tokens":2}},"event":"message_complete","id":"c1"})",
    R"({"data":{"input_tokens":7,"output_tokens":2},"event":"usage","id":"c1"})",
    R"({"data":{"turn":1},"event":"turn_end","id":"c1"})",
    R"({"data":{"error":null,"reason":"completed"},"event":"agent_end","id":"c1"})",
    R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})",
};

TEST_F(ChatEndToEnd, TextChatWithEachProviderFamily) {
  struct Case {
    std::string provider_type;
    std::string path;
    std::vector<std::string> chunks;
    std::string base_path;
  };
  // Only the first case puts the version prefix in the base URL. For the other two the client adds
  // `/v1` or `/v1beta` itself, as their paths show.
  const std::vector<Case> cases = {
      {"openai-compatible", "/v1/chat/completions", openai_text({"Hel", "lo"}), "/v1"},
      {"anthropic", "/v1/messages", anthropic_text(), ""},
      {"google", "/v1beta/models/m1:streamGenerateContent", gemini_text(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider_type);
    server_.respond(c.path, event_stream(c.chunks));
    // The three chats share one process and one session id. Without `persist_session` set to
    // false, the later ones would also send the earlier exchanges to the model.
    send(chat("c1", {{"message", "hi"},
                     {"provider_type", c.provider_type},
                     {"base_url", server_.url(c.base_path)},
                     {"session_id", "s1"},
                     {"persist_session", false}}));
    EXPECT_EQ(driver_->lines_until(R"("event":"done")"), kTextChatLines);
  }
  EXPECT_EQ(requests_to("/v1/chat/completions").at(0)["model"], "m1");
}

TEST_F(ChatEndToEnd, SecondChatSendsTheStoredHistoryAndStartReplies) {
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Hel", "lo"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Again"})));
  send(chat("c1", {{"message", "hi"}}));
  EXPECT_EQ(driver_->lines_until(R"("event":"done")"), kTextChatLines);

  send(chat("c2", {{"message", "more"}}, "agent.start"));
  // Waits for the reply, not for `done`: `agent.start` writes its result after the `done` event,
  // which is therefore the line before the last.
  auto lines = driver_->lines_until(R"("id":"c2","result")");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c2"})");
  json reply = json::parse(lines.back());
  EXPECT_EQ(reply["result"]["end_reason"], "completed");
  EXPECT_TRUE(reply["result"]["error"].is_null());
  EXPECT_EQ(reply["result"]["session_id"], "s1");
  // The result holds the whole conversation, not just this run: `hi`, `Hello`, `more`, `Again`.
  // Index 3 is thus the new answer.
  ASSERT_EQ(reply["result"]["messages"].size(), 4u);
  EXPECT_EQ(reply["result"]["messages"][3]["content"][0]["text"], "Again");
  // With sorted keys a top-level `data`, `error` or `event` would come before `id`, so this prefix
  // shows that the line has none of them.
  EXPECT_TRUE(lines.back().starts_with(R"({"id":"c2","result":)"));

  auto bodies = requests_to("/v1/chat/completions");
  ASSERT_EQ(bodies.size(), 2u);
  const json& sent = bodies[1]["messages"];
  // The system prompt, then the stored exchange, then the new message.
  ASSERT_EQ(sent.size(), 4u) << sent.dump();
  EXPECT_EQ(sent[1]["content"], "hi");
  EXPECT_EQ(sent[2]["content"], "Hello");
  EXPECT_EQ(sent[3]["content"], "more");
}

TEST_F(ChatEndToEnd, BuiltInToolRoundTrip) {
  // The replies are used in order: the first request gets the tool call, and the second, which
  // carries the tool's result, gets the closing text. The chat declares no tools of its own, so
  // the server runs `ls` itself in `cwd`, where `SetUp` put `notes.txt`.
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "ls", {{"path", "."}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Two files."})));
  send(chat("c1", {{"message", "list"}}));
  auto lines = driver_->lines_until(R"("event":"done")");
  std::vector<json> tool_ends;
  for (const auto& line : lines) {
    json event = json::parse(line);
    if (event["event"] == "tool_end") tool_ends.push_back(event);
  }
  ASSERT_EQ(tool_ends.size(), 1u);
  EXPECT_EQ(tool_ends[0]["data"]["name"], "ls");
  EXPECT_EQ(tool_ends[0]["data"]["result"]["is_error"], false);
  EXPECT_NE(tool_ends[0]["data"]["result"]["content"][0]["text"].get<std::string>().find(
                "notes.txt"),
            std::string::npos);
  EXPECT_EQ(lines.back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})");
  // The model saw the tool's answer in its second request.
  auto bodies = requests_to("/v1/chat/completions");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[1]["messages"].dump().find("notes.txt"), std::string::npos);
}

// The server does not run a tool that the chat declares. It emits `tool.execute`, and the test
// plays the host, answering with `tool.update` and `tool.respond` while the chat waits.
TEST_F(ChatEndToEnd, HostToolRoundTrip) {
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "lookup", {{"q", "x"}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Found."})));
  send(chat("c1", {{"message", "look"},
                   {"tools", {{{"name", "lookup"}, {"description", "Looks up."}}}}}));
  auto lines = driver_->lines_until(R"("event":"tool.execute")");
  json execute = json::parse(lines.back());
  EXPECT_EQ(execute["id"], "c1");
  EXPECT_EQ(execute["data"]["name"], "lookup");
  EXPECT_EQ(execute["data"]["params"], json({{"q", "x"}}));
  // This id ties the host's answers to the waiting call. It is made by the server and differs from
  // the model's `call_1`, so it has to be read from the event.
  std::string rpc_id = execute["data"]["request_id"];
  EXPECT_TRUE(rpc_id.starts_with("toolrpc-"));

  // Leaves out `is_error`, yet the expected `tool_update` line shows it as false: the server fills
  // in the default.
  json partial = {{"content", {{{"type", "text"}, {"text", "working"}}}}};
  json final_result = {{"content", {{{"type", "text"}, {"text", "answer 42"}}}}, {"is_error", false}};
  // The update has to go before the final result, since the expected events list `tool_update`
  // ahead of `tool_end`.
  send({{"id", "u1"}, {"method", "tool.update"}, {"params", {{"request_id", rpc_id}, {"result", partial}}}});
  send({{"id", "u2"}, {"method", "tool.respond"}, {"params", {{"request_id", rpc_id}, {"result", final_result}}}});
  lines = driver_->lines_until_all({R"("event":"done")", R"("id":"u2")"});
  // Replies come from the read loop, events from the chat: their relative order is free.
  std::vector<std::string> replies;
  // Two lists keep the fixed order within each source and ignore the order between them. Inside
  // this test the name hides the fixture's `tool_events` function.
  std::vector<std::string> tool_events;
  for (const auto& line : lines) {
    json event = json::parse(line);
    // Looks at the top level only. Tool events hold their result under `data`, so they are not
    // taken for replies.
    if (event.contains("result")) replies.push_back(line);
    if (event["event"] == "tool_update" || event["event"] == "tool_end") tool_events.push_back(line);
  }
  EXPECT_EQ(replies, (std::vector<std::string>{R"({"id":"u1","result":"ok"})",
                                               R"({"id":"u2","result":"ok"})"}));
  EXPECT_EQ(tool_events,
            (std::vector<std::string>{
                R"({"data":{"id":"call_1","input":{"q":"x"},"name":"lookup","result":{"content":[{"text":"working","type":"text"}],"is_error":false}},"event":"tool_update","id":"c1"})",
                R"({"data":{"id":"call_1","input":{"q":"x"},"name":"lookup","result":{"content":[{"text":"answer 42","type":"text"}],"is_error":false}},"event":"tool_end","id":"c1"})",
            }));
  EXPECT_NE(requests_to("/v1/chat/completions").at(1)["messages"].dump().find("answer 42"),
            std::string::npos);
}

TEST_F(ChatEndToEnd, CancelMidStreamEndsAbortedThenDone) {
  ScriptedResponse slow = event_stream(openai_text({"Hel"}));
  // The builder returns four chunks here: text, finish, usage and `[DONE]`. Keeping just the first
  // leaves a reply that never says it is finished, so the chat is still streaming when the cancel
  // arrives.
  slow.chunks.resize(1);
  slow.hold_open = std::chrono::milliseconds(120000);  // a stream that stalls after one piece
  server_.respond("/v1/chat/completions", slow);
  send(chat("c1", {{"message", "hi"}}));
  auto lines = driver_->lines_until(R"("event":"text_delta")");
  ASSERT_EQ(lines.back(), R"({"data":"Hel","event":"text_delta","id":"c1"})");
  // The cancel request has an id of its own, `x1`, for its reply; `target_id` names the chat to
  // stop.
  send({{"id", "x1"}, {"method", "agent.cancel"}, {"params", {{"target_id", "c1"}}}});
  // The reply comes from the read loop, the chat's last lines from the chat: either may
  // come first.
  lines = driver_->lines_until_all({R"("event":"done")", R"("id":"x1")"});
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"({"id":"x1","result":"cancelled"})"),
            lines.end());
  std::vector<std::string> chat_lines;
  // Events end with their id because it sorts last among their keys. The cancel reply has its id
  // first, and another one, so the filter leaves it out.
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(chat_lines),
               [](const std::string& line) { return line.ends_with(R"("id":"c1"})"); });
  ASSERT_GE(chat_lines.size(), 2u);
  // An abort is not an error: `error` stays null and the chat still closes with `done`.
  EXPECT_EQ(chat_lines[chat_lines.size() - 2],
            R"({"data":{"error":null,"reason":"aborted"},"event":"agent_end","id":"c1"})");
  EXPECT_EQ(chat_lines.back(),
            R"({"data":{"end_reason":"aborted","session_id":"s1"},"event":"done","id":"c1"})");
}

TEST_F(ChatEndToEnd, RefusalsAreSingleErrorLines) {
  struct Case {
    json request;
    std::string line;
  };
  // A null `provider_type` counts as missing, provider names are case-sensitive, and a `message`
  // that is not a string counts as absent. Bad parameters give code -2, an unknown method -1.
  const std::vector<Case> cases = {
      {chat("e1", {{"message", "hi"}, {"provider_type", nullptr}}),
       R"({"error":{"code":-2,"message":"inline mode requires params.provider_type"},"id":"e1"})"},
      {chat("e2", {{"message", "hi"}, {"provider_type", "Anthropic"}}),
       R"({"error":{"code":-2,"message":"unknown provider_type: Anthropic"},"id":"e2"})"},
      {chat("e3", {{"message", 5}}),
       R"({"error":{"code":-2,"message":"missing params.message or params.messages"},"id":"e3"})"},
      {{{"id", "e4"}, {"method", "agent.chat"}},
       R"({"error":{"code":-2,"message":"missing params"},"id":"e4"})"},
      {{{"id", "e5"}, {"method", "agent.nope"}},
       R"({"error":{"code":-1,"message":"unknown agent method: agent.nope"},"id":"e5"})"},
  };
  for (const auto& c : cases) {
    send(c.request);
    // Reads one line per request, so an extra line from one case would turn up as the answer to
    // the next and fail there.
    EXPECT_EQ(driver_->next_line(), c.line);
  }
  json no_provider = chat("e6", {{"message", "hi"}});
  // The key's presence selects inline mode. Without it the server looks for a configured provider,
  // although `provider_type` is still in the request, and finds none.
  no_provider["params"].erase("api_key");
  send(no_provider);
  EXPECT_EQ(driver_->next_line(),
            R"({"error":{"code":-2,"message":"no provider specified and no default provider configured"},"id":"e6"})");
  // A `messages` key that is present but null is reported as invalid, not as missing. Only the
  // start of the message is compared, which leaves the detail after it free.
  json bad_messages = chat("e7", {{"messages", nullptr}});
  send(bad_messages);
  auto line = driver_->next_line();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->starts_with(R"({"error":{"code":-2,"message":"invalid params.messages: )"))
      << *line;
}

TEST_F(ChatEndToEnd, ASessionUnderDeletionIsRefused) {
  // A deletion in progress (its worker was interrupted): the session's file is still there.
  fs::create_directories(dir_ / "sessions" / ".delete-tombstones");
  // The temporary stream closes at the end of the statement, so the file is complete before a chat
  // is sent.
  std::ofstream(dir_ / "sessions" / "gone.jsonl")
      << R"({"ts":"t","message":{"role":"user","content":"old"}})" "\n";
  std::ofstream(dir_ / "sessions" / ".delete-tombstones" / "t1.json")
      << R"({"schema_version":1,"tombstone_id":"t1","session_ids":["gone"],)"
         R"("state":"cleanup_failed","requested_at":1,"retry_count":3})";
  // A chat with just `message` loads the stored history first and is refused there. The next one
  // brings its own `messages`, skips that load, and is refused when its user message is to be
  // stored.
  send(chat("c1", {{"message", "hi"}, {"session_id", "gone"}}));
  EXPECT_EQ(driver_->next_line(),
            R"({"error":{"code":-3,"message":"failed to load session history: Session 'gone' )"
            R"(is pending deletion"},"id":"c1"})");
  send(chat("c2", {{"message", "hi"}, {"session_id", "gone"}, {"messages", json::array()}}));
  EXPECT_EQ(driver_->next_line(),
            R"({"error":{"code":-3,"message":"failed to persist user message: Session 'gone' )"
            R"(is pending deletion"},"id":"c2"})");
  // Both refusals come before the model is called.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ChatEndToEnd, PersistSessionFalseWritesNothing) {
  server_.respond("/v1/chat/completions", event_stream(openai_text({"Hel", "lo"})));
  send(chat("c1", {{"message", "hi"}, {"persist_session", false}}));
  EXPECT_EQ(driver_->lines_until(R"("event":"done")"), kTextChatLines);
  // Passes if the directory is missing or empty. The `exists` test must come first, because
  // `is_empty` throws on a missing path.
  EXPECT_FALSE(fs::exists(dir_ / "sessions") && !fs::is_empty(dir_ / "sessions"));

  // The same chat with the default setting does write the file, which shows that the check above
  // looks in the right place. Its event lines are identical, so storing adds none.
  send(chat("c1", {{"message", "hi"}}));
  EXPECT_EQ(driver_->lines_until(R"("event":"done")"), kTextChatLines);
  EXPECT_TRUE(fs::exists(dir_ / "sessions" / "s1.jsonl"));
}

TEST_F(ChatEndToEnd, FailedSessionWriteIsReportedBeforeDone) {
  server_.respond("/v1/chat/completions", event_stream(openai_text({"Hel", "lo"})));
  std::ofstream(dir_ / "not-a-dir") << "x";  // the sessions directory cannot be made here
  // Uses `messages` without `message`, so no history is loaded and no user message is stored up
  // front. The bad directory is therefore met only after the run, when its messages are saved.
  send(chat("c1", {{"messages", {{{"role", "user"}, {"content", "hi"}}}},
                   {"sessions_dir", (dir_ / "not-a-dir").string()}}));
  auto lines = driver_->lines_until(R"("event":"done")");
  // The last three lines are `agent_end`, `error` and `done`, in that order. A failed save leaves
  // the end reason at `completed`, so a host has to watch for the `error` event to notice it.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3],
            R"({"data":{"error":null,"reason":"completed"},"event":"agent_end","id":"c1"})");
  json error = json::parse(lines[lines.size() - 2]);
  EXPECT_EQ(error["event"], "error");
  EXPECT_TRUE(error["data"]["message"].get<std::string>().starts_with(
      "failed to persist session messages: "))
      << error.dump();
  EXPECT_EQ(lines.back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})");
}

}  // namespace
