// The chat-completions request: URL, headers and the body translated from the conversation.

#include "providers/openai/request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "provider/conversation_values.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::openai {
namespace {

using nlohmann::json;
using provider::ProviderConfig;
using provider::ProviderKind;
using types::ContentBlock;
using types::Message;
using types::StreamOptions;
using types::UserContent;
using types::UserContentBlock;

// Checks the translation from configuration and conversation to URL, headers and JSON body without
// any server. The small builders assemble messages in one line each; body_text then serialises the
// whole body, while messages_of picks out the messages array for tests that care about nothing
// else. Most expectations are exact compact JSON with sorted keys, so a changed, added or missing
// field shows up as a text difference. The builder functions under test are called directly and
// share no state between cases.
Message user_text(std::string text) { return {Message::User{UserContent{std::move(text)}}}; }
// Content given as blocks is sent as an array of parts, even for a single text, whereas user_text
// sends a plain string. Expected texts differ accordingly.
Message user_blocks(std::vector<UserContentBlock> blocks) {
  return {Message::User{UserContent{std::move(blocks)}}};
}
Message assistant(std::vector<ContentBlock> blocks) {
  return {Message::Assistant{std::move(blocks), std::nullopt, std::nullopt}};
}
// An input left out is an empty object rather than null, so it is sent as the argument text {}.
ContentBlock call(std::string id, std::string name, json input = json::object()) {
  return {ContentBlock::ToolUse{std::move(id), std::move(name), std::move(input)}};
}
UserContentBlock result(std::string id, std::string content) {
  return {
      UserContentBlock::ToolResult{std::move(id), types::ToolResultContent{std::move(content)}}};
}
UserContentBlock user_part(std::string t) { return {UserContentBlock::Text{std::move(t)}}; }

std::string body_text(const StreamOptions& options, ProviderKind kind = ProviderKind::OpenAI) {
  return vorandel_platform::write_json(build_request_body(kind, options));
}
// at() throws if the body has no messages, which fails the test instead of comparing against a
// silently created null.
json messages_of(const StreamOptions& options, ProviderKind kind = ProviderKind::OpenAI) {
  return build_request_body(kind, options).at("messages");
}

// The inner quotes belong to the value: this is a JSON string literal, ready to be spliced into
// expected text as the content of a tool message.
const char* const kFiller = R"("Tool execution did not complete before the conversation ended.")";

TEST(OpenAIRequest, EndpointUrlRules) {
  struct Case {
    ProviderKind kind;
    std::optional<std::string> base;
    std::string url;
  };
  // The base loses its trailing slashes and then gets /v1 unless its last segment is exactly that.
  // The match respects case and the whole segment, so V1, v10 and v1beta all get a further /v1.
  // Two kinds have no default host; without a base they yield a bare path, which the provider must
  // refuse before sending.
  const std::vector<Case> cases = {
      {ProviderKind::OpenAI, std::nullopt, "https://api.openai.com/v1/chat/completions"},
      {ProviderKind::OpenRouter, std::nullopt, "https://openrouter.ai/api/v1/chat/completions"},
      {ProviderKind::OpenAICompatible, std::nullopt, "/v1/chat/completions"},
      {ProviderKind::Obrenta, std::nullopt, "/v1/chat/completions"},
      {ProviderKind::OpenAICompatible, "", "/v1/chat/completions"},
      {ProviderKind::OpenAICompatible, "///", "/v1/chat/completions"},
      {ProviderKind::OpenAI, "http://h", "http://h/v1/chat/completions"},
      {ProviderKind::OpenAI, "http://h/v1", "http://h/v1/chat/completions"},
      {ProviderKind::OpenAI, "http://h/v1///", "http://h/v1/chat/completions"},
      {ProviderKind::OpenAICompatible, "http://h/openai/v1/",
       "http://h/openai/v1/chat/completions"},
      {ProviderKind::OpenAI, "http://h/V1", "http://h/V1/v1/chat/completions"},
      {ProviderKind::OpenAI, "http://h/v10", "http://h/v10/v1/chat/completions"},
      {ProviderKind::OpenAI, "http://h/v1beta", "http://h/v1beta/v1/chat/completions"},
      // A present base wins over the kind's default, also for openrouter.
      {ProviderKind::OpenRouter, "http://h//", "http://h/v1/chat/completions"},
  };
  for (const Case& c : cases) {
    ProviderConfig config;
    config.provider_type = c.kind;
    config.base_url = c.base;
    EXPECT_EQ(endpoint_url(config), c.url) << c.base.value_or("(none)");
  }
}

TEST(OpenAIRequest, HeadersCarryBearerKeyAndValidExtras) {
  ProviderConfig config;
  config.api_key = "sk-1";
  config.extra_headers = std::map<std::string, std::string>{
      {"Authorization", "Bearer other"}, {"X-Title", "app"}, {"bad name", "v"}, {"x-bad", "a\nb"}};
  // Names are lowered before they are compared, so the extra Authorization replaces the built-in
  // value instead of adding a second header. The name with a space and the value with a line break
  // are each left out, and the valid extra beside them is kept.
  EXPECT_EQ(build_headers(config), (provider::HeaderList{{"content-type", "application/json"},
                                                         {"authorization", "Bearer other"},
                                                         {"x-title", "app"}}));

  config.extra_headers.reset();
  config.api_key = "";
  EXPECT_EQ(build_headers(config), (provider::HeaderList{{"content-type", "application/json"},
                                                         {"authorization", "Bearer "}}));
  // A control character in the key drops the authorization header altogether; the key is not
  // stripped and sent in altered form, and no exception is raised.
  for (const char* bad : {"sk\n1", "sk\x01", "sk\x7f"}) {
    config.api_key = bad;
    EXPECT_EQ(build_headers(config), (provider::HeaderList{{"content-type", "application/json"}}));
  }
}

TEST(OpenAIRequest, MinimalBodyGolden) {
  StreamOptions options;
  options.model = "m";
  options.messages = {user_text("hi")};
  EXPECT_EQ(body_text(options),
            R"({"max_tokens":8192,"messages":[{"content":"hi","role":"user"}],"model":"m",)"
            R"("stream":true,"stream_options":{"include_usage":true}})");
}

TEST(OpenAIRequest, FullBodyGolden) {
  StreamOptions options;
  options.model = "gpt";
  options.system = "";
  options.max_tokens = 4096;
  options.temperature = 0.7f;
  options.thinking_budget = 1000;  // never sent by this family
  // The schema is passed on unchanged as parameters, inside a function object that also takes the
  // name and description.
  options.tools = std::vector<types::ToolSchema>{
      {"read", "Read a file",
       json{{"type", "object"}, {"properties", {{"path", {{"type", "string"}}}}}}}};
  types::ImageSource image{"base64", types::ImageMediaType::Png, "", "vorandel-image://c/x.png"};
  options.messages = {
      user_blocks({user_part("look"), UserContentBlock{UserContentBlock::Image{image}}}),
      assistant({text("a"), ContentBlock{ContentBlock::Thinking{"t"}}, text("b"),
                 call("c1", "read", json::parse(R"({"b":1,"a":[true,null]})"))}),
      user_blocks({result("c1", "file")}),
  };
  // The texts around the thinking block are joined without a separator, a and b giving ab, and the
  // thinking moves to reasoning. Arguments are a string holding JSON, not a nested object, and
  // their keys come out sorted although b was given first. The last user message holds only a tool
  // result, so it turns into a tool message and no user message follows. The temperature is a
  // float widened to double, hence 0.699999988079071 for 0.7f.
  EXPECT_EQ(
      body_text(options),
      R"({"max_tokens":4096,"messages":[{"content":"","role":"system"},)"
      R"({"content":[{"text":"look","type":"text"},)"
      R"({"image_url":{"url":"data:image/png;base64,"},"type":"image_url"}],"role":"user"},)"
      R"({"content":"ab","reasoning":"t","role":"assistant","tool_calls":[{"function":)"
      R"({"arguments":"{\"a\":[true,null],\"b\":1}","name":"read"},"id":"c1","type":"function"}]},)"
      R"({"content":"file","role":"tool","tool_call_id":"c1"}],"model":"gpt","stream":true,)"
      R"("stream_options":{"include_usage":true},"temperature":0.699999988079071,)"
      R"("tools":[{"function":{"description":"Read a file","name":"read","parameters":)"
      R"({"properties":{"path":{"type":"string"}},"type":"object"}},"type":"function"}]})");
}

TEST(OpenAIRequest, TemperatureAndToolsPresence) {
  StreamOptions options;
  options.tools.emplace();  // present but empty
  options.temperature = 0.5f;
  // An empty tool list is left out of the body just like an absent one. The value 0.5 is exact in
  // binary, so it prints without the widening digits seen for 0.7f.
  json body = build_request_body(ProviderKind::OpenAI, options);
  EXPECT_FALSE(body.contains("tools"));
  EXPECT_EQ(vorandel_platform::write_json(body.at("temperature")), "0.5");
  // JSON has no form for NaN: the key stays and its value is written as null, unlike an unset
  // temperature, which removes the key.
  options.temperature = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(vorandel_platform::write_json(
                build_request_body(ProviderKind::OpenAI, options).at("temperature")),
            "null");
  options.temperature.reset();
  EXPECT_FALSE(build_request_body(ProviderKind::OpenAI, options).contains("temperature"));
}

TEST(OpenAIRequest, ReasoningFieldsPerKind) {
  StreamOptions options;
  options.messages = {assistant({ContentBlock{ContentBlock::Thinking{"t"}}, call("c", "ls")})};
  for (ProviderKind kind :
       {ProviderKind::OpenAI, ProviderKind::OpenRouter, ProviderKind::Obrenta}) {
    // The assistant message is entry 0. Its tool call has no result, so a filler message follows
    // it in the array, and comparing the whole array here would have to allow for that. Content is
    // null because there is no text block.
    json message = messages_of(options, kind).at(0);
    EXPECT_EQ(message.at("content"), nullptr);
    EXPECT_EQ(message.at("reasoning"), "t");
    EXPECT_FALSE(message.contains("reasoning_content"));
  }
  // Only this kind gets the thinking under both names, with the same text in each.
  json compatible = messages_of(options, ProviderKind::OpenAICompatible).at(0);
  EXPECT_EQ(compatible.at("reasoning"), "t");
  EXPECT_EQ(compatible.at("reasoning_content"), "t");

  // Images, redacted thinking and empty thinking are not sent.
  options.messages = {assistant({ContentBlock{ContentBlock::RedactedThinking{"x"}},
                                 ContentBlock{ContentBlock::Thinking{""}}})};
  // The message itself is still sent when none of its blocks survive, with null content and no
  // reasoning field.
  EXPECT_EQ(vorandel_platform::write_json(messages_of(options, ProviderKind::OpenAICompatible)),
            R"([{"content":null,"role":"assistant"}])");
}

// Each tool call must be answered by a tool message before the conversation moves on. The builder
// keeps the open calls of the latest assistant message, lets results close them, and writes a
// filler for those still open when user content, another assistant message or the end is reached.
TEST(OpenAIRequest, PendingToolCallsGetResultsOrFillers) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::string expected;  // the "messages" array, compact
  };
  const std::string call_ab =
      R"({"content":null,"role":"assistant","tool_calls":[)"
      R"({"function":{"arguments":"{}","name":"x"},"id":"A","type":"function"},)"
      R"({"function":{"arguments":"{}","name":"x"},"id":"B","type":"function"}]})";
  // The content is inserted as raw JSON, so callers pass it with its own quotes.
  const auto tool = [](const char* id, const std::string& content) {
    return std::string(R"({"content":)") + content + R"(,"role":"tool","tool_call_id":")" + id +
           R"("})";
  };
  // In the first case the text p comes before the result for B in the input, yet the output is B's
  // result, A's filler and only then p, because tool messages have to follow the call directly. In
  // the last case the ids A and B are used twice, and the second pair is open again although the
  // first was already filled.
  const std::vector<Case> cases = {
      {"answer B only, then a part",
       {assistant({call("A", "x"), call("B", "x")}),
        user_blocks({user_part("p"), result("B", "rb")})},
       "[" + call_ab + "," + tool("B", R"("rb")") + "," + tool("A", kFiller) +
           R"(,{"content":[{"text":"p","type":"text"}],"role":"user"}])"},
      {"unknown and repeated results are dropped; results only: no user message",
       {assistant({call("A", "x"), call("B", "x")}),
        user_blocks(
            {result("Z", "rz"), result("A", "ra"), result("A", "again"), result("B", "rb")})},
       "[" + call_ab + "," + tool("A", R"("ra")") + "," + tool("B", R"("rb")") + "]"},
      {"unanswered before a plain user message",
       {assistant({call("A", "x"), call("B", "x")}), user_text("")},
       "[" + call_ab + "," + tool("A", kFiller) + "," + tool("B", kFiller) +
           R"(,{"content":"","role":"user"}])"},
      {"unanswered before the next assistant message and at the end",
       {assistant({call("A", "x"), call("B", "x")}), assistant({text("t")}),
        assistant({call("A", "x"), call("B", "x")})},
       "[" + call_ab + "," + tool("A", kFiller) + "," + tool("B", kFiller) +
           R"(,{"content":"t","role":"assistant"},)" + call_ab + "," + tool("A", kFiller) + "," +
           tool("B", kFiller) + "]"},
  };
  for (const Case& c : cases) {
    StreamOptions options;
    options.messages = c.messages;
    EXPECT_EQ(vorandel_platform::write_json(messages_of(options)), c.expected) << c.name;
  }
}

TEST(OpenAIRequest, ToolResultWithImagesSendsJoinedText) {
  types::ImageSource image{"base64", types::ImageMediaType::Jpeg, "AAA", std::nullopt};
  types::ToolResultContent content{
      types::ToolResultContent::Blocks{{types::ToolResultBlock::Text{"a"}},
                                       {types::ToolResultBlock::Image{image}},
                                       {types::ToolResultBlock::Text{"b"}}}};
  StreamOptions options;
  options.messages = {assistant({call("A", "x")}),
                      user_blocks({{UserContentBlock::ToolResult{"A", content, true}}})};
  // Text blocks are joined with a line break and the image between them adds nothing, not even an
  // empty line. The true passed as the third member of the result leaves no trace in the message.
  EXPECT_EQ(messages_of(options).at(1),
            (json{{"content", "a\nb"}, {"role", "tool"}, {"tool_call_id", "A"}}));
}

}  // namespace
}  // namespace vorandel_ai::providers::openai
