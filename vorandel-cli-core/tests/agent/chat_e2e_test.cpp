// End to end: the real `vorandel stdio` talking to a fake model server on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>

#include "agent/chat_e2e_fixture.h"

namespace {

using namespace vorandel_cli_core::testing;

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
  for (const auto& payload : payloads) chunks.push_back("event: e\ndata: " + payload + "\n\n");
  return chunks;
}

std::vector<std::string> gemini_text() {
  return {
      R"(data: {"candidates":[{"content":{"role":"model","parts":[{"text":"Hel"}]}}]})"
      "\n\n",
      R"(data: {"candidates":[{"content":{"role":"model","parts":[{"text":"lo"}]},"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":7,"candidatesTokenCount":2}})"
      "\n\n"};
}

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
  const std::vector<Case> cases = {
      {"openai-compatible", "/v1/chat/completions", openai_text({"Hel", "lo"}), "/v1"},
      {"anthropic", "/v1/messages", anthropic_text(), ""},
      {"google", "/v1beta/models/m1:streamGenerateContent", gemini_text(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider_type);
    server_.respond(c.path, event_stream(c.chunks));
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
  auto lines = driver_->lines_until(R"("id":"c2","result")");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c2"})");
  json reply = json::parse(lines.back());
  EXPECT_EQ(reply["result"]["end_reason"], "completed");
  EXPECT_TRUE(reply["result"]["error"].is_null());
  EXPECT_EQ(reply["result"]["session_id"], "s1");
  ASSERT_EQ(reply["result"]["messages"].size(), 4u);
  EXPECT_EQ(reply["result"]["messages"][3]["content"][0]["text"], "Again");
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
  std::string rpc_id = execute["data"]["request_id"];
  EXPECT_TRUE(rpc_id.starts_with("toolrpc-"));

  json partial = {{"content", {{{"type", "text"}, {"text", "working"}}}}};
  json final_result = {{"content", {{{"type", "text"}, {"text", "answer 42"}}}}, {"is_error", false}};
  send({{"id", "u1"}, {"method", "tool.update"}, {"params", {{"request_id", rpc_id}, {"result", partial}}}});
  send({{"id", "u2"}, {"method", "tool.respond"}, {"params", {{"request_id", rpc_id}, {"result", final_result}}}});
  lines = driver_->lines_until(R"("event":"done")");
  // Replies come from the read loop, events from the chat: their relative order is free.
  std::vector<std::string> replies;
  std::vector<std::string> tool_events;
  for (const auto& line : lines) {
    json event = json::parse(line);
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
  slow.chunks.resize(1);
  slow.hold_open = std::chrono::milliseconds(120000);  // a stream that stalls after one piece
  server_.respond("/v1/chat/completions", slow);
  send(chat("c1", {{"message", "hi"}}));
  auto lines = driver_->lines_until(R"("event":"text_delta")");
  ASSERT_EQ(lines.back(), R"({"data":"Hel","event":"text_delta","id":"c1"})");
  send({{"id", "x1"}, {"method", "agent.cancel"}, {"params", {{"target_id", "c1"}}}});
  lines = driver_->lines_until(R"("event":"done")");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"({"id":"x1","result":"cancelled"})"),
            lines.end());
  EXPECT_EQ(lines[lines.size() - 2],
            R"({"data":{"error":null,"reason":"aborted"},"event":"agent_end","id":"c1"})");
  EXPECT_EQ(lines.back(),
            R"({"data":{"end_reason":"aborted","session_id":"s1"},"event":"done","id":"c1"})");
}

TEST_F(ChatEndToEnd, RefusalsAreSingleErrorLines) {
  struct Case {
    json request;
    std::string line;
  };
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
    EXPECT_EQ(driver_->next_line(), c.line);
  }
  json no_provider = chat("e6", {{"message", "hi"}});
  no_provider["params"].erase("api_key");
  send(no_provider);
  EXPECT_EQ(driver_->next_line(),
            R"({"error":{"code":-2,"message":"no provider specified and no default provider configured"},"id":"e6"})");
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
  std::ofstream(dir_ / "sessions" / "gone.jsonl")
      << R"({"ts":"t","message":{"role":"user","content":"old"}})" "\n";
  std::ofstream(dir_ / "sessions" / ".delete-tombstones" / "t1.json")
      << R"({"schema_version":1,"tombstone_id":"t1","session_ids":["gone"],)"
         R"("state":"cleanup_failed","requested_at":1,"retry_count":3})";
  send(chat("c1", {{"message", "hi"}, {"session_id", "gone"}}));
  EXPECT_EQ(driver_->next_line(),
            R"({"error":{"code":-3,"message":"failed to load session history: Session 'gone' )"
            R"(is pending deletion"},"id":"c1"})");
  send(chat("c2", {{"message", "hi"}, {"session_id", "gone"}, {"messages", json::array()}}));
  EXPECT_EQ(driver_->next_line(),
            R"({"error":{"code":-3,"message":"failed to persist user message: Session 'gone' )"
            R"(is pending deletion"},"id":"c2"})");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ChatEndToEnd, PersistSessionFalseWritesNothing) {
  server_.respond("/v1/chat/completions", event_stream(openai_text({"Hel", "lo"})));
  send(chat("c1", {{"message", "hi"}, {"persist_session", false}}));
  EXPECT_EQ(driver_->lines_until(R"("event":"done")"), kTextChatLines);
  EXPECT_FALSE(fs::exists(dir_ / "sessions") && !fs::is_empty(dir_ / "sessions"));

  send(chat("c1", {{"message", "hi"}}));
  EXPECT_EQ(driver_->lines_until(R"("event":"done")"), kTextChatLines);
  EXPECT_TRUE(fs::exists(dir_ / "sessions" / "s1.jsonl"));
}

TEST_F(ChatEndToEnd, FailedSessionWriteIsReportedBeforeDone) {
  server_.respond("/v1/chat/completions", event_stream(openai_text({"Hel", "lo"})));
  std::ofstream(dir_ / "not-a-dir") << "x";  // the sessions directory cannot be made here
  send(chat("c1", {{"messages", {{{"role", "user"}, {"content", "hi"}}}},
                   {"sessions_dir", (dir_ / "not-a-dir").string()}}));
  auto lines = driver_->lines_until(R"("event":"done")");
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

// The tool events of a chat's lines, by kind.
std::vector<json> tool_events(const std::vector<std::string>& lines, const std::string& kind) {
  std::vector<json> events;
  for (const auto& line : lines) {
    json event = json::parse(line);
    if (event["event"] == kind) events.push_back(event);
  }
  return events;
}

std::string tool_end_text(const json& event) {
  return event["data"]["result"]["content"][0]["text"];
}

// The processes whose command line holds `marker`.
std::vector<int> processes_with(const std::string& marker) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (text.find(marker) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// Gone, or a zombie waiting for its new parent to reap it.
bool gone_within(int pid, std::chrono::milliseconds limit) {
  auto gone = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close_paren = line.rfind(')');
    return close_paren != std::string::npos && line.size() > close_paren + 2 &&
           line[close_paren + 2] == 'Z';
  };
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!gone() && std::chrono::steady_clock::now() < end) ::usleep(20000);
  return gone();
}

std::size_t resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  }
  return 0;
}

TEST_F(ChatEndToEnd, RunProcessResultsAndArgumentChecksReachTheModel) {
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call(
                      "call_1", "run_process",
                      {{"mode", "direct"}, {"program", "printf"}, {"args", {"%s", "hello"}}})));
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call(
                      "call_2", "run_process",
                      {{"mode", "terminal"}, {"command", "ls"}, {"args", json::array()}})));
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_3", "run_process",
                                                {{"mode", "terminal"}, {"command", "seq 1 150"}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Done."})));
  send(chat("c1", {{"message", "run things"}}));
  auto ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[0]["data"]["result"],
            json::parse(R"({"content":[{"text":"hello","type":"text"}],"is_error":false})"));
  EXPECT_EQ(ends[1]["data"]["result"]["is_error"], true);
  EXPECT_EQ(tool_end_text(ends[1]),
            "run_process with mode=terminal requires command: string. Do not pass args in "
            "terminal mode; use mode=direct for argv.");
  // 150 lines are 151 pieces: the last 100 are kept behind the marker.
  std::string kept;
  for (int i = 52; i <= 150; ++i) kept += std::to_string(i) + "\n";
  EXPECT_EQ(tool_end_text(ends[2]), "[... 51 lines truncated ...]\n" + kept);

  auto bodies = requests_to("/v1/chat/completions");
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_NE(bodies[1]["messages"].dump().find("hello"), std::string::npos);
  EXPECT_NE(bodies[3]["messages"].dump().find("lines truncated"), std::string::npos);
}

TEST_F(ChatEndToEnd, RunProcessTimeOutLeavesNoProcessBehind) {
  const fs::path pid_file = dir_ / "sleeper.pid";
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call(
                      "call_1", "run_process",
                      {{"mode", "terminal"},
                       {"command", "sleep 30 & echo $! > " + pid_file.string() + "; wait"},
                       {"timeout", 1}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Too slow."})));
  send(chat("c1", {{"message", "wait"}}));
  auto ends = tool_events(driver_->lines_until(R"("event":"done")"), "tool_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["data"]["result"],
            json::parse(R"({"content":[{"text":"Command timed out after 1s","type":"text"}],)"
                        R"("is_error":true})"));
  std::ifstream pid_text(pid_file);
  int sleeper = 0;
  ASSERT_TRUE(pid_text >> sleeper);
  EXPECT_TRUE(gone_within(sleeper, std::chrono::seconds(5)));
}

// A child that prints without end: the server's memory stays flat while it
// runs, live updates keep coming, and cancelling the chat stops the child.
TEST_F(ChatEndToEnd, EndlessOutputKeepsMemoryFlatAndCancelStopsIt) {
  const std::string marker = "vorandel-e2e-endless-" + std::to_string(::getpid());
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call(
                      "call_1", "run_process",
                      {{"mode", "direct"}, {"program", "yes"}, {"args", {marker}},
                       {"timeout", 5}})));
  send(chat("c1", {{"message", "print forever"}}));
  auto await_updates = [&](int count) {
    for (int seen = 0; seen < count;) {
      auto line = driver_->next_line();
      ASSERT_TRUE(line);
      if (line->find(R"("event":"tool_update")") != std::string::npos) ++seen;
    }
  };
  await_updates(5);
  const std::size_t early = resident_kib(driver_->pid());
  await_updates(20);  // two more seconds of output at least
  const std::size_t late = resident_kib(driver_->pid());
  EXPECT_LT(late, early + 64 * 1024) << early << " KiB, then " << late << " KiB";
  EXPECT_FALSE(processes_with(marker).empty());

  send({{"id", "x1"}, {"method", "agent.cancel"}, {"params", {{"target_id", "c1"}}}});
  auto lines = driver_->lines_until(R"("event":"done")");
  auto ends = tool_events(lines, "tool_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(tool_end_text(ends[0]), "Command cancelled");
  EXPECT_EQ(lines.back(),
            R"({"data":{"end_reason":"aborted","session_id":"s1"},"event":"done","id":"c1"})");
  EXPECT_TRUE(processes_with(marker).empty());
}

}  // namespace
