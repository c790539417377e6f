// The Gemini chunk reader and the per-stream accumulator.

#include "providers/google/stream_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/conversation_values.h"
#include "providers/google/chunk.h"

namespace vorandel_ai::providers::google {
namespace {

using nlohmann::json;
using types::ContentBlock;
using types::StopReason;
using types::StreamEvent;

// Parses each string with the chunk reader and hands the result to the accumulator. The state is
// passed by reference, so repeated calls go on with the same stream. A chunk that fails to parse
// marks the test as failed and is skipped, because dereferencing it would be invalid.
std::vector<StreamEvent> feed(StreamState& state, const std::vector<std::string>& chunks) {
  std::vector<StreamEvent> out;
  for (const std::string& data : chunks) {
    auto chunk = vorandel_platform::read_json_text(data, &read_stream_chunk);
    EXPECT_TRUE(chunk) << data << ": " << chunk.error().message();
    if (!chunk) continue;
    for (StreamEvent& e : state.process_chunk(*chunk)) out.push_back(std::move(e));
  }
  return out;
}

// The list must be a complete JSON array; it is pasted in unescaped as the parts of a single
// candidate.
std::string parts(const std::string& list) {
  return R"({"candidates":[{"content":{"role":"model","parts":)" + list + "}}]}";
}

// One call yields these three events in this order, with the arguments in a single delta. They are
// compared as text, so pass compact JSON such as {"path":"a.txt"}.
std::vector<StreamEvent> call_events(const std::string& id, const std::string& name,
                                     const std::string& arguments) {
  return {{StreamEvent::ToolCallStarted{id}},
          {StreamEvent::ToolCallNamed{id, name}},
          {StreamEvent::ToolCallArgsDelta{id, arguments}}};
}
ContentBlock tool_use(std::string id, std::string name, json input) {
  return {ContentBlock::ToolUse{std::move(id), std::move(name), std::move(input)}};
}

TEST(GeminiStreamState, TextAcrossChunksJoinsIntoOneBlock) {
  StreamState state;
  // Two deltas come out, but the message holds the single block "Hello". The last chunk has no
  // parts: it adds no event and only sets the stop reason and the usage of 7 and 3.
  auto events = feed(
      state,
      {parts(R"([{"text":"Hel"}])"), parts(R"([{"text":"lo"}])"),
       R"({"candidates":[{"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":7,)"
       R"("candidatesTokenCount":3,"totalTokenCount":10}})"});
  EXPECT_EQ(events, (std::vector<StreamEvent>{text_delta("Hel"), text_delta("lo")}));
  // The message is taken from a moved state, so feed everything and check the events before this
  // step.
  types::AssistantMessage message = std::move(state).into_message();
  EXPECT_EQ(message.content, std::vector<ContentBlock>{text("Hello")});
  EXPECT_EQ(message.stop_reason, StopReason::EndTurn);
  EXPECT_EQ(message.usage, (types::TokenUsage{7, 3, std::nullopt, std::nullopt}));
}

TEST(GeminiStreamState, CallsGetNumberedIdsAcrossChunks) {
  StreamState state;
  // The second chunk puts text and a call in one part, and the text must come first. Missing args
  // and explicit null both end as null. The part holding only "thought" is accepted and yields
  // nothing. "b" follows a call, so it opens a new text block instead of joining "a".
  auto events =
      feed(state,
           {
               parts(R"([{"text":"a"},{"functionCall":{"name":"read","args":{"path":"a.txt"}}}])"),
               parts(R"([{"text":"b","functionCall":{"name":"ls"}}])"),
               parts(R"([{"functionCall":{"name":"x","args":null}},{"thought":true}])"),
               R"({"candidates":[{"finishReason":"STOP"}]})",
           });
  std::vector<StreamEvent> expected{text_delta("a")};
  for (auto& e : call_events("gemini_call_1", "read", R"({"path":"a.txt"})")) expected.push_back(e);
  expected.push_back(text_delta("b"));
  for (auto& e : call_events("gemini_call_2", "ls", "null")) expected.push_back(e);
  for (auto& e : call_events("gemini_call_3", "x", "null")) expected.push_back(e);
  EXPECT_EQ(events, expected);
  types::AssistantMessage message = std::move(state).into_message();
  EXPECT_EQ(message.content, (std::vector<ContentBlock>{
                                 text("a"), tool_use("gemini_call_1", "read", {{"path", "a.txt"}}),
                                 text("b"), tool_use("gemini_call_2", "ls", nullptr),
                                 tool_use("gemini_call_3", "x", nullptr)}));
  // Calls end with end_turn: the caller finds them in the content.
  EXPECT_EQ(message.stop_reason, StopReason::EndTurn);

  // The count belongs to the state object, so a new one without a starting number begins at 1
  // again.
  StreamState next_stream;
  EXPECT_EQ(feed(next_stream, {parts(R"([{"functionCall":{"name":"read","args":{}}}])")}),
            call_events("gemini_call_1", "read", "{}"));
}

// A later turn's calls never reuse the ids of the conversation sent with it.
TEST(GeminiStreamState, NumbersGoOnFromTheHighestIdInTheConversation) {
  using types::Message;
  using types::UserContentBlock;
  auto assistant = [](std::vector<ContentBlock> blocks) {
    return Message{Message::Assistant{std::move(blocks), std::nullopt, std::nullopt}};
  };
  auto results = [](std::vector<std::string> ids) {
    types::UserContent::Blocks blocks;
    for (auto& id : ids) {
      blocks.push_back({UserContentBlock::ToolResult{std::move(id), {std::string("ok")}, false}});
    }
    return Message{Message::User{{std::move(blocks)}}};
  };
  // Numbers are compared as integers, so 10 beats 2. Ids with another prefix, no digits, trailing
  // letters or a number too large to hold are passed over. Results count as well as calls: 12
  // appears only in a result and is still the highest.
  const std::vector<Message> history = {
      Message{Message::User{{std::string("hi")}}},
      assistant({tool_use("gemini_call_2", "a", {}), tool_use("gemini_call_10", "b", {}),
                 tool_use("toolu_99", "c", {}), tool_use("gemini_call_", "d", {}),
                 tool_use("gemini_call_7x", "e", {}),
                 tool_use("gemini_call_99999999999999999999999", "f", {})}),
      results({"gemini_call_2", "gemini_call_10", "gemini_call_12"}),
  };
  EXPECT_EQ(last_call_number(history), 12u);
  EXPECT_EQ(last_call_number({}), 0u);

  // The constructor takes the last number used, not the next one, so 12 makes the first new call
  // gemini_call_13.
  StreamState state(last_call_number(history));
  EXPECT_EQ(feed(state, {parts(R"([{"functionCall":{"name":"read","args":{}}}])")}),
            call_events("gemini_call_13", "read", "{}"));
}

TEST(GeminiStreamState, ChunksWithoutPartsAndExtraCandidates) {
  StreamState state;
  // An empty, null or missing candidates list and a candidate with empty content are valid chunks
  // that produce no events. The usage of 10 and 5 is still recorded here and matters for the final
  // check.
  EXPECT_TRUE(feed(state, {R"({"candidates":[]})",
                           R"({"usageMetadata":{"promptTokenCount":10,"candidatesTokenCount":5}})",
                           R"({"candidates":null})", R"({"candidates":[{"content":{}}]})", R"({})"})
                  .empty());
  // Only the first candidate is read, so "second" does not appear. Its empty text is still an
  // event and leaves an empty text block in the message.
  EXPECT_EQ(
      feed(
          state,
          {R"({"candidates":[{"content":{"parts":[{"text":""}]}},)"
           R"({"content":{"parts":[{"text":"second"}]}}],"usageMetadata":{"promptTokenCount":12}})"}),
      std::vector<StreamEvent>{text_delta("")});
  types::AssistantMessage message = std::move(state).into_message();
  EXPECT_EQ(message.content, std::vector<ContentBlock>{text("")});
  // No chunk carried a finishReason, so the stop reason stays unset rather than defaulting to
  // EndTurn.
  EXPECT_EQ(message.stop_reason, std::nullopt);
  // A later usage report replaces the earlier one as a whole: the last chunk gave 12 and no output
  // count, so the result is 12 and 0, not 12 and 5.
  EXPECT_EQ(message.usage, (types::TokenUsage{12, 0, std::nullopt, std::nullopt}));
}

TEST(GeminiStreamState, StopReasonsAndDefaultUsage) {
  // The match is case-sensitive: "MAX_TOKENS" maps to MaxTokens, while the lowercase spelling
  // falls through to EndTurn, as "SAFETY" does.
  const std::vector<std::pair<std::string, std::optional<StopReason>>> cases = {
      {"MAX_TOKENS", StopReason::MaxTokens},
      {"max_tokens", StopReason::EndTurn},
      {"SAFETY", StopReason::EndTurn},
      {"STOP", StopReason::EndTurn}};
  for (const auto& [reason, expected] : cases) {
    StreamState state;
    feed(state, {R"({"candidates":[{"finishReason":")" + reason + R"("}]})"});
    types::AssistantMessage message = std::move(state).into_message();
    EXPECT_EQ(message.stop_reason, expected) << reason;
    // Without a usage report the first two counts are zero, not missing, while the other two stay
    // unset.
    EXPECT_EQ(message.usage, (types::TokenUsage{0, 0, std::nullopt, std::nullopt}));
  }
}

TEST(GeminiChunk, MalformedChunksFailWithReaderTexts) {
  struct Case {
    std::string data;
    std::string error;
  };
  // A missing name and a null name must give different texts. 4294967296 is one more than an
  // unsigned 32-bit integer can hold, so it is rejected rather than wrapped to 0. A number in
  // quotes is not converted, and a repeated key is an error instead of one value silently winning.
  const std::vector<Case> cases = {
      {parts(R"([{"functionCall":{"args":{}}}])"), "missing field `name`"},
      {parts(R"([{"functionCall":{"name":null}}])"), "invalid type: null, expected a string"},
      {parts(R"(["x"])"), "expected struct GeminiPart"},
      {R"({"usageMetadata":{"promptTokenCount":4294967296}})", "invalid value"},
      {R"({"usageMetadata":{"promptTokenCount":"1"}})", "invalid type"},
      {R"({"candidates":[],"candidates":[]})", "duplicate field `candidates`"},
  };
  for (const Case& c : cases) {
    auto chunk = vorandel_platform::read_json_text(c.data, &read_stream_chunk);
    ASSERT_FALSE(chunk) << c.data;
    // Searches for a fragment, so the reader may add context such as a position around the
    // expected text.
    EXPECT_NE(chunk.error().message().find(c.error), std::string::npos)
        << c.data << " -> " << chunk.error().message();
  }
}

}  // namespace
}  // namespace vorandel_ai::providers::google
