// The Anthropic event reader and the per-stream accumulator.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "provider/conversation_values.h"
#include "providers/anthropic/events.h"
#include "providers/anthropic/stream_state.h"

namespace vorandel_ai::providers::anthropic {
namespace {

using types::ContentBlock;
using types::StopReason;
using types::StreamEvent;

// Feeds payload texts through the reader and the state; a payload that does not read fails
// the test.
std::vector<StreamEvent> feed(StreamState& state, const std::vector<std::string>& payloads) {
  std::vector<StreamEvent> out;
  for (const std::string& data : payloads) {
    auto event = parse_anthropic_event(data);
    EXPECT_TRUE(event) << data << ": " << event.error().message();
    // EXPECT_TRUE records a failure but lets the loop go on, so this check is what keeps *event
    // from being read when there is no value. The error() call above runs only on failure, when
    // gtest evaluates the streamed message.
    if (!event) continue;
    // One payload may yield no stream event or several. They are appended in order, so a test can
    // compare the whole sequence at once.
    for (StreamEvent& e : state.process_event(std::move(*event))) out.push_back(std::move(e));
  }
  return out;
}

TEST(AnthropicStreamState, TextAnswerWithUsageAndStopReason) {
  StreamState state;
  auto events = feed(state, {
      R"({"type":"message_start","message":{"id":"m","usage":{"input_tokens":25,"output_tokens":1}}})",
      R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
      R"({"type":"ping"})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hello"}})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":", world"}})",
      R"({"type":"content_block_stop","index":0})",
      R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":15}})",
      R"({"type":"message_stop"})",
  });
  // Of the eight payloads only the two text deltas reach the consumer, while the stored block
  // joins them into one text.
  EXPECT_EQ(events, (std::vector<StreamEvent>{text_delta("Hello"), text_delta(", world")}));
  types::AssistantMessage message = state.final_message();
  EXPECT_EQ(message.content,
            std::vector<ContentBlock>{ContentBlock{ContentBlock::Text{"Hello, world"}}});
  // The input count 25 comes from message_start. The output count 1 sent there is replaced by 15
  // from message_delta, not added to it, and the two counts that no payload carries stay nullopt.
  EXPECT_EQ(message.usage, (types::TokenUsage{25, 15, std::nullopt, std::nullopt}));
  EXPECT_EQ(message.stop_reason, StopReason::EndTurn);
}

TEST(AnthropicStreamState, ToolUseInputIsAssembledAtItsStop) {
  struct Case {
    std::vector<std::string> fragments;
    nlohmann::json input;
  };
  // The pieces are cut without regard to JSON structure, so they parse only when joined: the first
  // row reads {"path": "a.txt", "n": 2}. The second row lacks its closing brace; the block is
  // kept, but its input falls back to an empty object.
  const std::vector<Case> cases = {
      {{R"({"path":)", R"( "a.txt", "n")", R"(: 2})"}, {{"n", 2}, {"path", "a.txt"}}},
      {{R"({"path":)", R"( "a.txt")"}, nlohmann::json::object()},  // never completed
  };
  for (const Case& c : cases) {
    StreamState state;
    // The text block at index 0 puts the tool at index 1, so the fragments must be routed by their
    // index and not simply to the first block.
    std::vector<std::string> payloads = {
        R"({"type":"content_block_start","index":0,"content_block":{"type":"text"}})",
        R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_1","name":"read","input":{}}})"};
    // One start payload gives two events, the id first and then the name. Each fragment follows
    // unparsed under that id, and neither the block stop nor the message_delta adds an event.
    std::vector<StreamEvent> expected = {{StreamEvent::ToolCallStarted{"toolu_1"}},
                                         {StreamEvent::ToolCallNamed{"toolu_1", "read"}}};
    for (const std::string& fragment : c.fragments) {
      // Building the payload as json lets dump() escape the quotes inside the fragment.
      nlohmann::json delta = {{"type", "content_block_delta"},
                              {"index", 1},
                              {"delta", {{"type", "input_json_delta"}, {"partial_json", fragment}}}};
      payloads.push_back(delta.dump());
      expected.push_back({StreamEvent::ToolCallArgsDelta{"toolu_1", fragment}});
    }
    payloads.push_back(R"({"type":"content_block_stop","index":1})");
    payloads.push_back(R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})");

    EXPECT_EQ(feed(state, payloads), expected);
    types::AssistantMessage message = state.final_message();
    // This must be fatal, since content[1] is read next.
    ASSERT_EQ(message.content.size(), 2u);
    EXPECT_EQ(message.content[1],
              (ContentBlock{ContentBlock::ToolUse{"toolu_1", "read", c.input}}));
    EXPECT_EQ(message.stop_reason, StopReason::ToolUse);
  }
}

TEST(AnthropicStreamState, SkippedBlockKindsLeaveEmptyTextAndThinkingAccumulates) {
  StreamState state;
  auto events = feed(state, {
      R"({"type":"content_block_start","index":0,"content_block":{"type":"redacted_thinking","data":"xyz"}})",
      R"({"type":"content_block_start","index":1,"content_block":{"type":"thinking","thinking":""}})",
      R"({"type":"content_block_delta","index":1,"delta":{"type":"thinking_delta","thinking":"hm"}})",
      R"({"type":"content_block_delta","index":1,"delta":{"type":"signature_delta","signature":"s"}})",
      R"({"type":"content_block_start","index":2,"content_block":{"type":"text"}})",
      R"({"type":"content_block_delta","index":2,"delta":{"type":"text_delta","text":"ok"}})",
      // a delta for a block that never started still reaches the consumer
      R"({"type":"content_block_delta","index":7,"delta":{"type":"text_delta","text":"!"}})",
      R"({"type":"content_block_delta","index":7,"delta":{"type":"input_json_delta","partial_json":"{"}})",
  });
  // The signature delta gives no event. Block 7 never started, so there is no tool id to report
  // and its argument delta carries an empty one.
  EXPECT_EQ(events, (std::vector<StreamEvent>{{StreamEvent::ThinkingDelta{"hm"}},
                                              text_delta("ok"),
                                              text_delta("!"),
                                              {StreamEvent::ToolCallArgsDelta{"", "{"}}}));
  // The redacted block's data is not kept, yet it leaves an empty text block, so positions in
  // content still match the indexes on the wire. The deltas for index 7 add no block.
  EXPECT_EQ(state.final_message().content,
            (std::vector<ContentBlock>{{ContentBlock::Text{""}},
                                       {ContentBlock::Thinking{"hm"}},
                                       {ContentBlock::Text{"ok"}}}));
}

TEST(AnthropicStreamState, StopReasonsAndUsageUpdates) {
  struct Case {
    std::vector<std::string> payloads;
    std::optional<StopReason> stop_reason;
    std::uint32_t output_tokens;
  };
  const std::string start = R"({"type":"message_start","message":{"usage":{"input_tokens":3,"output_tokens":4}}})";
  // A reason outside the known set, such as refusal, becomes EndTurn. A later null keeps the
  // earlier ToolUse, and the count 9 replaces 4 instead of making 13. With an empty delta the
  // reason stays unset and the 4 from message_start remains.
  const std::vector<Case> cases = {
      {{}, std::nullopt, 0},
      {{R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})"}, StopReason::MaxTokens, 0},
      {{R"({"type":"message_delta","delta":{"stop_reason":"stop_sequence"}})"}, StopReason::StopSequence, 0},
      {{R"({"type":"message_delta","delta":{"stop_reason":"refusal"}})"}, StopReason::EndTurn, 0},
      {{start, R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":9}})",
        R"({"type":"message_delta","delta":{"stop_reason":null}})"},
       StopReason::ToolUse, 9},
      {{start, R"({"type":"message_delta","delta":{}})"}, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    StreamState state;
    feed(state, c.payloads);
    types::AssistantMessage message = state.final_message();
    EXPECT_EQ(message.stop_reason, c.stop_reason) << c.payloads.size();
    // Usage is set even when no payload carried any; the output count is then 0.
    ASSERT_TRUE(message.usage);
    EXPECT_EQ(message.usage->output_tokens, c.output_tokens);
  }
}

TEST(AnthropicStreamState, ErrorEventsBecomeStreamErrors) {
  StreamState state;
  auto events = feed(state, {R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
                             R"({"type":"error","error":{"type":"api_error"}})"});
  auto stream_error = [](std::string text) {
    return StreamEvent{StreamEvent::Error{{error::LlmError::Kind::StreamError, std::move(text)}}};
  };
  // The first error does not stop the state from handling the second. The text comes from the
  // message member alone, without the wire's error type, and a payload that has no message gets
  // the fixed wording.
  EXPECT_EQ(events, (std::vector<StreamEvent>{stream_error("Overloaded"), stream_error("Unknown error")}));
}

TEST(AnthropicEventReader, UnreadablePayloadsAreDescribed) {
  // Expected texts are matched as substrings. An index must fit an unsigned 32-bit integer, so -1
  // and 4294967296, which is 2^32, are both refused. A repeated key is an error; the last value
  // does not win.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(1)", "invalid type: integer `1`, expected internally tagged enum AnthropicEvent"},
      {R"("x")", "invalid type: string \"x\", expected internally tagged enum AnthropicEvent"},
      {R"({"index":0})", "missing field `type`"},
      {R"({"type":"pong"})",
       "unknown variant `pong`, expected one of `message_start`, `content_block_start`, "
       "`content_block_delta`, `content_block_stop`, `message_delta`, `message_stop`, `error`, "
       "`ping`"},
      {R"({"type":7})", "invalid type: integer `7`, expected variant identifier"},
      {R"({"type":"content_block_stop"})", "missing field `index`"},
      {R"({"type":"content_block_stop","index":1,"index":2})", "duplicate field `index`"},
      {R"({"type":"content_block_delta","index":0,"delta":"x"})",
       "invalid type: string \"x\", expected struct AnthropicDelta"},
      {R"({"type":"content_block_delta","index":0,"delta":{"text":"x"}})", "missing field `type`"},
      {R"({"type":"content_block_stop","index":-1})", "invalid"},
      {R"({"type":"content_block_stop","index":4294967296})", "invalid"},
  };
  for (const auto& [data, expected] : cases) {
    auto event = parse_anthropic_event(data);
    // A fatal check, because error() below may be called only on a failed result.
    ASSERT_FALSE(event) << data;
    EXPECT_NE(event.error().message().find(expected), std::string::npos)
        << data << " gave " << event.error().message();
  }
  // Text that is not JSON must fail too, but the wording of that error is not pinned.
  EXPECT_FALSE(parse_anthropic_event("not json"));
  EXPECT_FALSE(parse_anthropic_event(""));
}

TEST(AnthropicStreamState, BlockIndexFarAheadIsRefused) {
  StreamState state;
  feed(state, {R"({"type":"content_block_start","index":0,"content_block":{"type":"text"}})"});
  // With one block received, index 3 skips 1 and 2 and is still allowed: the rule limits the gap
  // and does not demand strict succession.
  auto near = parse_anthropic_event(
      R"({"type":"content_block_start","index":3,"content_block":{"type":"text"}})");
  // The reader accepts 4000000000 because it fits 32 bits, so the limit has to be checked against
  // the state's block count.
  auto far = parse_anthropic_event(
      R"({"type":"content_block_start","index":4000000000,"content_block":{"type":"tool_use"}})");
  auto delta = parse_anthropic_event(
      R"({"type":"content_block_delta","index":4000000000,"delta":{"type":"text_delta","text":"x"}})");
  ASSERT_TRUE(near && far && delta);
  EXPECT_FALSE(block_index_problem(state, *near));
  EXPECT_FALSE(block_index_problem(state, *delta));  // deltas never pad the block list
  // None of these three events is processed, so the state still holds the single block that the
  // message counts.
  EXPECT_EQ(block_index_problem(state, *far),
            "content block index 4000000000 is too far past the 1 blocks received");
}

}  // namespace
}  // namespace vorandel_ai::providers::anthropic
