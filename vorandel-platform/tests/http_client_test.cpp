/*
 * Drives HttpClient against scripted local servers and checks both what the caller gets back and
 * what went over the wire. A typical test scripts a path with respond, opens or fetches its URL,
 * then compares the result with the requests the server recorded. open gives a stream whose head
 * can be read at once and whose body is pulled with next_chunk; fetch gathers the whole body in
 * one call. Raw servers play exact bytes for broken connections, and proxies record the request
 * lines they receive. The environment steers proxy use, so the proxy variables are cleared before
 * a client runs and put back afterwards.
 */
#include "vorandel_platform/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "vorandel_platform/testing/fake_http_server.h"
#include "vorandel_platform/testing/fake_proxy.h"
#include "vorandel_platform/testing/raw_http_server.h"
#include "vorandel_platform/thread.h"

namespace vorandel_platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeProxy;
using testing::RawHttpServer;
using testing::RawReply;
using testing::ScriptedResponse;
using Clock = std::chrono::steady_clock;

// Drains a stream to its end. next_chunk has three outcomes: an error, an empty optional for the
// end of the body, or bytes to append. An error is recorded with ADD_FAILURE, because gtest's
// ASSERT macros only work in functions that return void; the caller then still gets the part that
// arrived.
std::string read_all(HttpStream& stream) {
  std::string body;
  while (true) {
    auto chunk = stream.next_chunk();
    if (!chunk) {
      ADD_FAILURE() << chunk.error().message();
      return body;
    }
    if (!*chunk) return body;
    body += **chunk;
  }
}

// Sets environment variables for one test and restores them after.
class ScopedEnv {
 public:
  // Saves and clears all eight proxy variables before setting the given ones, so a lower-case
  // variable left in the shell cannot compete with an upper-case one under test. Only these eight
  // are restored, so a name outside the list would outlive the object.
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* old = std::getenv(name);
      // The value is copied because a later setenv or unsetenv may invalidate the pointer from
      // getenv. nullopt stands for "was not set", which the destructor must tell apart from "was
      // set to an empty text".
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(name);
    }
    for (auto [name, value] : values) setenv(name, value, 1);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class HttpClientTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the variables are already cleared
  // when the server and client are created and come back only after both are gone.
  ScopedEnv env{};  // no proxy from the developer's shell in the way
  FakeHttpServer server;
  HttpClient client;
  CancellationToken token;
};

TEST_F(HttpClientTest, SendsTheRequestAndReturnsHeadThenBody) {
  // Responses are scripted by path alone: the request below carries "?a=1&b=2" and still gets this
  // one. The server records both forms, the full one as target and the bare one as path.
  server.respond("/v1/echo", {.status = 201,
                              .headers = {{"X-Reply", "yes"}, {"Content-Type", "application/json"}},
                              .chunks = {"{\"ok\":true}"}});
  auto stream = client.open({.method = "POST",
                             .url = server.url("/v1/echo?a=1&b=2"),
                             .headers = {{"Authorization", "Bearer k"}},
                             .body = "{\"q\":1}"},
                            token);
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(stream->head().status, 201);
  // Header look-up ignores case: the server sent "X-Reply" and the test asks for "x-reply".
  EXPECT_EQ(stream->head().header("x-reply"), "yes");
  EXPECT_EQ(stream->head().header("content-type"), "application/json");
  EXPECT_EQ(read_all(*stream), "{\"ok\":true}");

  ASSERT_EQ(server.request_count(), 1u);
  auto request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/echo?a=1&b=2");
  EXPECT_EQ(request.path, "/v1/echo");
  EXPECT_EQ(request.header("authorization"), "Bearer k");
  EXPECT_EQ(request.body, "{\"q\":1}");
  // Nothing the caller did not ask for.
  EXPECT_FALSE(request.header("content-type"));
  // curl can add Expect: 100-continue to a larger request body by itself, and it labels a POST
  // body as form data unless told otherwise; the client has to suppress both.
  EXPECT_FALSE(request.header("expect"));
  EXPECT_FALSE(request.header("user-agent"));
}

// A 4xx answer is still a successful Result with its status, headers and body, so callers have to
// look at head.status themselves. The error side is kept for requests that got no complete answer.
TEST_F(HttpClientTest, ErrorStatusIsAResponseNotAFailure) {
  server.respond("/missing", {.status = 429, .headers = {{"Retry-After", "3"}}, .chunks = {"slow down"}});
  auto response = client.fetch({.url = server.url("/missing")}, token);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->head.status, 429);
  EXPECT_EQ(response->head.header("Retry-After"), "3");
  EXPECT_EQ(response->body, "slow down");
}

TEST_F(HttpClientTest, BodyArrivesChunkByChunkBeforeTheServerFinishes) {
  // The server sends two pieces, then keeps the response open for a long time.
  server.respond("/sse", {.headers = {{"Content-Type", "text/event-stream"}},
                          .chunks = {"data: one\n\n", "data: two\n\n"},
                          .chunk_delay = 100ms,
                          .hold_open = 60s});
  // The time limit only proves something because it lies below hold_open: a client that waited for
  // the complete response would need at least 60 s and miss the 30 s bound.
  auto start = Clock::now();
  auto stream = client.open({.url = server.url("/sse")}, token);
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(stream->head().header("content-type"), "text/event-stream");
  std::string received;
  // Counts bytes, not chunks, since two pieces from the server may reach the client merged or
  // split. The loop must stop at the expected 22 bytes, as one more next_chunk would wait for the
  // server to finish.
  while (received.size() < std::string("data: one\n\ndata: two\n\n").size()) {
    auto chunk = stream->next_chunk();
    ASSERT_TRUE(chunk) << chunk.error().message();
    ASSERT_TRUE(*chunk);
    received += **chunk;
  }
  EXPECT_EQ(received, "data: one\n\ndata: two\n\n");
  EXPECT_LT(Clock::now() - start, 30s);  // long before the response would end
}

TEST_F(HttpClientTest, CancelEndsTheTransferAtOnceWhereverItWaits) {
  server.respond("/slow-head", {.head_delay = 60s});
  server.respond("/slow-body", {.chunks = {"first"}, .hold_open = 60s});

  // Each wait must end within moments of the cancel, which another thread sends.
  std::atomic<Clock::time_point> cancelled_at;
  // While waiting for the head.
  {
    // The thread captures a copy of this token, and cancelling the copy has to end the call that
    // was given the original, so the copies share one cancelled state.
    CancellationToken cancel;
    JoiningThread canceller(std::thread([&, cancel] {
      EXPECT_TRUE(server.wait_for_requests(1, 60s));  // the client waits for the head now
      // Stored before cancel(), so the time is set by the time open reports Cancelled. The 2 s
      // bound then measures the reaction to the cancel and leaves out the time the request took to
      // reach the server.
      cancelled_at = Clock::now();
      cancel.cancel();
    }));
    auto stream = client.open({.url = server.url("/slow-head")}, cancel);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().kind, HttpError::Kind::Cancelled);
    EXPECT_LT(Clock::now() - cancelled_at.load(), 2s);
  }
  // In the middle of the body.
  {
    CancellationToken cancel;
    auto stream = client.open({.url = server.url("/slow-body")}, cancel);
    ASSERT_TRUE(stream) << stream.error().message();
    auto first = stream->next_chunk();
    // Checks two things at once: that the call did not fail, and that it brought a chunk and not
    // the end of the body. Both must hold before **first may be read.
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, "first");
    JoiningThread canceller(std::thread([&, cancel] {
      std::this_thread::sleep_for(200ms);  // into the wait for the next chunk, most likely
      cancelled_at = Clock::now();
      cancel.cancel();
    }));
    auto next = stream->next_chunk();
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().kind, HttpError::Kind::Cancelled);
    EXPECT_LT(Clock::now() - cancelled_at.load(), 2s);
    EXPECT_FALSE(stream->next_chunk());  // the failure sticks
  }
}

// A token cancelled before the call stops open ahead of any traffic, which the request count of
// zero proves.
TEST_F(HttpClientTest, CancelledTokenSendsNothing) {
  server.respond("/x", {});
  token.cancel();
  auto stream = client.open({.url = server.url("/x")}, token);
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind, HttpError::Kind::Cancelled);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpClientTest, HeadersThatCouldSplitTheRequestAreRefused) {
  server.respond("/x", {});
  // The NUL case needs the explicit length 3: built from the plain literal, the string would end
  // after "a" and be a valid value. Line breaks are tried in both the name and the value, and the
  // name also with a space and empty.
  const HttpHeader bad[] = {
      {"X-Value", "a\r\nInjected: 1"}, {"X-Value", "a\nb"}, {"X-Value", std::string("a\0b", 3)},
      {"X-Bad Name", "v"},             {"", "v"},           {"X-Name\r\n", "v"},
  };
  for (const auto& header : bad) {
    auto stream = client.open({.url = server.url("/x"), .headers = {header}}, token);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().kind, HttpError::Kind::InvalidRequest);
  }
  // Refusal happens before anything is sent, so not even a harmless first part of the request
  // reaches the server.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpToken, LettersDigitsAndTheSeparatorFreeMarks) {
  // Taken together, these texts contain every punctuation mark HTTP permits in a token. The
  // rejected list below covers the empty text, separators, control characters and bytes outside
  // ASCII.
  for (std::string_view token : {"GET", "X-Api_Key.1!", "a#$%&'*+-.^_`|~z"}) {
    EXPECT_TRUE(is_http_token(token)) << token;
  }
  for (std::string_view text : {"", "a b", "a:b", "a\"b", "(x)", "x\r\n", "caf\u00E9"}) {
    EXPECT_FALSE(is_http_token(text)) << text;
  }
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  auto file = client.open({.url = "file:///etc/passwd"}, token);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, HttpError::Kind::InvalidRequest);

  // The scheme rule has to hold for the target of a redirect too, not just for the URL the caller
  // passes. Only the failure is checked here, not its kind.
  server.respond("/to-file", {.status = 302, .headers = {{"Location", "file:///etc/passwd"}}});
  HttpClient following({.follow_redirects = true});
  auto redirected = following.open({.url = server.url("/to-file")}, token);
  ASSERT_FALSE(redirected);
}

// A name the resolver does not know is reached through the addresses the caller gives,
// with or without a trailing dot; the name still goes into the Host header.
TEST_F(HttpClientTest, ConnectAddressesReplaceTheNameLookUp) {
  server.respond("/pinned", {.chunks = {"here"}});
  const std::string port = std::to_string(server.port());
  // The .invalid domain is reserved and never resolves, so a reply can only have come by way of
  // connect_addresses.
  for (const std::string host : {"pinned.invalid", "pinned.invalid."}) {
    HttpRequest request;
    request.url = "http://" + host + ":" + port + "/pinned";
    request.connect_addresses = {"127.0.0.1"};
    auto response = client.fetch(request, token);
    ASSERT_TRUE(response) << host << ": " << response.error().message();
    EXPECT_EQ(response->body, "here");
    EXPECT_EQ(server.requests().back().header("host"), host + ":" + port);
  }

  HttpRequest elsewhere;
  elsewhere.url = "http://pinned.invalid:" + port + "/pinned";
  // One entry holding two addresses joined by a comma is refused as a whole, although the second
  // is where the server listens. Each entry has to be a single address.
  elsewhere.connect_addresses = {"192.0.2.1,127.0.0.1"};
  auto refused = client.open(elsewhere, token);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpError::Kind::InvalidRequest);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAskedAndWithinTheLimit) {
  // The chain /a to /b to /c takes two redirects. By default the first 302 is handed back
  // untouched; with following on, the client ends at /c.
  server.respond("/a", {.status = 302, .headers = {{"Location", "/b"}}});
  server.respond("/b", {.status = 301, .headers = {{"Location", "/c"}}});
  server.respond("/c", {.chunks = {"landed"}});

  auto plain = client.fetch({.url = server.url("/a")}, token);
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(plain->head.status, 302);
  EXPECT_EQ(plain->head.header("location"), "/b");

  auto followed = HttpClient({.follow_redirects = true}).fetch({.url = server.url("/a")}, token);
  ASSERT_TRUE(followed) << followed.error().message();
  EXPECT_EQ(followed->head.status, 200);
  EXPECT_EQ(followed->body, "landed");
  // The head describes the last response alone: its URL is that of /c, and the Location headers
  // from the earlier hops are not carried over.
  EXPECT_EQ(followed->head.effective_url, server.url("/c"));
  EXPECT_FALSE(followed->head.header("location"));

  // With a limit of 1, the hop from /a to /b is allowed and the one from /b to /c fails. Every
  // connection worked, so the error is a Transport failure without while_connecting.
  auto limited = HttpClient({.follow_redirects = true, .max_redirects = 1})
                     .fetch({.url = server.url("/a")}, token);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, HttpError::Kind::Transport);
  EXPECT_FALSE(limited.error().while_connecting);
  EXPECT_NE(limited.error().message().find("redirect"), std::string::npos);
}

// A broken connection is told apart by curl's error code, not by its wording, so that a
// caller can decide to send the request again.
TEST_F(HttpClientTest, ConnectionFaultsAreClassified) {
  struct Case {
    const char* name;
    RawReply reply;
    bool listening;
    ConnectionFault expected;
  };
  const std::string head = testing::chunked_head();
  // ConnectFailed means that no connection came about, Dropped that one was made and then ended
  // too early. A malformed Content-Length is neither: the server did answer, so the fault is None
  // although the request still fails as Transport.
  const Case cases[] = {
      {"refused", {""}, false, ConnectionFault::ConnectFailed},
      {"closed_without_reply", {""}, true, ConnectionFault::Dropped},
      {"reset", {""}, true, ConnectionFault::Dropped},
      {"cut_mid_body", {head + testing::chunk("data: a\n\n")}, true, ConnectionFault::Dropped},
      {"bad_head", {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n"}, true, ConnectionFault::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawReply reply = c.reply;
    // The reset flag is switched on by the row's name. Renaming the "reset" row would silently
    // turn it into a second copy of "closed_without_reply".
    reply.reset = std::string_view(c.name) == "reset";
    RawHttpServer raw({reply}, c.listening);
    auto response = client.fetch({.method = "POST", .url = raw.url("/x"), .body = "{}"}, token);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpError::Kind::Transport) << response.error().message();
    EXPECT_EQ(response.error().connection, c.expected) << response.error().message();
    EXPECT_FALSE(response.error().message().empty());
  }
}

TEST_F(HttpClientTest, BytesThatCameWithTheDropAreReadBeforeTheFailure) {
  // The reply has a chunked head and one whole chunk but lacks the zero-length chunk that ends
  // such a body, so the close counts as a drop and not as a normal end.
  RawHttpServer raw({{testing::chunked_head() + testing::chunk("data: whole\n\n")}});
  auto stream = client.open({.url = raw.url("/x")}, token);
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(stream->head().status, 200);
  std::string body;
  // Declared outside the loop, starting as a success with no bytes, so that its last state can be
  // examined afterwards. The loop ends on an error as well as on the end of the body, and the
  // assertion below tells which it was.
  Result<std::optional<std::string>, HttpError> chunk = std::optional<std::string>();
  while ((chunk = stream->next_chunk()) && *chunk) body += **chunk;
  EXPECT_EQ(body, "data: whole\n\n");
  ASSERT_FALSE(chunk);
  EXPECT_EQ(chunk.error().connection, ConnectionFault::Dropped);
  auto again = stream->next_chunk();  // the failure sticks
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().connection, ConnectionFault::Dropped);
}

TEST_F(HttpClientTest, TransportFailureCarriesCurlText) {
  // A server that has come and gone provides a port number on which nothing should listen any
  // more, so the connection is refused.
  int closed_port;
  {
    FakeHttpServer gone;
    closed_port = gone.port();
  }
  auto stream = client.open({.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/"}, token);
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind, HttpError::Kind::Transport);
  EXPECT_TRUE(stream.error().while_connecting);
  EXPECT_FALSE(stream.error().message().empty());
}

TEST_F(HttpClientTest, IdleAndTotalTimeoutsEndAStalledTransfer) {
  // The server sends one byte and then stays silent for 60 s. The idle limit and the total limit
  // are each set alone, and either must end the transfer as TimedOut well before the server would.
  server.respond("/stall", {.chunks = {"x"}, .hold_open = 60s});
  for (auto options : {HttpClientOptions{.idle_timeout = 300ms},
                       HttpClientOptions{.total_timeout = 300ms}}) {
    auto start = Clock::now();
    auto response = HttpClient(options).fetch({.url = server.url("/stall")}, token);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpError::Kind::TimedOut);
    EXPECT_LT(Clock::now() - start, 10s);
  }
}

TEST_F(HttpClientTest, FetchStopsAtTheBodyLimit) {
  server.respond("/big", {.chunks = {std::string(5000, 'b')}});
  auto response = client.fetch({.url = server.url("/big")}, token, 1000);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpError::Kind::TooLarge);
  // The limit is inclusive: a body of exactly 5000 bytes passes a limit of 5000, while the limit
  // of 1000 above fails as TooLarge.
  EXPECT_TRUE(client.fetch({.url = server.url("/big")}, token, 5000));
}

TEST(HttpClientProxy, UpperCaseProxyVariablesAreHonoured) {
  FakeHttpServer proxy;
  std::string proxy_url = proxy.url("");
  struct Case {
    const char* name;
    const char* variable;
    const char* no_proxy;
    bool via_proxy;
  };
  // curl itself reads http_proxy in lower case only, so the HTTP_PROXY row passes only if the
  // client looks that variable up on its own.
  const Case cases[] = {
      {"HTTP_PROXY", "HTTP_PROXY", nullptr, true},
      {"http_proxy", "http_proxy", nullptr, true},
      {"ALL_PROXY", "ALL_PROXY", nullptr, true},
      {"NO_PROXY excludes the host", "HTTP_PROXY", "vorandel.invalid", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env{{c.variable, proxy_url.c_str()}};
    // Set after env was built, yet still undone at the end of the row, because NO_PROXY is among
    // the names ScopedEnv saves and restores.
    if (c.no_proxy) setenv("NO_PROXY", c.no_proxy, 1);
    // One proxy serves all rows, so each row compares against the count it started with.
    std::size_t before = proxy.request_count();
    auto response = HttpClient({.connect_timeout = 5000ms})
                        .fetch({.url = "http://vorandel.invalid/through?q=1"}, CancellationToken());
    if (c.via_proxy) {
      ASSERT_TRUE(response) << response.error().message();
      ASSERT_EQ(proxy.request_count(), before + 1);
      // A plain http request to a proxy carries the full URL as its target, which shows that the
      // client knew it was talking to a proxy and not to the host itself.
      EXPECT_EQ(proxy.requests().back().target, "http://vorandel.invalid/through?q=1");
    } else {
      EXPECT_FALSE(response);  // the name does not resolve without the proxy
      EXPECT_EQ(proxy.request_count(), before);
    }
  }
}

// A request that asks to go direct never meets the proxy that every other request to
// the same server goes through.
TEST(HttpClientProxy, ADirectRequestSkipsTheProxy) {
  FakeHttpServer server;
  server.respond("/direct", {.chunks = {"here"}});
  FakeProxy proxy("127.0.0.2");
  for (const char* variable : {"http_proxy", "HTTP_PROXY", "ALL_PROXY"}) {
    SCOPED_TRACE(variable);
    // proxy.url() returns a temporary that lives until the constructor has finished. That is long
    // enough, since setenv copies the value.
    ScopedEnv env{{variable, proxy.url().c_str()}};
    HttpRequest request{.url = server.url("/direct")};
    request.direct = true;
    auto response = HttpClient().fetch(request, CancellationToken());
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->body, "here");
  }
  EXPECT_EQ(server.request_count(), 3u);
  EXPECT_TRUE(proxy.requests().empty());

  // The counter-check: the same URL without direct does reach the proxy, whose 502 comes back as
  // the status. Without it, the loop above would also pass if the variables had no effect at all.
  ScopedEnv env{{"HTTP_PROXY", proxy.url().c_str()}};
  auto proxied = HttpClient().fetch({.url = server.url("/direct")}, CancellationToken());
  ASSERT_TRUE(proxied) << proxied.error().message();
  EXPECT_EQ(proxied->head.status, 502);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_TRUE(proxy.requests()[0].starts_with("GET " + server.url("/direct") + " HTTP/1.1\r\n"))
      << proxy.requests()[0];
}

// A proxy would look the name up itself, past the pin: it is asked for a tunnel to the
// first vetted address instead, plain http included, and the name stays in the Host
// header of the request sent through it.
TEST(HttpClientProxy, APinnedRequestAsksTheProxyForTheVettedAddress) {
  // The proxy plays both parts: it accepts the tunnel and then answers the request sent through it
  // with this text, so no real host is needed at the pinned addresses.
  FakeProxy proxy("127.0.0.2",
                  "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\ntunnel!");
  ScopedEnv env{{"http_proxy", proxy.url().c_str()}};
  struct Case {
    std::string host;
    std::vector<std::string> addresses;
    std::string connect;
  };
  // The first row gives two addresses and expects only the first in the CONNECT line. An IPv6
  // address has to be put in brackets there, so that its colons stay apart from the one before the
  // port: [2001:db8::7]:8080.
  const Case cases[] = {
      {"pinned.invalid", {"192.0.2.7", "192.0.2.8"}, "CONNECT 192.0.2.7:8080 HTTP/1.1\r\n"},
      {"pinned.invalid.", {"192.0.2.7"}, "CONNECT 192.0.2.7:8080 HTTP/1.1\r\n"},
      {"pinned.invalid", {"2001:db8::7"}, "CONNECT [2001:db8::7]:8080 HTTP/1.1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connect);
    const std::size_t before = proxy.requests().size();
    HttpRequest request{.url = "http://" + c.host + ":8080/page"};
    request.connect_addresses = c.addresses;
    auto response = HttpClient().fetch(request, CancellationToken());
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->body, "tunnel!");
    auto requests = proxy.requests();
    // Each fetch makes two entries at the proxy: the CONNECT, then the GET inside the tunnel. The
    // GET names just the path "/page", as it would when sent straight to the host.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_TRUE(requests[before].starts_with(c.connect)) << requests[before];
    EXPECT_TRUE(requests[before + 1].starts_with("GET /page HTTP/1.1\r\n")) << requests[before + 1];
    EXPECT_NE(requests[before + 1].find("\r\nHost: " + c.host + ":8080\r\n"), std::string::npos)
        << requests[before + 1];
  }
}

// A queued response is used up by one request, after which the standing one from respond takes
// over: 500, then 200. A path with no script gets 404.
TEST_F(HttpClientTest, FakeServerPlaysQueuedResponsesFirst) {
  server.enqueue("/retry", {.status = 500});
  server.respond("/retry", {.chunks = {"ok"}});
  EXPECT_EQ(client.fetch({.url = server.url("/retry")}, token)->head.status, 500);
  EXPECT_EQ(client.fetch({.url = server.url("/retry")}, token)->head.status, 200);
  EXPECT_EQ(client.fetch({.url = server.url("/unscripted")}, token)->head.status, 404);
  EXPECT_TRUE(server.wait_for_requests(3, 1s));
}

}  // namespace
}  // namespace vorandel_platform
