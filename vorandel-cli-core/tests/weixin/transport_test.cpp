/*
 * Drives the iLink transport against a local fake HTTP server, then checks the time-out,
 * token-guard and request-building functions directly. A fixture test scripts an answer with
 * respond, calls post, and compares the returned JSON or error text with what the server recorded.
 * The script has to be in place before the post, and the recorded requests are read after it. The
 * later tests use no server: they feed tables of inputs or build requests and compare the results.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "handler/weixin/send.h"
#include "handler/weixin/transport.h"
#include "vorandel_platform/testing/fake_http_server.h"
#include "vorandel_platform/testing/fake_proxy.h"
#include "vorandel_platform/testing/no_proxy.h"

namespace vorandel_cli_core::handler::weixin::transport {
namespace {

using nlohmann::json;
using types::WeixinTransportRequest;
using vorandel_platform::CancellationToken;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;

// An empty token stands for a request without credentials. The payload is an object, so the
// transport adds base_info to it; tests that need an untouched body replace the payload.
WeixinTransportRequest fetch_request(std::string token = "") {
  return {.endpoint = "ilink/bot/getupdates",
          .timeout_ms = 35000,
          .token = std::move(token),
          .payload = json{{"get_updates_buf", "c"}}};
}

// The body is sent as one chunk and is labelled JSON whatever it holds, which lets a test script a
// 200 answer whose body does not parse.
ScriptedResponse json_answer(std::string body) {
  return {.status = 200, .headers = {{"Content-Type", "application/json"}}, .chunks = {body}};
}

// Each test gets its own fixture, so request counts start from zero. no_proxy_ is declared before
// server_ and so outlives it.
class WeixinHttpTransport : public ::testing::Test {
 protected:
  // An empty base_url selects the fixture's own server. A new transport is built for every call,
  // so two posts in one test share nothing held in a transport object.
  PostResult post(const WeixinTransportRequest& request, std::string base_url = "") {
    HttpWeixinTransport transport(base_url.empty() ? server_.url("") : base_url);
    return transport.post(request, CancellationToken());
  }

  // The transport takes its proxy from the environment.
  vorandel_platform::testing::NoProxy no_proxy_;
  FakeHttpServer server_;
};

TEST_F(WeixinHttpTransport, PostsJsonWithTheILinkHeaders) {
  server_.respond("/ilink/bot/getupdates", json_answer(R"({"ret":0,"msgs":[]})"));
  // The base ends in extra slashes on purpose: the target checked below has a single leading
  // slash, so base and endpoint must be joined without doubling them.
  auto answer = post(fetch_request("tok"), server_.url("//"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"ret", 0}, {"msgs", json::array()}}));

  // Asserted rather than expected, because at(0) on the next line throws when nothing was
  // recorded.
  ASSERT_EQ(server_.request_count(), 1u);
  auto sent = server_.requests().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/ilink/bot/getupdates");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("AuthorizationType"), "ilink_bot_token");
  EXPECT_EQ(sent.header("iLink-App-Id"), "bot");
  EXPECT_EQ(sent.header("iLink-App-ClientVersion"), "131584");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  // The header must be present before the next two lines look through it with "->".
  ASSERT_TRUE(sent.header("X-WECHAT-UIN"));
  // The value changes with each request, so its form is checked instead: 32 characters, all
  // lowercase hex digits.
  EXPECT_EQ(sent.header("X-WECHAT-UIN")->size(), 32u);
  EXPECT_EQ(sent.header("X-WECHAT-UIN")->find_first_not_of("0123456789abcdef"), std::string::npos);
  // The body can be compared as text because nlohmann::json keeps object keys sorted: "base_info"
  // comes before "get_updates_buf" in whatever order they were added.
  EXPECT_EQ(sent.body, R"({"base_info":{"channel_version":"2.2.0"},"get_updates_buf":"c"})");
}

TEST_F(WeixinHttpTransport, NoTokenNoAuthorizationAndAFreshUinEachTime) {
  server_.respond("/ilink/bot/getupdates", json_answer("[]"));
  WeixinTransportRequest request = fetch_request();
  request.payload = json::array({1});
  // One scripted answer serves both rounds; the second request exists to be compared with the
  // first.
  for (int i = 0; i < 2; ++i) {
    auto answer = post(request);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json::array());
  }
  auto sent = server_.requests();
  ASSERT_EQ(sent.size(), 2u);
  // An empty token leaves the header out altogether instead of sending "Bearer " with nothing
  // after it.
  EXPECT_FALSE(sent[0].header("Authorization"));
  EXPECT_NE(sent[0].header("X-WECHAT-UIN"), sent[1].header("X-WECHAT-UIN"));
  EXPECT_EQ(sent[0].body, "[1]");  // only objects get base_info
}

TEST_F(WeixinHttpTransport, ReplacesBaseInfoTheHostSent) {
  server_.respond("/ilink/bot/sendmessage", json_answer("{}"));
  // The caller's base_info is a string here, so the expected body shows it replaced whole, not
  // merged, while "msg" is kept.
  WeixinTransportRequest request{"ilink/bot/sendmessage", 15000, "",
                                 json{{"base_info", "mine"}, {"msg", 1}}};
  ASSERT_TRUE(post(request));
  EXPECT_EQ(server_.requests().at(0).body,
            R"({"base_info":{"channel_version":"2.2.0"},"msg":1})");
}

TEST_F(WeixinHttpTransport, FailuresAreWordedWithTheEndpoint) {
  // Longer than what an error quotes: of these 300 characters the expected message below keeps the
  // first 200.
  const std::string long_body(300, 'x');
  server_.respond("/ilink/bot/sendmessage", {.status = 500, .headers = {}, .chunks = {long_body}});
  server_.respond("/ilink/bot/getupdates", json_answer("ok"));
  server_.respond("/ilink/bot/getuploadurl",
                  {.status = 502,
                   .headers = {{"Content-Type", "text/plain; charset=iso-8859-1"}},
                   .chunks = {"caf\xe9"}});

  auto status = post({"ilink/bot/sendmessage", 15000, "", json::object()});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "iLink POST ilink/bot/sendmessage HTTP 500 Internal Server Error: " +
                                std::string(200, 'x'));

  // Status 200 with the body "ok" gets past the status check and fails in the JSON parser. The
  // parser's own wording follows the prefix, so just the prefix is compared.
  auto invalid = post(fetch_request());
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().starts_with("iLink POST ilink/bot/getupdates invalid json: "))
      << invalid.error();

  // Byte 0xE9 is "é" in ISO-8859-1, the charset the answer declares. The message holds that letter
  // as UTF-8, so the body is converted by its charset before it is quoted.
  auto decoded = post({"ilink/bot/getuploadurl", 15000, "", json::object()});
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "iLink POST ilink/bot/getuploadurl HTTP 502 Bad Gateway: caf\u00e9");
}

TEST_F(WeixinHttpTransport, AnUnreachableServiceFailsToPost) {
  std::string base;
  {
    // The inner block ends this server's life while base keeps its URL, so the post goes to a port
    // where nothing listens any more.
    FakeHttpServer gone;
    base = gone.url("");
  }
  auto answer = post(fetch_request(), base);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("iLink POST ilink/bot/getupdates failed: "))
      << answer.error();
}

TEST_F(WeixinHttpTransport, ATokenWithAControlCharacterIsNeverSent) {
  server_.respond("/ilink/bot/getupdates", json_answer("{}"));
  // The explicit length 3 keeps the NUL inside the string, where a plain literal would stop at
  // "a". "\x01" and "b" are separate literals because a hex escape takes in every hex digit that
  // follows, and "b" is one.
  const std::string tokens[] = {"a\nb", "a\rb", std::string("a\0b", 3), "a\x01" "b", "a\x7f"};
  for (const std::string& token : tokens) {
    auto answer = post(fetch_request(token));
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("invalid Authorization header: ")) << answer.error();
    // The error must not quote the token, since error texts get shown and logged.
    EXPECT_EQ(answer.error().find(token), std::string::npos);
  }
  // All five were refused before a connection was made, although an answer was scripted.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(WeixinHttpTransport, TheTokenTravelsOnlyOverHttpsOrToThisMachine) {
  // Names under .invalid never resolve, so an attempt to connect would give a different error
  // text. The exact match shows that the refusal comes first.
  auto refused = post(fetch_request("tok"), "http://ilink.example.invalid");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "iLink POST ilink/bot/getupdates failed: the bot token is sent only over https "
            "(plain http only to a loopback address)");

  server_.respond("/ilink/bot/getupdates", json_answer("{}"));
  auto local = post(fetch_request("tok"), "http://localhost:" + std::to_string(server_.port()));
  ASSERT_TRUE(local) << local.error();
}

// Over plain http the token must stay on this machine, so a configured proxy is passed
// by; a request without a token keeps to the proxy settings.
TEST_F(WeixinHttpTransport, ATokenOverPlainHttpPassesTheProxyBy) {
  vorandel_platform::testing::FakeProxy proxy("127.0.0.2");
  ::setenv("HTTP_PROXY", proxy.url().c_str(), 1);  // no_proxy_ clears it again
  server_.respond("/ilink/bot/getupdates", json_answer("{}"));
  for (const std::string& base :
       {server_.url(""), "http://localhost:" + std::to_string(server_.port())}) {
    auto answer = post(fetch_request("tok"), base);
    ASSERT_TRUE(answer) << base << ": " << answer.error();
  }
  // Both tokened posts, by address and by name, reached the server directly and none touched the
  // proxy.
  EXPECT_EQ(server_.request_count(), 2u);
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{});

  // The counterpart without a token goes through the proxy. Its 502 becomes the failure, and the
  // server's count stays at 2.
  auto proxied = post(fetch_request());
  ASSERT_FALSE(proxied);  // the proxy answers 502
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(server_.request_count(), 2u);
}

TEST_F(WeixinHttpTransport, ALongPollHeldForItsWholeTimeOutStillSucceeds) {
  ScriptedResponse held = json_answer(R"({"ret":0})");
  // The head arrives after 300 ms, exactly the request's own time-out. The post succeeds because
  // the HTTP limit for this endpoint is 5000 ms longer, here 5300 ms.
  held.head_delay = std::chrono::milliseconds(300);
  server_.respond("/ilink/bot/getupdates", held);
  WeixinTransportRequest request = fetch_request();
  request.timeout_ms = 300;
  auto answer = post(request);
  ASSERT_TRUE(answer) << answer.error();
}

// A zero time-out is replaced by 35000 ms, and getupdates then gets 5000 ms on top: 0 gives 40000
// there but 35000 for sendmessage. The largest uint64_t value is held at the int64_t maximum
// instead of wrapping to a negative duration.
TEST(WeixinHttpTimeout, ZeroNeverMeansUnlimitedAndLongPollsGetAMargin) {
  struct Case {
    const char* endpoint;
    uint64_t timeout_ms;
    int64_t expected_ms;
  };
  const int64_t max = std::numeric_limits<int64_t>::max();
  const Case cases[] = {
      {"ilink/bot/getupdates", 35000, 40000},
      {"ilink/bot/getupdates", 0, 40000},
      {"ilink/bot/getupdates", 1, 5001},
      {"ilink/bot/getupdates", std::numeric_limits<uint64_t>::max(), max},
      {"ilink/bot/sendmessage", 15000, 15000},
      {"ilink/bot/sendmessage", 0, 35000},
  };
  for (const Case& c : cases) {
    WeixinTransportRequest request{c.endpoint, c.timeout_ms, "", json::object()};
    EXPECT_EQ(http_timeout(request).count(), c.expected_ms) << c.endpoint << " " << c.timeout_ms;
  }
}

TEST(WeixinTokenGuard, HttpsAnywhereHttpOnlyToLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"https://ilinkai.weixin.qq.com/ilink/bot/getupdates", true},
      {"HTTPS://example.test/x", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.1.2.3/x", true},
      {"http://localhost/x", true},
      {"http://LocalHost:9/x", true},
      {"http://[::1]:80/x", true},
      {"http://example.test/x", false},
      {"http://128.0.0.1/x", false},
      {"http://127.0.0.1.example.test/x", false},
      {"http://127.0.0.1@example.test/x", false},
      {"http://user@127.0.0.1/x", false},
      {"http://127.0.0.1\\@example.test/x", false},
      {"http://0177.0.0.1/x", false},
      {"http://127.1/x", false},
      {"http://[::2]/x", false},
      {"http://localhost:x/x", false},
      {"ftp://127.0.0.1/x", false},
      {"127.0.0.1/x", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(may_carry_token(url), allowed) << url;
}

TEST(WeixinSendRequests, TextMediaAndUploadBodies) {
  types::WeixinConfig config;
  config.token = "tok";
  auto text = send::build_text_message_request(config, "u1", "hello", std::nullopt, "weixin-1");
  // Comparing the whole request as JSON also shows what is absent: with no context token, msg has
  // no "context_token" member.
  EXPECT_EQ(json(text), json({{"endpoint", "ilink/bot/sendmessage"},
                              {"timeout_ms", 15000},
                              {"token", "tok"},
                              {"payload",
                               {{"msg",
                                 {{"from_user_id", ""},
                                  {"to_user_id", "u1"},
                                  {"client_id", "weixin-1"},
                                  {"message_type", 2},
                                  {"message_state", 2},
                                  {"item_list",
                                   json::array(
                                       {{{"type", 1}, {"text_item", {{"text", "hello"}}}}})}}}}}}));

  const json item = {{"type", 2}, {"image_item", {{"x", 1}}}};
  // The item is passed on unchanged as the single element of item_list, and the context token now
  // appears.
  auto media = send::build_media_message_request(config, "u1", item, "ctx", "weixin-2");
  EXPECT_EQ(media.payload["msg"]["item_list"], json::array({item}));
  EXPECT_EQ(media.payload["msg"]["context_token"], "ctx");

  // Each value shows one repair: 1.0 is not an integer, so media_type falls back to 3; -5 becomes
  // 0; " k " is trimmed; "extra" is dropped; missing texts become empty.
  auto upload = send::build_upload_url_request(
      config, {{"media_type", 1.0}, {"rawsize", -5}, {"filekey", " k "}, {"extra", 1}});
  EXPECT_EQ(json(upload), json({{"endpoint", "ilink/bot/getuploadurl"},
                                {"timeout_ms", 15000},
                                {"token", "tok"},
                                {"payload",
                                 {{"filekey", "k"},
                                  {"media_type", 3},
                                  {"to_user_id", ""},
                                  {"rawsize", 0},
                                  {"rawfilemd5", ""},
                                  {"filesize", 0},
                                  {"no_need_thumb", true},
                                  {"aeskey", ""}}}}));
  // Integers of the right type are kept, even a negative media_type, and an explicit false
  // overrides the default true of no_need_thumb.
  auto kept = send::build_upload_url_request(
      config, {{"media_type", -2}, {"filesize", 10}, {"no_need_thumb", false}});
  EXPECT_EQ(kept.payload["media_type"], -2);
  EXPECT_EQ(kept.payload["filesize"], 10);
  EXPECT_EQ(kept.payload["no_need_thumb"], false);

  std::string first = send::new_message_id();
  EXPECT_TRUE(first.starts_with("weixin-"));
  // 7 characters of prefix and 36 more, the length of a UUID written with hyphens.
  EXPECT_EQ(first.size(), 7u + 36u);
  EXPECT_NE(first, send::new_message_id());
}

}  // namespace
}  // namespace vorandel_cli_core::handler::weixin::transport
