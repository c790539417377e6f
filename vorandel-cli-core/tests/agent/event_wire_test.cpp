/*
 * Pins the exact JSON text that agent events are written as. Each event goes through
 * serialize_event together with a request id, then through write_json, and the resulting string is
 * compared whole, so a renamed, missing or reordered key fails the test. One table holds the
 * events with their expected text, and a second test varies only the request id.
 */
#include <gtest/gtest.h>

#include "handler/agent/event_wire.h"
#include "vorandel_platform/json.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using vorandel_agent::types::AgentEndReason;
using vorandel_agent::types::AgentEvent;
using vorandel_agent::types::CompactionReason;
using vorandel_agent::types::ToolBlockSource;
using vorandel_ai::types::AssistantMessage;
using vorandel_ai::types::ContentBlock;
using vorandel_ai::types::StopReason;
using vorandel_ai::types::TokenUsage;
using vorandel_tools::types::ToolCall;
using vorandel_tools::types::ToolResult;

// The id defaults to "r1" so that the table need not repeat it; only the test of the id itself
// passes another.
std::string line(const AgentEvent& event, std::optional<std::string> id = "r1") {
  return vorandel_platform::write_json(serialize_event(id, event));
}

// The keys stand out of order at both levels on purpose: z before a, and y before b. The expected
// texts have them sorted, as {"a":{"b":3,"y":2},"z":1}, so the input's own order does not survive.
const ToolCall kCall{"t1", "read", nlohmann::json::parse(R"({"z":1,"a":{"y":2,"b":3}})")};

TEST(SerializeEvent, WritesEveryEventInItsWireForm) {
  struct Case {
    AgentEvent event;
    const char* expected;
  };
  // Absent values are not all treated alike. A missing error, stop reason, block reason or block
  // source is written as null, while missing usage and missing cache counts leave their keys out:
  // TokenUsage{5, 6, nullopt, 7} writes only cache_read_input_tokens beside the two plain counts.
  // An agent_start has no "data" key at all, yet an empty text delta still writes "data":"". Tool
  // input passes through whatever its JSON type, be it object, string, array or null.
  const std::vector<Case> cases = {
      {{AgentEvent::AgentStart{}}, R"({"event":"agent_start","id":"r1"})"},
      {{AgentEvent::AgentEnd{AgentEndReason::Error, "boom"}},
       R"({"data":{"error":"boom","reason":"error"},"event":"agent_end","id":"r1"})"},
      {{AgentEvent::AgentEnd{AgentEndReason::MaxTurns, std::nullopt}},
       R"({"data":{"error":null,"reason":"max_turns"},"event":"agent_end","id":"r1"})"},
      {{AgentEvent::TurnStart{1}}, R"({"data":{"turn":1},"event":"turn_start","id":"r1"})"},
      {{AgentEvent::TurnEnd{2}}, R"({"data":{"turn":2},"event":"turn_end","id":"r1"})"},
      {{AgentEvent::TextDelta{""}}, R"({"data":"","event":"text_delta","id":"r1"})"},
      {{AgentEvent::ThinkingDelta{"hm"}}, R"({"data":"hm","event":"thinking_delta","id":"r1"})"},
      {{AgentEvent::ToolCallStart{"t1"}},
       R"({"data":{"tool_id":"t1"},"event":"tool_call_start","id":"r1"})"},
      {{AgentEvent::ToolUseStart{"t1", "read"}},
       R"({"data":{"name":"read","tool_id":"t1"},"event":"tool_use_start","id":"r1"})"},
      {{AgentEvent::ToolInputDelta{"t1", "{\"pa"}},
       R"({"data":{"partial_json":"{\"pa","tool_id":"t1"},"event":"tool_input_delta","id":"r1"})"},
      {{AgentEvent::MessageComplete{AssistantMessage{{ContentBlock{ContentBlock::Text{"hi"}}},
                                                     std::nullopt, std::nullopt}}},
       R"({"data":{"content":[{"text":"hi","type":"text"}],"stop_reason":null},"event":"message_complete","id":"r1"})"},
      {{AgentEvent::MessageComplete{AssistantMessage{{}, StopReason::EndTurn, TokenUsage{3, 4}}}},
       R"({"data":{"content":[],"stop_reason":"end_turn","usage":{"input_tokens":3,"output_tokens":4}},"event":"message_complete","id":"r1"})"},
      {{AgentEvent::ToolStart{kCall}},
       R"({"data":{"id":"t1","input":{"a":{"b":3,"y":2},"z":1},"name":"read"},"event":"tool_start","id":"r1"})"},
      {{AgentEvent::ToolEnd{kCall, ToolResult::error("no")}},
       R"({"data":{"id":"t1","input":{"a":{"b":3,"y":2},"z":1},"name":"read","result":{"content":[{"text":"no","type":"text"}],"is_error":true}},"event":"tool_end","id":"r1"})"},
      {{AgentEvent::ToolUpdate{ToolCall{"t2", "x", "text"}, ToolResult::text("part")}},
       R"({"data":{"id":"t2","input":"text","name":"x","result":{"content":[{"text":"part","type":"text"}],"is_error":false}},"event":"tool_update","id":"r1"})"},
      {{AgentEvent::ToolBlocked{ToolCall{"t3", "x", nlohmann::json::array()}, std::nullopt,
                                std::nullopt}},
       R"({"data":{"id":"t3","input":[],"name":"x","reason":null,"source":null},"event":"tool_blocked","id":"r1"})"},
      {{AgentEvent::ToolBlocked{ToolCall{"t3", "x", nullptr}, "no",
                                ToolBlockSource::ExplicitHumanDeny}},
       R"({"data":{"id":"t3","input":null,"name":"x","reason":"no","source":"explicit_human_deny"},"event":"tool_blocked","id":"r1"})"},
      {{AgentEvent::Usage{TokenUsage{5, 6, std::nullopt, 7}}},
       R"({"data":{"cache_read_input_tokens":7,"input_tokens":5,"output_tokens":6},"event":"usage","id":"r1"})"},
      {{AgentEvent::Compaction{CompactionReason::Overflow, 10, 4}},
       R"({"data":{"compacted":10,"reason":"Overflow","recent":4},"event":"compaction","id":"r1"})"},
  };
  // The expected text names its event, so a failure can be traced to its row without a case name.
  for (const auto& c : cases) EXPECT_EQ(line(c.event), c.expected);
}

// An absent id and an empty one must stay apart: the first is written as null and the second as
// "", and in both cases the "id" key is present.
TEST(SerializeEvent, KeepsTheRequestIdAsSent) {
  AgentEvent start{AgentEvent::AgentStart{}};
  EXPECT_EQ(line(start, std::nullopt), R"({"event":"agent_start","id":null})");
  EXPECT_EQ(line(start, ""), R"({"event":"agent_start","id":""})");
}

}  // namespace
}  // namespace vorandel_cli_core::handler::agent
