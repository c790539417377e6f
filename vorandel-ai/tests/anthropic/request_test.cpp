// The Anthropic request: URL, headers and body.

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "providers/anthropic/request.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::anthropic {
namespace {

using nlohmann::json;
using provider::ProviderConfig;
using types::ContentBlock;
using types::Message;
using types::StreamOptions;

// Returns the value of the first entry whose name matches exactly, case included, so the tests ask
// for the lower-case names that build_headers produces. A missing header gives nullopt, which
// keeps it apart from one present with an empty value.
std::optional<std::string> header(const provider::HeaderList& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (h.name == name) return h.value;
  }
  return std::nullopt;
}

TEST(AnthropicRequest, UrlTrimsTrailingSlashesOnly) {
  // An unset base_url selects the public endpoint; a set one only loses its trailing slashes
  // before /v1/messages is added. A path already ending in v1 is not recognised, so proxy/v1/
  // becomes proxy/v1/v1/messages.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "https://api.anthropic.com/v1/messages"},
      {"http://127.0.0.1:9", "http://127.0.0.1:9/v1/messages"},
      {"http://127.0.0.1:9//", "http://127.0.0.1:9/v1/messages"},
      {"http://h/proxy/v1/", "http://h/proxy/v1/v1/messages"},
      {"", "/v1/messages"},
  };
  for (const auto& [base, url] : cases) {
    ProviderConfig config;
    config.base_url = base;
    EXPECT_EQ(request_url(config), url);
  }
}

TEST(AnthropicRequest, HeadersRefuseControlBytesAndLetExtrasReplace) {
  ProviderConfig config;
  config.api_key = "sk-\tkey\x80";
  // Extra names match the built-in ones whatever their case: Anthropic-Version replaces the
  // default value, while the lower-case name stays. A space in a name, or 0x7f or a newline in a
  // value, drops that one header and leaves the others in place.
  config.extra_headers = std::map<std::string, std::string>{
      {"Anthropic-Version", "2024-01-01"},
      {"x-good", "v"},
      {"bad name", "v"},
      {"x-bad-value", "a\x7f"},
      {"x-line", "a\nb"},
  };
  provider::HeaderList headers = build_headers(config);
  // The tab and the byte 0x80 in the key must come through unchanged, so a filter that lets only
  // printable ASCII pass would fail here.
  EXPECT_EQ(headers, (provider::HeaderList{{"x-api-key", "sk-\tkey\x80"},
                                           {"anthropic-version", "2024-01-01"},
                                           {"content-type", "application/json"},
                                           {"x-good", "v"}}));

  // A newline, 0x01 or 0x7f makes build_headers leave x-api-key out altogether instead of trimming
  // or escaping the key.
  for (std::string key : {std::string("sk\nkey"), std::string("sk\x01"), std::string("k\x7f")}) {
    config.api_key = key;
    EXPECT_FALSE(header(build_headers(config), "x-api-key"));
  }
  config.api_key = "";
  EXPECT_EQ(header(build_headers(config), "x-api-key"), "");
}

TEST(AnthropicRequest, MaxTokensThinkingAndTemperatureRules) {
  struct Case {
    std::optional<std::uint32_t> max_tokens;
    std::optional<std::uint32_t> budget;
    std::optional<float> temperature;
    json expected_max_tokens;
    bool has_temperature;
  };
  const std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
  // The rows fit max(max_tokens or 8192, budget + 4096), where the second term needs a budget.
  // 10000 gives 14096, and 8191 with budget 4096 is raised to 8192. Budget 0 gives only 4096, so
  // the default wins. For u32_max - 1 the sum would pass 32 bits, so it stops at u32_max.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, 8192, false},
      {100, std::nullopt, 0.7f, 100, true},
      {std::nullopt, 10000, 0.7f, 14096, false},
      {8192, 4096, std::nullopt, 8192, false},
      {8191, 4096, std::nullopt, 8192, false},
      {std::nullopt, 0, std::nullopt, 8192, false},
      {std::nullopt, u32_max - 1, std::nullopt, u32_max, false},
  };
  for (const Case& c : cases) {
    StreamOptions options;
    options.max_tokens = c.max_tokens;
    options.thinking_budget = c.budget;
    options.temperature = c.temperature;
    json body = build_request_body(options);
    EXPECT_EQ(body["max_tokens"], c.expected_max_tokens);
    // Temperature gives way to thinking: the row with both 0.7 and a budget of 10000 expects none.
    EXPECT_EQ(body.contains("temperature"), c.has_temperature);
    // This check has to precede the lookup below, because operator[] on a non-const json inserts a
    // missing key as null. A budget of 0 still counts as set and sends the thinking member.
    EXPECT_EQ(body.contains("thinking"), c.budget.has_value());
    if (c.budget) EXPECT_EQ(body["thinking"], (json{{"budget_tokens", *c.budget}, {"type", "enabled"}}));
  }
}

TEST(AnthropicRequest, BodyIsCompactSortedAndHoldsOnlyDocumentedMembers) {
  types::ImageSource source{"base64", types::ImageMediaType::Png, "AAAA", "img-1"};
  StreamOptions options;
  options.model = "claude-x";
  options.system = "";
  options.tools = std::vector<types::ToolSchema>{};
  options.temperature = 0.7f;
  // In the first assistant turn the plan block is dropped and the other three keep their order;
  // the stop reason and token usage are not sent. Only the tool result flagged true carries
  // is_error, and the image's img-1 appears nowhere in the output.
  options.messages = {
      Message{Message::User{types::UserContent{"hi"}}},
      Message{Message::Assistant{{{ContentBlock::Thinking{"plan"}},
                                  {ContentBlock::Text{"ok"}},
                                  {ContentBlock::RedactedThinking{"r"}},
                                  {ContentBlock::ToolUse{"t1", "read", json{{"b", 1}, {"a", 2}}}}},
                                 types::StopReason::ToolUse,
                                 types::TokenUsage{1, 2, 3, std::nullopt}}},
      Message{Message::User{types::UserContent{types::UserContent::Blocks{
          {types::UserContentBlock::ToolResult{
              "t1",
              types::ToolResultContent{types::ToolResultContent::Blocks{
                  {types::ToolResultBlock::Text{"out"}}, {types::ToolResultBlock::Image{source}}}},
              true}},
          {types::UserContentBlock::ToolResult{"t2", types::ToolResultContent{"plain"}, false}},
          {types::UserContentBlock::Image{source}}}}}},
      // thinking only: nothing the API accepts is left, so the turn is not sent
      Message{Message::Assistant{{{ContentBlock::Thinking{"x"}}}, std::nullopt, std::nullopt}},
  };
  const std::string image =
      R"({"source":{"data":"AAAA","media_type":"image/png","type":"base64"},"type":"image"})";
  // Text is compared here, not parsed JSON, so a change in key order, spacing or number format
  // fails the test. The float 0.7 is widened to double, hence 0.699999988079071.
  EXPECT_EQ(vorandel_platform::write_json(build_request_body(options)),
            R"({"max_tokens":8192,"messages":[{"content":"hi","role":"user"},)"
            R"({"content":[{"text":"ok","type":"text"},{"data":"r","type":"redacted_thinking"},)"
            R"({"id":"t1","input":{"a":2,"b":1},"name":"read","type":"tool_use"}],"role":"assistant"},)"
            R"({"content":[{"content":[{"text":"out","type":"text"},)" + image +
                R"(],"is_error":true,"tool_use_id":"t1","type":"tool_result"},)"
                R"({"content":"plain","tool_use_id":"t2","type":"tool_result"},)" +
                image +
                R"(],"role":"user"}],"model":"claude-x","stream":true,"system":"",)"
                R"("temperature":0.699999988079071})");
}

// Text blocks of nothing but white space are refused by the API; they are left out at
// every level, and so is a message they leave empty.
TEST(AnthropicRequest, BlankTextBlocksAreLeftOut) {
  using types::ToolResultBlock;
  using types::ToolResultContent;
  using types::UserContent;
  using types::UserContentBlock;
  auto user_blocks = [](UserContent::Blocks blocks) {
    return Message{Message::User{UserContent{std::move(blocks)}}};
  };
  auto assistant = [](std::vector<ContentBlock> blocks) {
    return Message{Message::Assistant{std::move(blocks), std::nullopt, std::nullopt}};
  };
  StreamOptions options;
  options.model = "m";
  // Seven turns go in and five come out. Blank includes U+3000 as well as newline and tab, while "
  // done " keeps its outer spaces because text that stays is not trimmed. With the two blank turns
  // gone, the tool result and "go on" are neighbouring user messages, and they are not merged.
  options.messages = {
      user_blocks({{UserContentBlock::Text{" "}}, {UserContentBlock::Text{"hi"}}}),
      assistant(
          {{ContentBlock::Text{"\n\n"}}, {ContentBlock::ToolUse{"t1", "ls", json::object()}}}),
      user_blocks({{UserContentBlock::ToolResult{
          "t1",
          ToolResultContent{ToolResultContent::Blocks{{ToolResultBlock::Text{""}},
                                                      {ToolResultBlock::Text{"a.txt"}}}},
          false}}}),
      assistant({{ContentBlock::Text{""}}, {ContentBlock::Text{"\u3000\t"}}}),  // all blank
      user_blocks({{UserContentBlock::Text{"\n"}}}),                            // all blank
      Message{Message::User{UserContent{std::string("go on")}}},
      assistant({{ContentBlock::Text{" done "}}}),
  };
  // Both sides are parsed values, so layout and key order in this literal do not matter, but the
  // order of messages and blocks does.
  EXPECT_EQ(build_request_body(options)["messages"], json::parse(R"([
              {"content":[{"text":"hi","type":"text"}],"role":"user"},
              {"content":[{"id":"t1","input":{},"name":"ls","type":"tool_use"}],"role":"assistant"},
              {"content":[{"content":[{"text":"a.txt","type":"text"}],"tool_use_id":"t1",
                           "type":"tool_result"}],"role":"user"},
              {"content":"go on","role":"user"},
              {"content":[{"text":" done ","type":"text"}],"role":"assistant"}])"));
}

TEST(AnthropicRequest, ToolsAreSentAsSchemas) {
  StreamOptions options;
  options.tools = std::vector<types::ToolSchema>{
      {"read", "Reads a file", json{{"type", "object"}, {"properties", json::object()}}}};
  EXPECT_EQ(build_request_body(options)["tools"],
            json::parse(R"([{"description":"Reads a file","input_schema":{"properties":{},"type":"object"},"name":"read"}])"));
  EXPECT_FALSE(build_request_body(StreamOptions{}).contains("system"));
  // The messages member is there even without turns; a missing key would read as null, which does
  // not equal an empty array.
  EXPECT_EQ(build_request_body(StreamOptions{})["messages"], json::array());
}

}  // namespace
}  // namespace vorandel_ai::providers::anthropic
