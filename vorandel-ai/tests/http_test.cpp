// The SSE stream and the error mapping over real responses from a loopback server.

#include <chrono>

#include <gtest/gtest.h>

#include "vorandel_ai/http_error.h"
#include "vorandel_ai/sse.h"
#include "vorandel_platform/http_client.h"
#include "vorandel_platform/testing/fake_http_server.h"

namespace vorandel_ai {
namespace {

using namespace std::chrono_literals;
using vorandel_platform::CancellationToken;
using vorandel_platform::HttpClient;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;

vorandel_platform::HttpRequest get(std::string url) {
  vorandel_platform::HttpRequest request;
  request.url = std::move(url);
  return request;
}

TEST(SseOverHttp, PayloadsArriveAsTheirEventsComplete) {
  FakeHttpServer server;
  ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  // The second event is cut in the middle of its field name, so the parser must keep "da" until
  // "ta: 2" arrives. The delay between chunks makes separate reads likely.
  response.chunks = {"event: a\ndata: 1\n\nda", "ta: 2\n\n", "data: [DONE]\n\n"};
  response.chunk_delay = 20ms;
  server.respond("/sse", response);

  CancellationToken token;
  auto stream = HttpClient().open(get(server.url("/sse")), token);
  ASSERT_TRUE(stream) << stream.error().message();
  sse::PayloadStream payloads = sse::payloads_from_events(std::move(*stream));
  std::vector<sse::SsePayload> got;
  // Two layers: an empty optional means the stream is over, while a present item holds either a
  // payload or an error. Hence the double dereference below.
  while (auto item = payloads.next()) {
    ASSERT_TRUE(*item) << item->error().message();
    got.push_back(**item);
  }
  // An event without a name is reported as "message", and the [DONE] marker yields no payload.
  EXPECT_EQ(got, (std::vector<sse::SsePayload>{{"a", "1", ""}, {"message", "2", ""}}));
}

TEST(SseOverHttp, CancellationEndsTheStreamWithOneError) {
  FakeHttpServer server;
  ScriptedResponse response;
  response.chunks = {"data: 1\n\n"};
  // Keeps the response open after its one event, so the second next() has nothing to read and must
  // be ended by the cancellation instead of by the server closing.
  response.hold_open = 60s;
  server.respond("/stall", response);

  CancellationToken token;
  auto stream = HttpClient().open(get(server.url("/stall")), token);
  ASSERT_TRUE(stream) << stream.error().message();
  sse::PayloadStream payloads = sse::payloads_from_events(std::move(*stream));
  auto first = payloads.next();
  ASSERT_TRUE(first && *first);
  token.cancel();
  // Cancelling shows up as one Transport error, and the call after it returns empty. A loop that
  // reads until empty therefore still terminates.
  auto second = payloads.next();
  ASSERT_TRUE(second.has_value());
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error().kind, sse::SseError::Kind::Transport);
  EXPECT_FALSE(payloads.next().has_value());
}

TEST(MapHttpErrorOverHttp, ReadsTheBodyAndTheHint) {
  FakeHttpServer server;
  ScriptedResponse response;
  response.status = 429;
  // Retry-After counts seconds, and the message reports milliseconds, so 3 becomes 3000.
  response.headers = {{"Retry-After", "3"}, {"Content-Type", "text/plain; charset=utf-16"}};
  // The body is "slow" in UTF-16 with the low byte first, so each letter is followed by a zero
  // byte. The explicit length of 4 is needed because a string built from the bare literal would
  // stop at the first zero. The expected message shows that the charset is honoured and both
  // chunks are read.
  response.chunks = {std::string("s\0l\0", 4), std::string("o\0w\0", 4)};
  server.respond("/limited", response);

  CancellationToken token;
  auto stream = HttpClient().open(get(server.url("/limited")), token);
  ASSERT_TRUE(stream) << stream.error().message();
  const error::LlmError error = error::map_http_error(std::move(*stream));
  EXPECT_EQ(error.message(), "Rate limited: HTTP 429 retry-after-ms=3000: slow");
}

}  // namespace
}  // namespace vorandel_ai
