// The Anthropic provider end to end against a loopback server.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vorandel_ai/provider.h"
#include "vorandel_platform/testing/fake_http_server.h"

namespace vorandel_ai {
namespace {

using namespace std::chrono_literals;
using error::LlmError;
using provider::ProviderConfig;
using provider::ProviderKind;
using types::StreamEvent;
using types::StreamOptions;
using vorandel_platform::CancellationToken;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;

// The target that the fake server answers on, and the one the provider is expected to ask for.
constexpr char kPath[] = "/v1/messages";

// Frames payloads as events, with the blank line that ends each one. The event name is the same
// for all of them, so the provider has to tell them apart by the "type" inside the JSON.
std::string sse(const std::vector<std::string>& payloads) {
  std::string body;
  for (const std::string& p : payloads) body += "event: e\ndata: " + p + "\n\n";
  return body;
}

// A full answer without a closing message_stop. The output count starts at 1 and is 15 in the last
// payload, so a test can see which one is kept.
const std::vector<std::string> kTextAnswer = {
    R"({"type":"message_start","message":{"usage":{"input_tokens":25,"output_tokens":1}}})",
    R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
    R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})",
    R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"lo"}})",
    R"({"type":"content_block_stop","index":0})",
    R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":15}})",
};

// The chunks are scripted as separate pieces of the body, which lets a test choose where an event
// is cut.
ScriptedResponse event_stream(std::vector<std::string> chunks) {
  ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  response.chunks = std::move(chunks);
  return response;
}

std::unique_ptr<provider::Provider> provider_for(const FakeHttpServer& server,
                                                 std::string base_suffix = "") {
  ProviderConfig config;
  config.api_key = "sk-test";
  // Differs from the model in hello_options, whose name is the one expected in the request body.
  config.model = "ignored-model";
  config.base_url = server.url("") + base_suffix;
  config.provider_type = ProviderKind::Anthropic;
  return provider::create_provider(std::move(config));
}

// The least a request needs: a model and one user message, whose content is written as the plain
// string "hi".
StreamOptions hello_options() {
  StreamOptions options;
  options.model = "claude-test";
  options.messages = {types::Message{types::Message::User{types::UserContent{"hi"}}}};
  return options;
}

// Takes the stream by reference, so a test may pull some events itself and drain the rest.
std::vector<StreamEvent> drain(types::EventStream& stream) {
  std::vector<StreamEvent> events;
  while (auto event = stream.next()) events.push_back(std::move(*event));
  EXPECT_FALSE(stream.next());  // finished streams stay finished
  return events;
}

StreamEvent error_event(LlmError::Kind kind, std::string message) {
  return {StreamEvent::Error{LlmError{kind, std::move(message)}}};
}

// What kTextAnswer adds up to: "Hel" and "lo" joined into one block, 25 input tokens from
// message_start, and 15 output tokens from message_delta in place of the earlier 1. The cache
// counts stay unset because no payload mentions them.
const types::AssistantMessage kHello{{{types::ContentBlock::Text{"Hello"}}},
                                     types::StopReason::EndTurn,
                                     types::TokenUsage{25, 15, std::nullopt, std::nullopt}};

TEST(AnthropicProvider, SendsTheExactRequest) {
  FakeHttpServer server;
  server.respond(kPath, event_stream({sse(kTextAnswer)}));
  ProviderConfig config;
  config.api_key = "sk-test";
  // The two trailing slashes must not show up in the target, which is compared with kPath below.
  config.base_url = server.url("") + "//";
  // The configured anthropic-version has to arrive with this value, next to a header that the
  // provider knows nothing about.
  config.extra_headers = std::map<std::string, std::string>{{"anthropic-version", "2099-01-01"},
                                                            {"x-extra", "1"}};
  auto provider = provider::create_provider(std::move(config));
  EXPECT_EQ(provider->provider_type(), ProviderKind::Anthropic);

  StreamOptions options = hello_options();
  // With a budget of 10000 the expected max_tokens is 14096, which is 4096 above the budget. A
  // temperature is set too, but the expected body has none.
  options.thinking_budget = 10000;
  options.temperature = 0.5f;
  types::EventStream stream = provider->stream(std::move(options));
  drain(stream);

  ASSERT_EQ(server.request_count(), 1u);
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, kPath);
  EXPECT_EQ(request.header("x-api-key"), "sk-test");
  EXPECT_EQ(request.header("anthropic-version"), "2099-01-01");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.header("x-extra"), "1");
  // Compared as text and not as parsed JSON, so key order and the lack of spaces are pinned as
  // well.
  EXPECT_EQ(request.body,
            R"({"max_tokens":14096,"messages":[{"content":"hi","role":"user"}],)"
            R"("model":"claude-test","stream":true,"thinking":{"budget_tokens":10000,"type":"enabled"}})");
}

TEST(AnthropicProvider, KeyWithLineFeedIsNotSent) {
  FakeHttpServer server;
  server.respond(kPath, event_stream({sse(kTextAnswer)}));
  ProviderConfig config;
  // A line feed ends a header line, so this key sent as it stands would add a second header.
  config.api_key = "sk\nX-Injected: 1";
  config.base_url = server.url("");
  auto stream = provider::create_provider(std::move(config))->stream(hello_options());
  drain(stream);
  // The request still goes out; what is missing is the key header, along with the one hidden in
  // the key.
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_FALSE(server.requests().at(0).header("x-api-key"));
  EXPECT_FALSE(server.requests().at(0).header("X-Injected"));
}

TEST(AnthropicProvider, StreamsEventsAndEndsWithDoneEvenWithoutMessageStop) {
  FakeHttpServer server;
  // payloads split across chunks at awkward places
  const std::string body = sse(kTextAnswer);
  // The cuts at bytes 70 and 270 fall inside the first and the third payload, so both have to be
  // put together from two chunks.
  server.respond(kPath, event_stream({body.substr(0, 70), body.substr(70, 200), body.substr(270)}));
  // The provider is a temporary that is gone after this statement, so the stream has to work
  // without it.
  auto stream = provider_for(server)->stream(hello_options());
  // The start and stop payloads produce no events of their own; they show only in the final
  // message.
  EXPECT_EQ(drain(stream), (std::vector<StreamEvent>{{StreamEvent::TextDelta{"Hel"}},
                                                     {StreamEvent::TextDelta{"lo"}},
                                                     {StreamEvent::Done{kHello}}}));
}

TEST(AnthropicProvider, ToolUseArgumentsStreamLive) {
  FakeHttpServer server;
  // The arguments come in two fragments, {"path" and : "."}, neither of which is valid JSON alone.
  server.respond(kPath, event_stream({sse({
      R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"tu","name":"ls","input":{}}})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"path\""}})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":": \".\"}"}})",
      R"({"type":"content_block_stop","index":0})",
      R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})",
      R"({"type":"message_stop"})",
  })}));
  auto stream = provider_for(server)->stream(hello_options());
  // The joined fragments appear here as a parsed object. Usage stays at its defaults because no
  // payload carries any.
  const types::AssistantMessage done{
      {{types::ContentBlock::ToolUse{"tu", "ls", nlohmann::json{{"path", "."}}}}},
      types::StopReason::ToolUse,
      types::TokenUsage{}};
  // One content_block_start gives two events, one with the id and one with the name; the fragments
  // then pass through unparsed.
  EXPECT_EQ(drain(stream), (std::vector<StreamEvent>{{StreamEvent::ToolCallStarted{"tu"}},
                                                     {StreamEvent::ToolCallNamed{"tu", "ls"}},
                                                     {StreamEvent::ToolCallArgsDelta{"tu", "{\"path\""}},
                                                     {StreamEvent::ToolCallArgsDelta{"tu", ": \".\"}"}},
                                                     {StreamEvent::Done{done}}}));
}

TEST(AnthropicProvider, UnreadablePayloadsAndErrorEventsDoNotEndTheStream) {
  FakeHttpServer server;
  std::vector<std::string> payloads = kTextAnswer;
  payloads.insert(payloads.begin(), "not json");
  // After the first insertion, position 2 lies behind message_start and ahead of the first text
  // block. That is why the error speaks of 0 blocks received, and why payloads[2] is the raw text
  // expected below.
  payloads.insert(payloads.begin() + 2,
                  R"({"type":"content_block_start","index":900,"content_block":{"type":"text"}})");
  payloads.push_back(R"({"type":"error","error":{"message":"Overloaded"}})");
  // The id line stands only before the first event, yet the second error reports id 7 too, since
  // the last event id carries over in server-sent events.
  server.respond(kPath, event_stream({"id: 7\n" + sse(payloads)}));
  auto stream = provider_for(server)->stream(hello_options());
  std::vector<StreamEvent> events = drain(stream);
  // Two parse errors, two text deltas, the error event and Done.
  ASSERT_EQ(events.size(), 6u);
  const auto& first = std::get<StreamEvent::Error>(events[0].value).error;
  EXPECT_EQ(first.kind, LlmError::Kind::ParseError);
  EXPECT_TRUE(first.detail.starts_with("Failed to parse SSE payload: expected"));
  EXPECT_TRUE(first.detail.ends_with(" — event: e id: 7 raw: not json")) << first.detail;
  EXPECT_EQ(events[1], error_event(LlmError::Kind::ParseError,
                                   "Failed to parse SSE payload: content block index 900 is too far "
                                   "past the 0 blocks received — event: e id: 7 raw: " +
                                       payloads[2]));
  EXPECT_EQ(events[4], error_event(LlmError::Kind::StreamError, "Overloaded"));
  // The message is whole in spite of the three errors around it.
  EXPECT_EQ(events[5], (StreamEvent{StreamEvent::Done{kHello}}));

  // complete stops at the first error
  auto completed = provider_for(server)->complete(hello_options());
  ASSERT_FALSE(completed);
  EXPECT_EQ(completed.error().kind, LlmError::Kind::ParseError);
}

// complete() pulls the stream itself and returns the same message that Done carries, without the
// deltas.
TEST(AnthropicProvider, CompleteReturnsTheFinalMessage) {
  FakeHttpServer server;
  server.respond(kPath, event_stream({sse(kTextAnswer)}));
  auto completed = provider_for(server)->complete(hello_options());
  ASSERT_TRUE(completed) << completed.error().message();
  EXPECT_EQ(*completed, kHello);
}

// Checks how a status and its headers become an error kind and text. A retry-after of 3 seconds
// shows as 3000 ms, while retry-after-ms is taken as it is, 250. The body text ends the message.
TEST(AnthropicProvider, FailingStatusesAreMappedWithRetryHints) {
  struct Case {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    LlmError expected;
  };
  const std::vector<Case> cases = {
      {401, {}, {LlmError::Kind::Unauthorized, "HTTP 401: bad key"}},
      {429, {{"retry-after", "3"}}, {LlmError::Kind::RateLimited, "HTTP 429 retry-after-ms=3000: bad key"}},
      {503, {{"retry-after-ms", "250"}}, {LlmError::Kind::RequestFailed, "HTTP 503 retry-after-ms=250: bad key"}},
      // a redirect is not followed: the key must not travel to another host
      {307, {{"Location", "http://127.0.0.1:1/elsewhere"}}, {LlmError::Kind::RequestFailed, "HTTP 307: bad key"}},
  };
  for (const Case& c : cases) {
    // A new server for each case keeps the count below at the requests of that case alone.
    FakeHttpServer server;
    ScriptedResponse response{.status = c.status, .headers = c.headers, .chunks = {"bad key"}};
    server.respond(kPath, response);
    auto stream = provider_for(server)->stream(hello_options());
    EXPECT_EQ(drain(stream), std::vector<StreamEvent>{{StreamEvent::Error{c.expected}}}) << c.status;
    // Exactly one request, so a retry hint is reported to the caller and not acted on by the
    // stream.
    EXPECT_EQ(server.request_count(), 1u);
  }
}

TEST(AnthropicProvider, UnsendableRequestsFailAsRequestFailed) {
  ProviderConfig config;
  config.base_url = "";  // a relative URL
  auto stream = provider::create_provider(std::move(config))->stream(hello_options());
  // The failure arrives as the one event of the stream; creating the provider and the stream
  // raises nothing.
  std::vector<StreamEvent> events = drain(stream);
  ASSERT_EQ(events.size(), 1u);
  const auto& failed = std::get<StreamEvent::Error>(events[0].value).error;
  EXPECT_EQ(failed.kind, LlmError::Kind::RequestFailed);
  EXPECT_FALSE(failed.detail.empty());
}

TEST(AnthropicProvider, BrokenBodyEndsWithStreamErrorAndNoDone) {
  FakeHttpServer server;
  // The bytes 0xFF and 0xFE cannot occur in UTF-8. They sit in a chunk of their own, after a text
  // delta that must still be delivered.
  server.respond(kPath, event_stream({sse({kTextAnswer[0], kTextAnswer[1], kTextAnswer[2]}),
                                      "data: \xff\xfe\n\n"}));
  auto stream = provider_for(server)->stream(hello_options());
  std::vector<StreamEvent> events = drain(stream);
  // The delta and the error are all there is: a broken body gives no Done, so a partial answer
  // cannot pass for a finished one.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (StreamEvent{StreamEvent::TextDelta{"Hel"}}));
  EXPECT_EQ(std::get<StreamEvent::Error>(events[1].value).error.kind, LlmError::Kind::StreamError);
}

TEST(AnthropicProvider, NothingIsSentBeforeTheFirstPull) {
  FakeHttpServer server;
  server.respond(kPath, event_stream({sse(kTextAnswer)}));
  auto provider = provider_for(server);
  { types::EventStream dropped = provider->stream(hello_options()); }
  types::EventStream waiting = provider->stream(hello_options());
  // Leaves time for a request started too early to reach the server; without the pause the zero
  // below would prove little.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.request_count(), 0u);
  // The first pull is what sends the request, and only for this stream.
  EXPECT_TRUE(waiting.next());
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(AnthropicProvider, CancelledBeforeSendingAbortsWithoutSending) {
  FakeHttpServer server;
  server.respond(kPath, event_stream({sse(kTextAnswer)}));
  CancellationToken token;
  // Cancelled before the stream exists, so the first pull already finds the token set.
  token.cancel();
  StreamOptions options = hello_options();
  options.cancel_token = token;
  auto stream = provider_for(server)->stream(std::move(options));
  // A single error without Done, and no request on the server.
  EXPECT_EQ(drain(stream), std::vector<StreamEvent>{error_event(LlmError::Kind::StreamError,
                                                                "Request aborted")});
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(AnthropicProvider, CancelledWhileWaitingForTheAnswerAborts) {
  FakeHttpServer server;
  ScriptedResponse slow = event_stream({sse(kTextAnswer)});
  // Holds back the head of the answer far longer than the test should take, so the pull can end
  // early only through the token.
  slow.head_delay = 60s;
  server.respond(kPath, slow);
  CancellationToken token;
  StreamOptions options = hello_options();
  // The options hold a copy of the token; cancelling the local one must reach the stream, so the
  // copies share their state.
  options.cancel_token = token;
  auto stream = provider_for(server)->stream(std::move(options));
  std::thread canceller([&] {
    // Waits for the request to arrive, so that the cancel hits the wait for the answer and not the
    // time before sending.
    server.wait_for_requests(1, 30s);
    token.cancel();
  });
  std::vector<StreamEvent> events = drain(stream);
  // Joined before the server and token go out of scope, since the thread uses both by reference.
  canceller.join();
  EXPECT_EQ(events, std::vector<StreamEvent>{error_event(LlmError::Kind::StreamError, "Request aborted")});
}

TEST(AnthropicProvider, CancelledMidStreamAbortsOnceWithoutDone) {
  FakeHttpServer server;
  ScriptedResponse stalled = event_stream({sse({kTextAnswer[0], kTextAnswer[1], kTextAnswer[2]})});
  // Keeps the body open after the third payload, so the stream sees neither more data nor an end.
  stalled.hold_open = 60s;
  server.respond(kPath, stalled);
  CancellationToken token;
  StreamOptions options = hello_options();
  options.cancel_token = token;
  auto stream = provider_for(server)->stream(std::move(options));

  auto first = stream.next();
  // Checked before the thread starts: an early return with an unjoined thread would terminate the
  // program.
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (StreamEvent{StreamEvent::TextDelta{"Hel"}}));
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    token.cancel();
  });
  std::vector<StreamEvent> rest = drain(stream);  // blocked on the stalled body until cancelled
  canceller.join();
  // One error and no Done; the extra pull in drain also shows that the abort is not reported
  // twice.
  EXPECT_EQ(rest, std::vector<StreamEvent>{error_event(LlmError::Kind::StreamError, "Request aborted")});
}

}  // namespace
}  // namespace vorandel_ai
