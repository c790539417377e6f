// The chat-completions chunk reader and the per-stream accumulator.

#include "providers/openai/stream_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/conversation_values.h"
#include "providers/openai/chunk.h"

namespace vorandel_ai::providers::openai {
namespace {

using nlohmann::json;
using types::ContentBlock;
using types::StopReason;
using types::StreamEvent;

// Feeds chunk texts through the reader and the state; a chunk that does not read fails the test.
std::vector<StreamEvent> feed(StreamState& state, const std::vector<std::string>& chunks) {
  std::vector<StreamEvent> out;
  for (const std::string& data : chunks) {
    auto chunk = vorandel_platform::read_json_text(data, &read_stream_chunk);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and the next line skips the chunk. The message is evaluated only on failure,
    // which keeps error() from being called on a good result.
    EXPECT_TRUE(chunk) << data << ": " << chunk.error().message();
    if (!chunk) continue;
    // The state is the caller's and outlives this call, so deltas gather across chunks and the
    // caller can still ask for the finished message afterwards.
    for (StreamEvent& e : state.process_chunk(*chunk)) out.push_back(std::move(e));
  }
  return out;
}

StreamEvent thinking_delta(std::string t) { return {StreamEvent::ThinkingDelta{std::move(t)}}; }
StreamEvent started(std::string id) { return {StreamEvent::ToolCallStarted{std::move(id)}}; }
StreamEvent named(std::string id, std::string name) {
  return {StreamEvent::ToolCallNamed{std::move(id), std::move(name)}};
}
StreamEvent args(std::string id, std::string fragment) {
  return {StreamEvent::ToolCallArgsDelta{std::move(id), std::move(fragment)}};
}
ContentBlock thinking(std::string t) { return {ContentBlock::Thinking{std::move(t)}}; }
// The input is the parsed value, whereas args above carries a raw fragment that need not be valid
// JSON.
ContentBlock tool_use(std::string id, std::string name, json input) {
  return {ContentBlock::ToolUse{std::move(id), std::move(name), std::move(input)}};
}

// The text is spliced in without escaping, so it must not contain quotes, backslashes or control
// characters.
std::string content(const std::string& text) {
  return R"({"choices":[{"delta":{"content":")" + text + R"("}}]})";
}

TEST(OpenAIStreamState, TextAnswerWithFinishReasonAndUsage) {
  StreamState state;
  // Only deltas that carry content yield events, and an empty string counts as content: five
  // chunks give three events. The finish reason and the usage are stored silently and surface in
  // the final message. The cached token count is read past, leaving the last two usage members
  // unset.
  auto events = feed(
      state,
      {
          R"({"id":"x","choices":[{"index":0,"delta":{"role":"assistant","content":""}}]})",
          content("Hel"),
          content("lo"),
          R"({"choices":[{"delta":{},"finish_reason":"stop"}]})",
          R"({"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":2,)"
          R"("prompt_tokens_details":{"cached_tokens":4}}})",
      });
  EXPECT_EQ(events,
            (std::vector<StreamEvent>{text_delta(""), text_delta("Hel"), text_delta("lo")}));
  // The message is taken from a moved state, so this has to be the last use of it. The empty first
  // delta adds nothing to the text, and the two others form a single block.
  types::AssistantMessage message = std::move(state).into_message();
  EXPECT_EQ(message.content, std::vector<ContentBlock>{text("Hello")});
  EXPECT_EQ(message.stop_reason, StopReason::EndTurn);
  EXPECT_EQ(message.usage, (types::TokenUsage{10, 2, std::nullopt, std::nullopt}));
}

TEST(OpenAIStreamState, EmptyChunksYieldNothingAndUsageDefaultsToZero) {
  StreamState state;
  // Missing delta, missing choices and null usage are all accepted here; a null delta or null
  // choices is an error, as the malformed cases show.
  EXPECT_TRUE(feed(state, {R"({"choices":[{"delta":{}}]})", R"({})", R"({"choices":[{}]})",
                           R"({"usage":null})"})
                  .empty());
  types::AssistantMessage message = std::move(state).into_message();
  EXPECT_TRUE(message.content.empty());
  EXPECT_EQ(message.stop_reason, std::nullopt);
  EXPECT_EQ(message.usage, (types::TokenUsage{0, 0, std::nullopt, std::nullopt}));
}

TEST(OpenAIStreamState, UsageIsReplacedNotAdded) {
  StreamState state;
  // A later report overwrites the whole earlier one. Prompt tokens become 12, not 22, and the null
  // completion count becomes 0 instead of keeping the 5.
  feed(state, {R"({"usage":{"prompt_tokens":10,"completion_tokens":5}})",
               R"({"usage":{"prompt_tokens":12,"completion_tokens":null}})"});
  EXPECT_EQ(std::move(state).into_message().usage,
            (types::TokenUsage{12, 0, std::nullopt, std::nullopt}));
}

// Thinking arrives either as deltas or as snapshots of the full text so far. Both feed one block,
// which is placed ahead of the text however late it started. Events keep the order of arrival, so
// their order can differ from that of the blocks.
TEST(OpenAIStreamState, ReasoningDeltasBuildOneThinkingBlockAtTheFront) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<StreamEvent> events;
    std::vector<ContentBlock> blocks;
  };
  // In the snapshot case ab is emitted whole, abcd extends it and yields cd, and a repeat yields
  // nothing. The rewrite xy does not start with abcd, so it replaces the stored text without an
  // event: the deltas add up to abcd while the block holds xy. An empty snapshot creates a block,
  // whereas an empty delta does not.
  const std::vector<Case> cases = {
      {"reasoning then text",
       {R"({"choices":[{"delta":{"reasoning":"a"}}]})",
        R"({"choices":[{"delta":{"reasoning":"b"}}]})", content("x")},
       {thinking_delta("a"), thinking_delta("b"), text_delta("x")},
       {thinking("ab"), text("x")}},
      {"text before reasoning still ends behind it",
       {content("x"), R"({"choices":[{"delta":{"reasoning_content":"r"}}]})"},
       {text_delta("x"), thinking_delta("r")},
       {thinking("r"), text("x")}},
      {"reasoning wins over reasoning_content; one chunk: thinking before text",
       {R"({"choices":[{"delta":{"content":"x","reasoning":"a","reasoning_content":"b"}}]})"},
       {thinking_delta("a"), text_delta("x")},
       {thinking("a"), text("x")}},
      {"an empty delta is emitted but makes no block",
       {R"({"choices":[{"delta":{"reasoning":""}}]})"},
       {thinking_delta("")},
       {}},
      {"snapshots: first, extension, same, rewrite",
       {R"({"choices":[{"delta":{},"message":{"reasoning":"ab"}}]})",
        R"({"choices":[{"delta":{},"message":{"reasoning":"abcd"}}]})",
        R"({"choices":[{"delta":{},"message":{"reasoning_content":"abcd"}}]})",
        R"({"choices":[{"delta":{},"message":{"reasoning":"xy"}}]})"},
       {thinking_delta("ab"), thinking_delta("cd")},
       {thinking("xy")}},
      {"an empty first snapshot leaves an empty thinking block",
       {R"({"choices":[{"message":{"reasoning":""}}]})"},
       {thinking_delta("")},
       {thinking("")}},
      {"a delta wins over the message snapshot",
       {R"({"choices":[{"delta":{"reasoning_content":"d"},"message":{"reasoning":"snap"}}]})"},
       {thinking_delta("d")},
       {thinking("d")}},
  };
  for (const Case& c : cases) {
    StreamState state;
    EXPECT_EQ(feed(state, c.chunks), c.events) << c.name;
    EXPECT_EQ(std::move(state).into_message().content, c.blocks) << c.name;
  }
}

TEST(OpenAIStreamState, ToolCallsAreGatheredByIndex) {
  StreamState state;
  // Index 1 speaks before index 0 and has no id yet, then receives one later. Index 0 is sent a
  // second id and name after its first, and index 2 has an empty name and unparsable arguments.
  auto events = feed(
      state,
      {
          R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":"[1,"}}]}}]})",
          R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c1","type":"function",)"
          R"("function":{"name":"read","arguments":""}}]}}]})",
          R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"p\":"}},)"
          R"({"index":1,"id":"late","function":{"name":"ls","arguments":"2]"}}]}}]})",
          R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c9",)"
          R"("function":{"name":"other","arguments":"1}"}}]}}]})",
          R"({"choices":[{"delta":{"tool_calls":[{"index":2,)"
          R"("function":{"name":"","arguments":"not json"}}]},"finish_reason":"tool_calls"}]})",
      });
  // The first event for an index fixes its id. Index 1 starts without one and becomes call_1, so
  // the later id late is ignored, as are c9 and other for index 0. A name is announced once, when
  // it first arrives non-empty, which is why call_2 has no such event. Empty argument fragments
  // are still passed on.
  EXPECT_EQ(events,
            (std::vector<StreamEvent>{started("call_1"), args("call_1", "[1,"), started("c1"),
                                      named("c1", "read"), args("c1", ""), args("c1", "{\"p\":"),
                                      named("call_1", "ls"), args("call_1", "2]"), args("c1", "1}"),
                                      started("call_2"), args("call_2", "not json")}));
  types::AssistantMessage message = std::move(state).into_message();
  // Blocks are ordered by index, not by arrival. Joined fragments are parsed at the end: [1, and
  // 2] give the array [1,2], while not json falls back to an empty object.
  EXPECT_EQ(message.content,
            (std::vector<ContentBlock>{tool_use("c1", "read", json{{"p", 1}}),
                                       tool_use("call_1", "ls", json::array({1, 2})),
                                       tool_use("call_2", "", json::object())}));
  EXPECT_EQ(message.stop_reason, StopReason::ToolUse);
}

TEST(OpenAIStreamState, ToolCallsFollowTextAndArgumentsFallBackToEmptyObject) {
  // The fallback applies only to text that is not one complete JSON value, such as {} x with its
  // trailing character. Surrounding spaces are accepted, and a valid string or null is kept as it
  // is, so a tool input is not guaranteed to be an object.
  const std::vector<std::pair<std::string, json>> cases = {{"", json::object()},
                                                           {" {\"a\":1} ", json{{"a", 1}}},
                                                           {"{} x", json::object()},
                                                           {"\"s\"", json("s")},
                                                           {"null", json(nullptr)}};
  for (const auto& [arguments, input] : cases) {
    StreamState state;
    json delta{
        {"tool_calls", json::array({{{"index", 0},
                                     {"id", "c"},
                                     {"function", {{"name", "n"}, {"arguments", arguments}}}}})}};
    // Serialising a JSON value escapes the quotes inside the arguments, which splicing them into a
    // literal would not do.
    feed(state, {content("t"), json{{"choices", json::array({{{"delta", delta}}})}}.dump()});
    EXPECT_EQ(std::move(state).into_message().content,
              (std::vector<ContentBlock>{text("t"), tool_use("c", "n", input)}))
        << arguments;
  }
}

TEST(OpenAIStreamState, StopReasons) {
  // Matching respects case, and a reason that is not recognised counts as an ordinary end of turn.
  const std::vector<std::pair<std::string, std::optional<StopReason>>> cases = {
      {"stop", StopReason::EndTurn},
      {"length", StopReason::MaxTokens},
      {"tool_calls", StopReason::ToolUse},
      {"TOOL_CALLS", StopReason::EndTurn},
      {"content_filter", StopReason::EndTurn}};
  for (const auto& [reason, expected] : cases) {
    StreamState state;
    feed(state, {R"({"choices":[{"delta":{},"finish_reason":")" + reason + R"("}]})"});
    EXPECT_EQ(std::move(state).into_message().stop_reason, expected) << reason;
  }
  StreamState state;
  // A null reason in a later chunk does not clear the one already stored.
  feed(state, {R"({"choices":[{"delta":{},"finish_reason":"length"}]})",
               R"({"choices":[{"delta":{},"finish_reason":null}]})"});
  EXPECT_EQ(std::move(state).into_message().stop_reason, StopReason::MaxTokens);
}

TEST(OpenAIStreamState, OnlyTheFirstChoiceIsRead) {
  StreamState state;
  auto events =
      feed(state, {R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})"});
  EXPECT_EQ(events, std::vector<StreamEvent>{text_delta("a")});
}

TEST(OpenAIChunk, MalformedChunksFailWithReaderTexts) {
  struct Case {
    std::string data;
    std::string error;
  };
  // The value 4294967296 is 2 to the power 32, one more than an unsigned 32-bit count can hold,
  // and -1 lies below its range. A repeated key is refused rather than letting the last one win.
  const std::vector<Case> cases = {
      {R"({"choices":[{"delta":{"tool_calls":[{"id":"c"}]}}]})", "missing field `index`"},
      {R"({"choices":null})", "invalid type: null, expected a sequence"},
      {R"({"choices":[{"delta":null}]})", "invalid type: null, expected struct OpenAIDelta"},
      {R"({"choices":[{"delta":"x"}]})", "invalid type: string \"x\", expected struct OpenAIDelta"},
      {R"({"choices":[],"choices":[]})", "duplicate field `choices`"},
      {R"({"usage":{"prompt_tokens":-1}})", "invalid value"},
      {R"({"usage":{"prompt_tokens":4294967296}})", "invalid value"},
      {"not json", "expected"},
  };
  for (const Case& c : cases) {
    auto chunk = vorandel_platform::read_json_text(c.data, &read_stream_chunk);
    ASSERT_FALSE(chunk) << c.data;
    // Only a part of the message is compared, so the position that the reader appends to its text
    // does not have to be spelled out.
    EXPECT_NE(chunk.error().message().find(c.error), std::string::npos)
        << c.data << " -> " << chunk.error().message();
  }
}

}  // namespace
}  // namespace vorandel_ai::providers::openai
