// End to end: which tools a chat may run, and the order in which the host hears of them.

#include <gtest/gtest.h>

#include <algorithm>

#include "agent/chat_e2e_fixture.h"

namespace vorandel_cli_core::testing {
namespace {

class ChatTools : public ChatEndToEnd {};

// One model turn with several calls, each given as id and tool name. They share one chunk, where
// "index" tells them apart; a chunk with the finish reason and the end marker follow.
std::vector<std::string> openai_calls(
    const std::vector<std::pair<std::string, std::string>>& calls) {
  json list = json::array();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    list.push_back({{"index", i},
                    {"id", calls[i].first},
                    {"type", "function"},
                    {"function", {{"name", calls[i].second}, {"arguments", R"({"path":"."})"}}}});
  }
  return {openai_chunk({{"tool_calls", list}}), openai_chunk(json::object(), "tool_calls"),
          "data: [DONE]\n\n"};
}

// Keeps order and repeats, so that callers can count an event; lines without one, such as replies,
// are dropped.
std::vector<std::string> events_of(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const auto& line : lines) {
    json event = json::parse(line);
    if (event.contains("event")) names.push_back(event["event"]);
  }
  return names;
}

// A blocked name stops the call before it starts: the host hears "tool_blocked" in place of
// "tool_start" and "tool_end", and the run still ends as completed.
TEST_F(ChatTools, BlockedToolNamesRefuseTheirCalls) {
  struct Case {
    json blocked;
    bool runs;
  };
  const Case cases[] = {
      {json::array({"ls"}), false},
      {json::array({"LS", 5, "read"}), true},  // exact names only; other values are skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked.dump());
    server_.enqueue("/v1/chat/completions",
                    event_stream(openai_tool_call("call_1", "ls", {{"path", "."}})));
    // Only a call that runs leads to a second model request. Queued for the blocked case as well,
    // this reply would be left over and answer the next case's first request.
    if (c.runs) server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Listed."})));
    // The server's record spans both cases, so the blocked one is measured by growth: with 0
    // requests before it, exactly 1 after.
    std::size_t requests_before = requests_to("/v1/chat/completions").size();
    send(
        chat("c1",
             {{"message", "list"}, {"blocked_tool_names", c.blocked}, {"persist_session", false}}));
    auto lines = driver_->lines_until(R"("event":"done")");
    auto names = events_of(lines);
    EXPECT_EQ(std::count(names.begin(), names.end(), "tool_end"), c.runs ? 1 : 0);
    if (c.runs) continue;
    EXPECT_EQ(std::count(names.begin(), names.end(), "tool_start"), 0);
    auto blocked = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find(R"("event":"tool_blocked")") != std::string::npos;
    });
    ASSERT_NE(blocked, lines.end());
    EXPECT_EQ(
        *blocked,
        R"({"data":{"id":"call_1","input":{"path":"."},"name":"ls","reason":"blocked by hook",)"
        R"("source":"policy_deny"},"event":"tool_blocked","id":"c1"})");
    EXPECT_EQ(lines.back(),
              R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})");
    // The run ends after the blocked turn: the model is not asked again.
    EXPECT_EQ(requests_to("/v1/chat/completions").size(), requests_before + 1);
  }
}

// The host is asked to run a call only after it was told the call started.
TEST_F(ChatTools, HostToolRequestsFollowTheirToolStart) {
  const json tools = {{{"name", "one"}}, {{"name", "two"}}};
  // The checks accept the two calls in either order and tie each request to its own start. An
  // ordering that breaks only now and then has ten chances to show.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    server_.enqueue("/v1/chat/completions",
                    event_stream(openai_calls({{"call_a", "one"}, {"call_b", "two"}})));
    server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Both done."})));
    send(chat("c1", {{"message", "go"}, {"tools", tools}, {"persist_session", false}}));

    std::vector<std::string> seen;  // events in arrival order, tool ones with their call
    std::vector<std::string> pending;
    // Nothing is answered until both requests are in, so the run must send the second without
    // waiting for the first one's result.
    while (pending.size() < 2) {
      auto line = driver_->next_line();
      ASSERT_TRUE(line);
      json event = json::parse(*line);
      std::string name = event.value("event", "");
      if (name == "tool_start")
        seen.push_back("tool_start " + event["data"]["name"].get<std::string>());
      if (name == "message_complete") seen.push_back(name);
      if (name == "tool.execute") {
        const std::string tool = event["data"]["name"];
        // `seen` holds only what came before this line, so finding an entry in it proves the
        // order.
        EXPECT_NE(std::find(seen.begin(), seen.end(), "message_complete"), seen.end());
        EXPECT_NE(std::find(seen.begin(), seen.end(), "tool_start " + tool), seen.end())
            << "tool.execute for " << tool << " before its tool_start";
        pending.push_back(event["data"]["request_id"]);
      }
    }
    json result = {{"content", {{{"type", "text"}, {"text", "ok"}}}}};
    // Each result names its call by request_id; the "r-" id only marks the reply to this request,
    // which the wait for "done" reads past.
    for (const auto& id : pending) {
      send({{"id", "r-" + id},
            {"method", "tool.respond"},
            {"params", {{"request_id", id}, {"result", result}}}});
    }
    auto lines = driver_->lines_until(R"("event":"done")");
    EXPECT_EQ(lines.back(),
              R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})");
  }
}

}  // namespace
}  // namespace vorandel_cli_core::testing
