// The OpenAI-family provider end to end against a loopback server.

#include "vorandel_ai/provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/conversation_values.h"
#include "vorandel_platform/testing/fake_http_server.h"
#include "vorandel_platform/testing/raw_http_server.h"

namespace vorandel_ai::providers::openai {
namespace {

using error::LlmError;
using provider::ProviderConfig;
using provider::ProviderKind;
using types::ContentBlock;
using types::StreamEvent;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;

// Runs a provider from create_provider through whole HTTP exchanges with servers on this machine
// and checks both ends: the request that arrived and the events or message that came out. A test
// scripts its server, builds a configuration with config_for, empties the stream with drain and
// compares. The answer has to be scripted before the stream is pulled, because the first pull is
// what sends the request. hello_options supplies the conversation for all the tests, which is why
// one constant can hold the exact expected body.
constexpr std::chrono::seconds kGenerous{60};

// Takes the stream by value and pulls until next() yields nothing, so it returns only once the
// stream has ended. Errors are kept as ordinary events, which lets a test check what follows them.
std::vector<StreamEvent> drain(types::EventStream events) {
  std::vector<StreamEvent> out;
  while (auto event = events.next()) out.push_back(std::move(*event));
  return out;
}

types::StreamOptions hello_options() {
  types::StreamOptions options;
  options.model = "m";
  options.messages = {types::Message{types::Message::User{types::UserContent{"hi"}}}};
  return options;
}

// A string here is one piece of the response body, not necessarily one event: it may hold several
// events or part of one. The caller supplies the data: prefix and the blank line that closes an
// event.
ScriptedResponse sse(std::vector<std::string> chunks) {
  return {.status = 200,
          .headers = {{"Content-Type", "text/event-stream"}},
          .chunks = std::move(chunks)};
}

ProviderConfig config_for(ProviderKind kind, std::optional<std::string> base) {
  ProviderConfig config;
  config.api_key = "sk-test";
  config.provider_type = kind;
  config.base_url = std::move(base);
  return config;
}

// Compared byte for byte. This works because the JSON object type keeps its keys sorted, so the
// order in which the builder sets them does not matter.
const std::string kHelloBody =
    R"({"max_tokens":8192,"messages":[{"content":"hi","role":"user"}],"model":"m",)"
    R"("stream":true,"stream_options":{"include_usage":true}})";

TEST(OpenAIProvider, EveryKindPostsTheSameRequestToItsEndpoint) {
  struct Case {
    ProviderKind kind;
    std::string base_path;  // appended to the server's address
    std::string path;       // where the request must arrive
  };
  // Trailing slashes are cut from the base, and /v1 is added only if the base does not already end
  // in it. So /api/ leads to /api/v1/chat/completions, while /openai/v1// becomes /openai/v1 and
  // gains just /chat/completions.
  const std::vector<Case> cases = {
      {ProviderKind::OpenAI, "", "/v1/chat/completions"},
      {ProviderKind::OpenRouter, "/api/", "/api/v1/chat/completions"},
      {ProviderKind::OpenAICompatible, "/openai/v1//", "/openai/v1/chat/completions"},
      {ProviderKind::Obrenta, "/v1", "/v1/chat/completions"},
  };
  for (const Case& c : cases) {
    // A new server for each case keeps the recorded requests apart; with a shared one the count of
    // 1 below would fail from the second case on.
    FakeHttpServer server;
    server.respond(c.path, sse({"data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n\n",
                                "data: [DONE]\n\n"}));
    auto provider = provider::create_provider(config_for(c.kind, server.url(c.base_path)));
    EXPECT_EQ(provider->provider_type(), c.kind);
    auto events = drain(provider->stream(hello_options()));
    ASSERT_EQ(events.size(), 2u) << c.path;
    EXPECT_EQ(events[0], text_delta("ok"));
    ASSERT_EQ(server.request_count(), 1u);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, c.path);
    EXPECT_EQ(request.body, kHelloBody);
    EXPECT_EQ(request.header("authorization"), "Bearer sk-test");
    EXPECT_EQ(request.header("content-type"), "application/json");
  }
}

// The end marker sits in the middle of a piece. A valid event after it in the same piece and a
// malformed one in the next must both leave no trace, neither a delta nor a parse error.
TEST(OpenAIProvider, NothingAfterDoneIsDelivered) {
  FakeHttpServer server;
  server.respond(
      "/v1/chat/completions",
      sse({"data: {\"choices\":[{\"delta\":{\"content\":\"a\"},\"finish_reason\":\"stop\"}]}\n\n",
           "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":1}}\n\n"
           "data: [DONE]\n\n"
           "data: {\"choices\":[{\"delta\":{\"content\":\"after\"}}]}\n\n",
           "data: not even json\n\n"}));
  auto provider = provider::create_provider(config_for(ProviderKind::OpenAI, server.url("/")));
  auto events = drain(provider->stream(hello_options()));
  // Usage arrives in its own event after finish_reason, so the final message cannot be closed as
  // soon as the reason is seen.
  types::AssistantMessage message{{ContentBlock{ContentBlock::Text{"a"}}},
                                  types::StopReason::EndTurn,
                                  types::TokenUsage{3, 1, std::nullopt, std::nullopt}};
  EXPECT_EQ(events, (std::vector<StreamEvent>{text_delta("a"), {StreamEvent::Done{message}}}));
}

TEST(OpenAIProvider, ReasoningAndToolCallsAssembleAcrossSplitChunks) {
  FakeHttpServer server;
  // Payloads split at arbitrary byte boundaries, one delay apart.
  const std::string body =
      "data: {\"choices\":[{\"delta\":{\"reasoning\":\"think \"}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"reasoning\":\"more\"}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"Sure\"}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"c1\","
      "\"function\":{\"name\":\"read\",\"arguments\":\"{\\\"pa\"}}]}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,"
      "\"function\":{\"arguments\":\"th\\\":\\\"a\\\"}\"}}]},\"finish_reason\":\"tool_calls\"}]}"
      "\n\n"
      "data: [DONE]\n\n";
  std::vector<std::string> pieces;
  // Pieces start at offsets 0, 37, 74 and so on, regardless of event borders, and substr shortens
  // the last one to what is left. The client has to buffer until a blank line completes an event.
  for (std::size_t at = 0; at < body.size(); at += 37) pieces.push_back(body.substr(at, 37));
  ScriptedResponse response = sse(pieces);
  response.chunk_delay = std::chrono::milliseconds(2);
  server.respond("/v1/chat/completions", response);

  auto provider =
      provider::create_provider(config_for(ProviderKind::OpenAICompatible, server.url("/")));
  auto result = provider->complete(hello_options());
  ASSERT_TRUE(result) << result.error().message();
  // The argument fragments {"pa and th":"a"} are not valid JSON alone and are parsed only after
  // joining, which gives an object with path set to a. The second fragment has no id or name and
  // is matched to the first by index 0.
  EXPECT_EQ(result->content,
            (std::vector<ContentBlock>{
                ContentBlock{ContentBlock::Thinking{"think more"}},
                ContentBlock{ContentBlock::Text{"Sure"}},
                ContentBlock{ContentBlock::ToolUse{"c1", "read", nlohmann::json{{"path", "a"}}}}}));
  EXPECT_EQ(result->stop_reason, types::StopReason::ToolUse);
}

TEST(OpenAIProvider, UnreadablePayloadIsReportedAndTheStreamGoesOn) {
  FakeHttpServer server;
  server.respond(
      "/v1/chat/completions",
      sse({"event: chunk\nid: 7\ndata: {\"choices\":[{\"delta\":{\"tool_calls\":[{}]}}]}\n\n",
           "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n"}));
  auto provider = provider::create_provider(config_for(ProviderKind::OpenAI, server.url("/")));
  auto events = drain(provider->stream(hello_options()));
  ASSERT_EQ(events.size(), 3u);
  const auto* failed = std::get_if<StreamEvent::Error>(&events[0].value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error.kind, LlmError::Kind::ParseError);
  // Column 38 is the closing brace of the empty tool call, the point where index is known to be
  // absent. The event name, the id and the raw payload are repeated in the detail.
  EXPECT_EQ(failed->error.detail,
            "Failed to parse SSE payload: missing field `index` at line 1 column 38 — event: chunk "
            "id: 7 raw: {\"choices\":[{\"delta\":{\"tool_calls\":[{}]}}]}");
  EXPECT_EQ(events[1], text_delta("x"));
  // No end marker was scripted, so this also shows that an orderly end of the response is enough
  // to produce Done.
  EXPECT_TRUE(std::holds_alternative<StreamEvent::Done>(events[2].value));
}

TEST(OpenAIProvider, CompatibleKindsWithoutABaseFailBeforeSending) {
  FakeHttpServer server;  // listening, so anything sent would be recorded
  // Six runs, two kinds by three bases. These kinds have no default host, and /// has nothing left
  // once its slashes are cut, so there is nowhere to send to. The failure comes as the stream's
  // only event, not from create_provider or stream().
  for (ProviderKind kind : {ProviderKind::OpenAICompatible, ProviderKind::Obrenta}) {
    for (std::optional<std::string> base :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("///")}) {
      auto provider = provider::create_provider(config_for(kind, base));
      auto events = drain(provider->stream(hello_options()));
      ASSERT_EQ(events.size(), 1u);
      const auto* failed = std::get_if<StreamEvent::Error>(&events[0].value);
      ASSERT_TRUE(failed);
      EXPECT_EQ(failed->error.kind, LlmError::Kind::RequestFailed);
      EXPECT_FALSE(failed->error.detail.empty());
    }
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(OpenAIProvider, FailingStatusesEndTheStreamAndRedirectsAreNotFollowed) {
  FakeHttpServer server;
  server.respond("/v1/chat/completions", {.status = 429, .headers = {}, .chunks = {"slow down"}});
  // The redirect points at the path that answers 429. A client that followed it would report
  // RateLimited and bring the request count to 3, so the checks below tell the two behaviours
  // apart.
  server.respond(
      "/moved/v1/chat/completions",
      {.status = 307, .headers = {{"Location", server.url("/v1/chat/completions")}}, .chunks = {}});
  auto limited = provider::create_provider(config_for(ProviderKind::OpenRouter, server.url("/")));
  auto events = drain(limited->stream(hello_options()));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<StreamEvent::Error>(events[0].value).error.kind, LlmError::Kind::RateLimited);

  auto moved = provider::create_provider(config_for(ProviderKind::OpenAI, server.url("/moved")));
  events = drain(moved->stream(hello_options()));
  ASSERT_EQ(events.size(), 1u);
  const auto& failed = std::get<StreamEvent::Error>(events[0].value).error;
  EXPECT_EQ(failed.kind, LlmError::Kind::RequestFailed);
  EXPECT_EQ(failed.detail.rfind("HTTP 307", 0), 0u) << failed.detail;
  EXPECT_EQ(server.request_count(), 2u);  // the redirect target was never asked
}

// What arrived before the connection broke is delivered; the error that follows carries
// the client's text and its judgement of the connection.
TEST(OpenAIProvider, BrokenConnectionsEndTheStreamWithTheirFault) {
  namespace raw = vorandel_platform::testing;
  using vorandel_platform::ConnectionFault;
  const std::string event = R"(data: {"choices":[{"index":0,"delta":{"content":"Hel"}}]})"
                            "\n\n";
  // One chunk is sent but not the zero-length chunk that ends a chunked body, which is how the
  // client can tell a cut from a normal end.
  raw::RawHttpServer cut({{raw::chunked_head() + raw::chunk(event)}});
  raw::RawHttpServer refused({{""}}, false);

  auto events = drain(create_provider(config_for(ProviderKind::OpenAICompatible, cut.url("/v1")))
                          ->stream(hello_options()));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], text_delta("Hel"));
  const auto* dropped = std::get_if<StreamEvent::Error>(&events[1].value);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->error, (LlmError{LlmError::Kind::StreamError,
                                      "transfer closed with outstanding read data remaining",
                                      ConnectionFault::Dropped}));

  events = drain(create_provider(config_for(ProviderKind::OpenAICompatible, refused.url("/v1")))
                     ->stream(hello_options()));
  ASSERT_EQ(events.size(), 1u);
  const auto* not_sent = std::get_if<StreamEvent::Error>(&events[0].value);
  ASSERT_TRUE(not_sent);
  // Failing to connect differs from losing an open connection in both members: RequestFailed with
  // ConnectFailed here, StreamError with Dropped above.
  EXPECT_EQ(not_sent->error.kind, LlmError::Kind::RequestFailed);
  EXPECT_EQ(not_sent->error.connection, ConnectionFault::ConnectFailed);
}

TEST(OpenAIProvider, NothingIsSentBeforeTheFirstPull) {
  FakeHttpServer server;
  server.respond("/v1/chat/completions", sse({"data: [DONE]\n\n"}));
  auto provider = provider::create_provider(config_for(ProviderKind::OpenAI, server.url("/")));
  { auto unused = provider->stream(hello_options()); }
  EXPECT_EQ(server.request_count(), 0u);
  auto events = drain(provider->stream(hello_options()));
  ASSERT_EQ(events.size(), 1u);
  // An answer with nothing but the end marker still closes with a message, and usage that was not
  // reported reads as 0 and 0.
  EXPECT_EQ(std::get<StreamEvent::Done>(events[0].value).message.usage,
            (types::TokenUsage{0, 0, std::nullopt, std::nullopt}));
  EXPECT_TRUE(server.wait_for_requests(1, kGenerous));
}

}  // namespace
}  // namespace vorandel_ai::providers::openai
