// The weixin.* methods through the real `vorandel stdio`, against a fake iLink
// service on 127.0.0.1.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include <nlohmann/json.hpp>

#include "agent/stdio_driver.h"
#include "vorandel_binary.h"
#include "vorandel_platform/testing/fake_http_server.h"
#include "vorandel_platform/testing/fake_proxy.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_cli_core::testing::kVorandelBinary;
using vorandel_cli_core::testing::StdioDriver;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::FakeProxy;
using vorandel_platform::testing::RecordedRequest;
using vorandel_platform::testing::ScriptedResponse;

// Gives each test its own server process, fake service and temporary directory. Requests go in as
// lines on the process's input and replies come back as lines, while the fake service records what
// the process sends over HTTP.
class WeixinEndToEnd : public ::testing::Test {
 protected:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // The home directory must exist before the process starts, as HOME points to it. A fatal failure
  // here keeps the test body from running.
  void SetUp() override {
    fs::create_directories(temp_.path() / "home");
    start_server();
    ASSERT_TRUE(driver_->started());
  }

  // (Re)starts the server with `extra` added to its environment.
  void start_server(const Environment& extra = {}) {
    // Lets go of the old driver first. Assigning over it would construct the new one while the old
    // still existed, and both use the same lock file and stderr.log.
    driver_.reset();
    // HOME, the lock file and the log all lie in the temporary directory, which keeps runs apart
    // from each other and from the user's own files. Trace level makes the log as talkative as
    // possible for the token search.
    Environment env = {{"HOME", (temp_.path() / "home").string()},
                       {"PATH", "/usr/bin:/bin"},
                       {"VORANDEL_LOCK_FILE", (temp_.path() / "stdio.lock").string()},
                       {"VORANDEL_LOG", "trace"}};
    env.insert(env.end(), extra.begin(), extra.end());
    driver_ = std::make_unique<StdioDriver>(std::vector<std::string>{kVorandelBinary, "stdio"}, env,
                                            temp_.path() / "stderr.log");
  }

  // Takes whatever line comes next as the reply, so it fits only when no other request is
  // outstanding. EXPECT is used because ASSERT cannot return from a function with a result;
  // without a reply the caller gets an empty string.
  std::string exchange(const std::string& line) {
    EXPECT_TRUE(driver_->send(line));
    return driver_->next_line().value_or("");
  }

  json config() const { return {{"baseUrl", server_.url("")}, {"token", "secret-token"}}; }

  // Members are destroyed in reverse order, so the driver goes first while the service and the
  // directory still exist.
  vorandel_platform::testing::TempDir temp_{"vorandel-weixin-e2e"};
  FakeHttpServer server_;
  std::unique_ptr<StdioDriver> driver_;
};

TEST_F(WeixinEndToEnd, PureMethodsAnswerWithKeysInOrder) {
  // Replies are compared as text, not as parsed JSON, because parsing would lose the key order
  // being checked. The request has no params at all and still yields the full set of defaults.
  EXPECT_EQ(exchange(R"({"id":"1","method":"weixin.normalize-config"})"),
            R"({"id":"1","result":{"account_id":"","allow_from":[],)"
            R"("base_url":"https://ilinkai.weixin.qq.com",)"
            R"("cdn_base_url":"https://novac2c.cdn.weixin.qq.com/c2c","default_agent_id":"",)"
            R"("dm_policy":"open","enabled":false,"group_allow_from":[],)"
            R"("group_policy":"disabled","split_multiline_messages":false,"token":""}})");
  // Method names are case-sensitive: a known method in other capitals is unknown. The error still
  // carries the id of the request.
  EXPECT_EQ(exchange(R"({"id":"2","method":"weixin.Poll-Once","params":{}})"),
            R"({"id":"2","error":{"code":-1,)"
            R"("message":"unknown weixin method: weixin.Poll-Once"}})");
  // 1.0 is a float, not the integer 1: the response is a success.
  EXPECT_EQ(exchange(R"({"id":"3","method":"weixin.poll-once","params":{"response":{"ret":1.0},)"
                     R"("state":["connected","c",10,0]}})"),
            R"({"id":"3","result":{"events":[{"action":"idle","consecutive_failures":0,)"
            R"("cursor":"c","kind":"status_changed","message":null,"status":"connected",)"
            R"("timeout_ms":10}],"state":{"consecutive_failures":0,"cursor":"c",)"
            R"("status":"connected","timeout_ms":10}}})");
  // The message has no id, so a fixed placeholder is filled in. raw_message must return msg_type
  // as 1.0, not 1, and a to_user_id alone does not make the chat a group.
  EXPECT_EQ(exchange(R"({"id":"4","method":"weixin.normalize-inbound","params":{"message":)"
                     R"({"from_user_id":"u","msg_type":1.0,"to_user_id":"g"},)"
                     R"("config":{"accountId":"b"}}})"),
            R"({"id":"4","result":{"allow":true,"channel_ref":"weixin:u","chat_type":"dm",)"
            R"("context_token":null,"conversation_key":"u","effective_chat_id":"u",)"
            R"("has_media_items":false,"message_id":"generated-message-id",)"
            R"("raw_message":{"from_user_id":"u","msg_type":1.0,"to_user_id":"g"},)"
            R"("sender_id":"u","skip_reason":null,"text":""}})");
}

TEST_F(WeixinEndToEnd, ASendGoesOutWhileALongPollIsOpen) {
  // The poll is held until the send has been answered, as a service with nothing
  // new would; releasing it when the send merely arrived lets the two replies race.
  std::promise<void> send_answered;
  // A shared_future can be copied into the handler's capture; a plain future can only be moved.
  std::shared_future<void> send_done = send_answered.get_future().share();
  server_.handle("/ilink/bot/getupdates", [send_done](const RecordedRequest&) {
    // The wait is bounded, so a process that handles one request at a time fails the test on the
    // order of replies instead of hanging it.
    send_done.wait_for(std::chrono::seconds(60));
    return ScriptedResponse{.status = 200,
                            .headers = {{"Content-Type", "application/json"}},
                            .chunks = {R"({"ret":0,"msgs":[],"get_updates_buf":"c1"})"}};
  });
  server_.respond("/ilink/bot/sendmessage",
                  {.status = 200, .headers = {{"Content-Type", "application/json"}},
                   .chunks = {R"({"ret":0})"}});

  json poll = {
      {"id", "poll"}, {"method", "weixin.poll-live-once"}, {"params", {{"config", config()}}}};
  ASSERT_TRUE(driver_->send(poll.dump()));
  // The poll must have reached the service before the send is written. Otherwise the send could be
  // answered before any poll was open and the test would show nothing.
  ASSERT_TRUE(server_.wait_for_requests(1, std::chrono::seconds(60)));
  json send = {{"id", "send"},
               {"method", "weixin.send-text-live"},
               {"params", {{"config", config()}, {"to", "u1"}, {"text", "hi"}}}};
  ASSERT_TRUE(driver_->send(send.dump()));

  // The fallback text null is valid JSON, so a missing reply fails the id check below instead of
  // throwing from the parser.
  json first = json::parse(driver_->next_line().value_or("null"));
  // Releases the poll only now that the first reply has been read; its own reply cannot come
  // before this.
  send_answered.set_value();
  json second = json::parse(driver_->next_line().value_or("null"));
  EXPECT_EQ(first["id"], "send");
  EXPECT_EQ(first["result"]["response"], json({{"ret", 0}}));
  // The id reported to the caller must be the one that was sent to the service, so the two are
  // compared with each other.
  EXPECT_EQ(first["result"]["request"]["payload"]["msg"]["client_id"],
            first["result"]["message_id"]);
  EXPECT_EQ(second["id"], "poll");
  EXPECT_EQ(second["result"]["state"]["cursor"], "c1");
  EXPECT_EQ(second["result"]["events"][1]["action"], "connected");

  for (const RecordedRequest& request : server_.requests()) {
    EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
  }
  // Closing the input ends the process, and waiting for its exit means the log is complete before
  // it is searched.
  driver_->close_input();
  ASSERT_TRUE(driver_->wait_exit(std::chrono::seconds(60)));
  std::ifstream log(temp_.path() / "stderr.log");
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(logged.find("secret-token"), std::string::npos);
}

// With every proxy variable naming a proxy elsewhere, the bot token still goes only to
// the iLink service on this machine: over plain http a proxy would get it in clear text.
TEST_F(WeixinEndToEnd, ATokenOverPlainHttpNeverGoesThroughAProxy) {
  // The proxy listens on a different loopback address from the service, and must exist before the
  // restart because its URL goes into the environment.
  FakeProxy proxy("127.0.0.2");
  start_server(
      {{"http_proxy", proxy.url()}, {"HTTP_PROXY", proxy.url()}, {"ALL_PROXY", proxy.url()},
       {"all_proxy", proxy.url()}});
  // SetUp checked the first process only, so the restarted one needs its own check.
  ASSERT_TRUE(driver_->started());
  // One body serves all three endpoints: the send and upload replies are checked by its ret, the
  // poll by its cursor.
  const ScriptedResponse answer{.status = 200,
                                .headers = {{"Content-Type", "application/json"}},
                                .chunks = {R"({"get_updates_buf":"c1","msgs":[],"ret":0})"}};
  for (const char* path :
       {"/ilink/bot/sendmessage", "/ilink/bot/getuploadurl", "/ilink/bot/getupdates"}) {
    server_.respond(path, answer);
  }

  // Covers each of the three live methods, as every one of them sends the token.
  const std::vector<json> calls = {
      {{"id", "send"},
       {"method", "weixin.send-text-live"},
       {"params", {{"config", config()}, {"to", "u1"}, {"text", "hi"}}}},
      {{"id", "upload"},
       {"method", "weixin.get-upload-url-live"},
       {"params", {{"config", config()}, {"upload", {{"filekey", "f1"}}}}}},
      {{"id", "poll"}, {"method", "weixin.poll-live-once"}, {"params", {{"config", config()}}}},
  };
  std::vector<json> replies;
  for (const json& call : calls) {
    // Calls run one at a time, so each reply can be matched to its call by id.
    replies.push_back(json::parse(exchange(call.dump())));
    EXPECT_EQ(replies.back()["id"], call["id"]);
    EXPECT_TRUE(replies.back().contains("result")) << replies.back().dump();
  }
  EXPECT_EQ(replies[0]["result"]["response"]["ret"], 0);
  EXPECT_EQ(replies[1]["result"]["response"]["ret"], 0);
  EXPECT_EQ(replies[2]["result"]["state"]["cursor"], "c1");

  // Three requests at the service show that the calls really went out, which gives the empty proxy
  // record below its meaning.
  ASSERT_EQ(server_.request_count(), 3u);
  for (const RecordedRequest& request : server_.requests()) {
    EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
  }
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{});
}

}  // namespace
