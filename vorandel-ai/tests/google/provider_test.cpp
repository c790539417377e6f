// The Gemini provider end to end against a loopback server.

#include "vorandel_ai/provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorandel_platform/testing/fake_http_server.h"

namespace vorandel_ai::providers::google {
namespace {

using error::LlmError;
using provider::ProviderConfig;
using provider::ProviderKind;
using types::ContentBlock;
using types::StreamEvent;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;

// Holds characters that are reserved in URLs, so a key placed in the address would be altered or
// would split it. The mentions_key helper searches for the leading "AIza", so keep that prefix if
// this value changes.
constexpr const char* kKey = "AIza-secret/key?&=";
constexpr const char* kPath = "/v1beta/models/gemini-x:streamGenerateContent";

// Pulls until next() comes back empty, so it returns only for a stream that ends. The events are
// moved into the vector and outlive the stream, which is destroyed on return.
std::vector<StreamEvent> drain(types::EventStream events) {
  std::vector<StreamEvent> out;
  while (auto event = events.next()) out.push_back(std::move(*event));
  return out;
}

// Everything but the model and the single "hi" message stays at its default, which is why the
// exact-body test sees no system text, tools or temperature.
types::StreamOptions hello_options(std::string model = "gemini-x") {
  types::StreamOptions options;
  options.model = std::move(model);
  options.messages = {types::Message{types::Message::User{types::UserContent{"hi"}}}};
  return options;
}

// The strings are sent as given, so the caller writes the blank line that ends an event. An empty
// list makes a successful response with no events.
ScriptedResponse sse(std::vector<std::string> chunks) {
  return {.status = 200,
          .headers = {{"Content-Type", "text/event-stream"}},
          .chunks = std::move(chunks)};
}

std::unique_ptr<provider::Provider> gemini(std::optional<std::string> base) {
  ProviderConfig config;
  config.api_key = kKey;
  config.provider_type = ProviderKind::Google;
  config.base_url = std::move(base);
  // Set on every provider built here so that the exact-request test can check that it is absent
  // from what the server receives.
  config.extra_headers = std::map<std::string, std::string>{{"x-extra", "never sent"}};
  return provider::create_provider(std::move(config));
}

// Searching for the prefix rather than the whole key also finds a shortened or percent-encoded
// copy. It returns false for an event that is not an error, so callers first read the event with
// std::get, which throws on another kind.
bool mentions_key(const StreamEvent& event) {
  const auto* failed = std::get_if<StreamEvent::Error>(&event.value);
  return failed && failed->error.detail.find("AIza") != std::string::npos;
}

TEST(GeminiProvider, KeyTravelsInAHeaderAndTheBodyIsExact) {
  FakeHttpServer server;
  server.respond(
      kPath,
      sse({"data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"ok\"}]}}]}\r\n\r\n"}));
  // The base is made with a doubled trailing slash, while the target expected below has a single
  // one, so the slashes must be trimmed before the path is joined.
  auto provider = gemini(server.url("//"));
  EXPECT_EQ(provider->provider_type(), ProviderKind::Google);
  auto events = drain(provider->stream(hello_options()));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (StreamEvent{StreamEvent::TextDelta{"ok"}}));

  ASSERT_EQ(server.request_count(), 1u);
  auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  // The response is registered under the path alone, but the recorded target keeps the query, so
  // the two strings differ by "?alt=sse".
  EXPECT_EQ(request.target, std::string(kPath) + "?alt=sse");
  EXPECT_EQ(request.header("x-goog-api-key"), kKey);
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_FALSE(request.header("x-extra"));
  EXPECT_FALSE(request.header("authorization"));
  // Compared as text, so key order counts: names come out sorted. No token limit was set in the
  // options, and 8192 is the value sent in that case.
  EXPECT_EQ(request.body, R"({"contents":[{"parts":[{"text":"hi"}],"role":"user"}],)"
                          R"("generationConfig":{"maxOutputTokens":8192}})");
}

TEST(GeminiProvider, ModelNameStaysOneEncodedPathSegment) {
  FakeHttpServer server;
  // For "../x?key=1" the slash becomes %2F, the question mark %3F and the equals sign %3D, while
  // the dots stay. Left raw, the slash would add a path segment and the question mark would start
  // the query.
  server.respond("/v1beta/models/..%2Fx%3Fkey%3D1:streamGenerateContent", sse({}));
  auto events = drain(gemini(server.url("/"))->stream(hello_options("../x?key=1")));
  // A successful response with no events still closes with one Done.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<StreamEvent::Done>(events[0].value));
  EXPECT_EQ(server.requests().at(0).target,
            "/v1beta/models/..%2Fx%3Fkey%3D1:streamGenerateContent?alt=sse");
}

TEST(GeminiProvider, CallIdsStopReasonAndUsageAcrossChunks) {
  FakeHttpServer server;
  // Expected sequence: event 0 is the text, 1 to 3 are the first call, 4 is the parse error from
  // the nameless call, 5 to 7 are the second call and 8 is Done. The bad chunk neither ends the
  // stream nor uses up a number, so "ls" becomes gemini_call_2.
  server.respond(
      kPath,
      sse({"data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Let me\"},"
           "{\"functionCall\":{\"name\":\"read\",\"args\":{\"path\":\"a\"}}}]}}]}\n\n",
           "data: "
           "{\"candidates\":[{\"content\":{\"parts\":[{\"functionCall\":{\"args\":{}}}]}}]}\n\n",
           "data: {\"candidates\":[{\"content\":{\"parts\":[{\"functionCall\":{\"name\":\"ls\"}}]},"
           "\"finishReason\":\"MAX_TOKENS\"}],\"usageMetadata\":{\"promptTokenCount\":9,"
           "\"candidatesTokenCount\":4}}\n\n"}));
  auto events = drain(gemini(server.url("/"))->stream(hello_options()));
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[1], (StreamEvent{StreamEvent::ToolCallStarted{"gemini_call_1"}}));
  const auto& parse_error = std::get<StreamEvent::Error>(events[4].value).error;
  EXPECT_EQ(parse_error.kind, LlmError::Kind::ParseError);
  EXPECT_NE(parse_error.detail.find("missing field `name`"), std::string::npos);
  EXPECT_EQ(events[5], (StreamEvent{StreamEvent::ToolCallStarted{"gemini_call_2"}}));
  // This call came without args, which is reported as the text "null" and stored as a null input
  // in the final message.
  EXPECT_EQ(events[7], (StreamEvent{StreamEvent::ToolCallArgsDelta{"gemini_call_2", "null"}}));
  types::AssistantMessage message{
      {ContentBlock{ContentBlock::Text{"Let me"}},
       ContentBlock{ContentBlock::ToolUse{"gemini_call_1", "read", {{"path", "a"}}}},
       ContentBlock{ContentBlock::ToolUse{"gemini_call_2", "ls", nullptr}}},
      types::StopReason::MaxTokens,
      types::TokenUsage{9, 4, std::nullopt, std::nullopt}};
  EXPECT_EQ(events[8], (StreamEvent{StreamEvent::Done{message}}));
}

TEST(GeminiProvider, FailuresNeverCarryTheKey) {
  FakeHttpServer server;
  server.respond(kPath, {.status = 403,
                         .headers = {},
                         .chunks = {"{\"error\":{\"message\":\"API key not valid\"}}"}});
  // The redirect points at the route that answers 403. If it were followed, the error would no
  // longer start with "HTTP 302" and the server would count a third request.
  server.respond("/moved" + std::string(kPath),
                 {.status = 302,
                  .headers = {{"Location", server.url(std::string(kPath) + "?alt=sse")}},
                  .chunks = {}});

  auto events = drain(gemini(server.url("/"))->stream(hello_options()));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<StreamEvent::Error>(events[0].value).error.kind, LlmError::Kind::Unauthorized);
  EXPECT_FALSE(mentions_key(events[0]));

  // A redirect is not followed: the key is not carried to wherever it points.
  events = drain(gemini(server.url("/moved"))->stream(hello_options()));
  ASSERT_EQ(events.size(), 1u);
  // rfind with position 0 can match only at the start, so a result of 0 means the detail begins
  // with this text.
  EXPECT_EQ(std::get<StreamEvent::Error>(events[0].value).error.detail.rfind("HTTP 302", 0), 0u);
  EXPECT_EQ(server.request_count(), 2u);

  // These bases fail before any HTTP status exists: an empty one leaves a bare path, the second
  // does not parse, and the third relies on nothing listening on port 1. They must give
  // RequestFailed, and the error text must not quote the key.
  for (std::optional<std::string> base :
       {std::optional<std::string>(""), std::optional<std::string>("not a url"),
        std::optional<std::string>("http://127.0.0.1:1")}) {
    events = drain(gemini(base)->stream(hello_options()));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<StreamEvent::Error>(events[0].value).error.kind,
              LlmError::Kind::RequestFailed);
    EXPECT_FALSE(mentions_key(events[0])) << *base;
  }
}

}  // namespace
}  // namespace vorandel_ai::providers::google
