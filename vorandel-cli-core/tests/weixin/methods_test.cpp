// The weixin.* methods through the dispatcher, live ones against a fake iLink
// service on 127.0.0.1.

#include <gtest/gtest.h>

#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/testing/fake_http_server.h"
#include "vorandel_platform/testing/no_proxy.h"

namespace vorandel_cli_core::handler::weixin {
namespace {

using nlohmann::json;
using protocol::Request;
using protocol::Response;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;

// Sends a request under the fixed id "w1", which the checks expect back. Leaving params out
// differs from passing an empty object: the first is reported as missing params, the second as a
// missing key.
Response call(std::string method, std::optional<json> params = std::nullopt) {
  return handle(Request{"w1", std::move(method), std::move(params)});
}

// The error text is only evaluated when the check fails, which is when an error exists to read. On
// failure a null value is returned, so a test carries on and its later comparisons report the
// difference.
json result_of(const Response& response) {
  EXPECT_EQ(response.id, "w1");
  EXPECT_FALSE(response.error) << response.error->message;
  return response.result.value_or(json());
}

// Serves the body as a single chunk with status 200. A plain string also works as body and is sent
// as a quoted JSON string.
ScriptedResponse json_answer(const json& body) {
  return {.status = 200,
          .headers = {{"Content-Type", "application/json"}},
          .chunks = {body.dump()}};
}

TEST(WeixinMethods, ParameterFailures) {
  struct Case {
    const char* method;
    std::optional<json> params;
    int code;
    std::string message;
  };
  // Has a status but no cursor, so it only fails once the state is actually read. That lets the
  // rows below show which check runs first.
  const json bad_state = {{"status", "connected"}};
  // Code -1 marks an unknown method and -2 anything wrong with the params; {} in the second column
  // means no params at all. Rows with two faults fix the order of checks: poll-once wants a
  // response before it reads the state, run-transport-sequence reads the state before the
  // sequence, send-text-live asks for to before text, and send-media-live for item before to. A
  // null response is present but not an object, so its message differs from that for an absent
  // one. Sequence positions count from zero.
  const Case cases[] = {
      {"weixin.Normalize-Config", {}, -1, "unknown weixin method: weixin.Normalize-Config"},
      {"weixin.", json::object(), -1, "unknown weixin method: weixin."},
      {"weixin.poll-once", {}, -2, "missing params"},
      {"weixin.plan-batch", {}, -2, "missing params"},
      {"weixin.send-text-live", {}, -2, "missing params"},
      {"weixin.parse-poll-result", json::object(), -2, "missing params.response"},
      {"weixin.parse-updates-response", json::object(), -2, "missing params.response"},
      {"weixin.parse-updates-response", json{{"response", json::array()}}, -2,
       "params.response must be an object"},
      {"weixin.poll-once", json{{"state", bad_state}}, -2, "missing params.response"},
      {"weixin.poll-once", json::array({{{"response", json::object()}}}), -2,
       "missing params.response"},
      {"weixin.poll-once", json{{"response", {{"ret", 0}}}, {"state", nullptr}}, -2,
       "invalid params.state: invalid type: null, expected struct WeixinRuntimeState"},
      {"weixin.poll-once", json{{"response", {{"ret", 0}}}, {"state", bad_state}}, -2,
       "invalid params.state: missing field `cursor`"},
      {"weixin.poll-once", json{{"response", nullptr}}, -2, "params.response must be an object"},
      {"weixin.build-updates-request",
       json{{"state", {{"status", "idle"}, {"cursor", ""}, {"timeout_ms", 1},
                       {"consecutive_failures", 0}}}},
       -2,
       "invalid params.state: unknown variant `idle`, expected one of `connecting`, "
       "`connected`, `reconnecting`, `degraded`"},
      {"weixin.simulate-runtime", json{{"responses", json::object()}}, -2,
       "missing params.responses"},
      {"weixin.simulate-runtime", json{{"responses", {{{"ret", 0}}, "x"}}}, -2,
       "params.response must be an object"},
      {"weixin.normalize-inbound", json::object(), -2, "missing params.message"},
      {"weixin.run-transport-sequence", json{{"sequence", "x"}}, -2, "missing params.sequence"},
      {"weixin.run-transport-sequence", json{{"sequence", {{{"error", 5}}}}}, -2,
       "sequence[0] must include either response or error"},
      {"weixin.run-transport-sequence", json{{"sequence", {{{"response", 1}}, 2}}}, -2,
       "sequence[1] must be an object"},
      {"weixin.run-transport-sequence", json{{"state", 1}, {"sequence", 2}}, -2,
       "invalid params.state: invalid type: integer `1`, expected struct WeixinRuntimeState"},
      {"weixin.send-text-live", json::object(), -2, "missing params.to"},
      {"weixin.send-text-live", json{{"to", 42}, {"text", "hi"}}, -2, "missing params.to"},
      {"weixin.send-text-live", json{{"to", "u"}, {"text", "  "}}, -2, "missing params.text"},
      {"weixin.send-media-live", json::object(), -2, "missing params.item"},
      {"weixin.send-media-live", json{{"item", json::object()}, {"to", " "}}, -2,
       "missing params.to"},
      {"weixin.get-upload-url-live", json{{"upload", "x"}}, -2, "missing params.upload"},
      {"weixin.plan-batch", json{{"current", 1}}, -2,
       "invalid params.current: invalid type: integer `1`, expected struct WeixinBatchState"},
      {"weixin.plan-batch", json::object(), -2, "missing params.entry"},
      {"weixin.plan-batch", json{{"entry", nullptr}}, -2,
       "invalid params.entry: invalid type: null, expected struct WeixinBatchEntry"},
      {"weixin.plan-batch",
       json{{"entry", {"t", false, "m", false}},
            {"policy", {{"delay_ms", 1}, {"media_only_hold_ms", 2}}}},
       -2, "invalid params.policy: missing field `flush_media_only`"},
  };
  for (const Case& c : cases) {
    Response response = call(c.method, c.params);
    // Stops the test here, because the next lines read through the error.
    ASSERT_TRUE(response.error) << c.method << " " << (c.params ? c.params->dump() : "");
    EXPECT_EQ(response.id, "w1");
    EXPECT_EQ(response.error->code, c.code) << c.method;
    EXPECT_EQ(response.error->message, c.message) << c.method;
  }
}

TEST(WeixinMethods, NormalizeConfigNeedsNoParams) {
  // Called without params, this method answers with the defaults, where others in the table above
  // report missing params.
  json defaults = result_of(call("weixin.normalize-config"));
  EXPECT_EQ(defaults["dm_policy"], "open");
  EXPECT_EQ(defaults["base_url"], "https://ilinkai.weixin.qq.com");
  // A null config counts as none given.
  EXPECT_EQ(result_of(call("weixin.normalize-config", json{{"config", nullptr}})), defaults);
  json trimmed = result_of(call("weixin.normalize-config", json{{"config", {{"token", " t "}}}}));
  EXPECT_EQ(trimmed["token"], "t");
}

TEST(WeixinMethods, PureMethodsReply) {
  // The response names no base_url, so the caller's value is used, and it comes back with its
  // spaces and trailing slash untouched. With neither given, the next call gets the public
  // default.
  json login = result_of(call("weixin.parse-poll-result",
                              json{{"response", {{"status", "confirmed"},
                                                 {"ilink_bot_id", "b"},
                                                 {"bot_token", "t"}}},
                                   {"base_url", " https://x.test/ "}}));
  EXPECT_EQ(login, json({{"status", "confirmed"},
                         {"account_id", "b"},
                         {"token", "t"},
                         {"base_url", " https://x.test/ "},
                         {"user_id", nullptr},
                         {"redirect_host", nullptr},
                         {"message", nullptr}}));
  EXPECT_EQ(result_of(call("weixin.parse-poll-result",
                           json{{"response", {{"status", "confirmed"},
                                              {"ilink_bot_id", "b"},
                                              {"bot_token", "t"}}}}))["base_url"],
            "https://ilinkai.weixin.qq.com");

  // The state is given by position: status, cursor, timeout_ms, consecutive_failures. The cursor
  // c1 ends up as get_updates_buf and 20000 as the request's timeout, while the failure count has
  // no place in the request.
  json request = result_of(call("weixin.build-updates-request",
                                json{{"config", {{"token", "tok"}}},
                                     {"state", {"connected", "c1", 20000, 2}}}));
  EXPECT_EQ(request, json({{"endpoint", "ilink/bot/getupdates"},
                           {"timeout_ms", 20000},
                           {"token", "tok"},
                           {"payload", {{"get_updates_buf", "c1"}}}}));

  // The bot's own message is not dropped from the list but returned with its skip_reason. An
  // answer without ret still counts as ok.
  json updates = result_of(call("weixin.parse-updates-response",
                                json{{"config", {{"accountId", "bot"}}},
                                     {"response",
                                      {{"msgs", json::array({{{"from_user_id", "bot"}}})}}}}));
  EXPECT_EQ(updates["status"], "ok");
  EXPECT_EQ(updates["timeout_ms"], nullptr);
  EXPECT_EQ(updates["error_code"], nullptr);
  EXPECT_EQ(updates["messages"][0]["skip_reason"], "self_message");

  // Without a state the poll starts from the initial one: empty cursor, timeout 35000 and no
  // failures.
  json polled = result_of(call("weixin.poll-once", json{{"response", {{"ret", 0}}}}));
  EXPECT_EQ(polled["state"], json({{"status", "connected"},
                                   {"cursor", ""},
                                   {"timeout_ms", 35000},
                                   {"consecutive_failures", 0}}));
  EXPECT_EQ(polled["events"].size(), 2u);
  // A status event carries the state after the change, and message is null because no chat message
  // belongs to it.
  EXPECT_EQ(polled["events"][0], json({{"kind", "status_changed"},
                                       {"status", "connected"},
                                       {"action", "connected"},
                                       {"message", nullptr},
                                       {"cursor", ""},
                                       {"timeout_ms", 35000},
                                       {"consecutive_failures", 0}}));

  // An empty list is valid and differs from a missing one: nothing is stepped, so the final state
  // equals the initial one.
  json simulation = result_of(call("weixin.simulate-runtime", json{{"responses", json::array()}}));
  EXPECT_EQ(simulation["steps"], json::array());
  EXPECT_EQ(simulation["final_state"], simulation["initial"]);

  // The key has to be present, but its value may be null; that gives a refused envelope and not a
  // parameter error.
  json envelope = result_of(call("weixin.normalize-inbound", json{{"message", nullptr}}));
  EXPECT_EQ(envelope["skip_reason"], "invalid_message");
  EXPECT_EQ(envelope["raw_message"], nullptr);

  // Neither current nor policy is given, so the entry meets an empty batch under the default
  // policy, and media alone is held for 60000.
  json plan = result_of(call("weixin.plan-batch",
                             json{{"entry", {{"text", ""},
                                             {"has_media", true},
                                             {"message_id", "m"},
                                             {"is_new_conv", false}}}}));
  EXPECT_EQ(plan["action"], "schedule_expire");
  EXPECT_EQ(plan["delay_ms"], 60000);
  EXPECT_EQ(plan["emit_pending_media"], true);

  // One good answer is followed by one failure. Both steps record a request, yet fetch_updates
  // appears once, for the first step. The second step adds just the retry, with the error's text
  // after the colon, and raises the failure count from 0 to 1.
  json run = result_of(call("weixin.run-transport-sequence",
                            json{{"sequence", {{{"response", {{"ret", 0}}}}, {{"error", "E"}}}}}));
  std::vector<std::string> actions;
  for (const json& event : run["events"]) actions.push_back(event["action"]);
  EXPECT_EQ(actions, (std::vector<std::string>{"fetch_updates", "connected", "idle", "retry:E"}));
  EXPECT_EQ(run["requests"].size(), 2u);
  EXPECT_EQ(run["final_state"]["status"], "reconnecting");
  EXPECT_EQ(run["final_state"]["consecutive_failures"], 1);
}

// Gives each test its own server, so recorded requests and scripted answers do not carry over from
// one test to the next.
class WeixinLiveMethods : public ::testing::Test {
 protected:
  // Written with the input spellings, since the methods normalise it themselves. The port belongs
  // to this test's server, so the settings are built on demand.
  json config() const { return {{"baseUrl", server_.url("/")}, {"token", "tok"}}; }

  // The transport takes its proxy from the environment.
  vorandel_platform::testing::NoProxy no_proxy_;
  // Declared after no_proxy_, so it is created later and destroyed earlier; the proxy setting
  // holds for the server's whole life.
  FakeHttpServer server_;
};

TEST_F(WeixinLiveMethods, PollLiveOncePostsTheFetchAndFoldsTheAnswer) {
  server_.respond("/ilink/bot/getupdates",
                  json_answer({{"ret", 0},
                               {"get_updates_buf", "c2"},
                               {"msgs", {{{"from_user_id", "u"}, {"message_id", "m"}}}}}));
  // Starts with four failures and cursor c1, so that both the reset and the move to the next
  // cursor can be seen.
  json result = result_of(call("weixin.poll-live-once",
                               json{{"config", config()},
                                    {"state", {"connecting", "c1", 1000, 4}}}));
  EXPECT_EQ(result["request"], json({{"endpoint", "ilink/bot/getupdates"},
                                     {"timeout_ms", 1000},
                                     {"token", "tok"},
                                     {"payload", {{"get_updates_buf", "c1"}}}}));
  // The good answer clears the failure count and replaces c1 with c2. It names no timeout, so the
  // 1000 from the given state is kept.
  EXPECT_EQ(result["state"], json({{"status", "connected"},
                                   {"cursor", "c2"},
                                   {"timeout_ms", 1000},
                                   {"consecutive_failures", 0}}));
  std::vector<std::string> actions;
  for (const json& event : result["events"]) actions.push_back(event["action"]);
  // With a message in the answer, emit_message takes the place that idle has in a run without
  // messages.
  EXPECT_EQ(actions, (std::vector<std::string>{"fetch_updates", "connected", "emit_message"}));
  EXPECT_EQ(result["events"][2]["message"]["message_id"], "m");
  EXPECT_EQ(server_.requests().at(0).header("Authorization"), "Bearer tok");
}

TEST_F(WeixinLiveMethods, PollLiveOnceTurnsAFailureIntoARetry) {
  std::string gone;
  {
    // Leaving the scope destroys this server, so its address was valid but no longer answers. The
    // url is copied out first because it is needed afterwards.
    FakeHttpServer stopped;
    gone = stopped.url("");
  }
  // A failed poll is still a successful call: the failure shows up in the state and as an event,
  // so a polling caller needs no separate error path.
  json result = result_of(call("weixin.poll-live-once", json{{"config", {{"baseUrl", gone}}}}));
  EXPECT_EQ(result["state"]["status"], "reconnecting");
  EXPECT_EQ(result["state"]["consecutive_failures"], 1);
  // Must hold before the first event is read. No fetch_updates event comes before the retry here.
  ASSERT_EQ(result["events"].size(), 1u);
  EXPECT_EQ(result["events"][0]["kind"], "retry_scheduled");
  const std::string action = result["events"][0]["action"];
  // Only the start is compared, since the rest comes from the transport and may differ between
  // systems.
  EXPECT_TRUE(action.starts_with("retry:iLink POST ilink/bot/getupdates failed: ")) << action;

  // The body is valid JSON but a string, so the request succeeds and reading the answer fails.
  // That too becomes a retry instead of an error reply.
  server_.respond("/ilink/bot/getupdates", json_answer("not an object"));
  json unreadable = result_of(call("weixin.poll-live-once", json{{"config", config()}}));
  EXPECT_EQ(unreadable["events"][0]["action"], "retry:params.response must be an object");
}

TEST_F(WeixinLiveMethods, SendTextPostsOneMessageWithAFreshId) {
  server_.respond("/ilink/bot/sendmessage", json_answer({{"ret", 0}}));
  // Each value is padded to show that the id, the text and the token are trimmed before they reach
  // the payload.
  json params = {
      {"config", config()}, {"to", " u1 "}, {"text", " hello "}, {"context_token", " c "}};
  json first = result_of(call("weixin.send-text-live", params));
  EXPECT_EQ(first["response"], json({{"ret", 0}}));
  // The id returned to the caller is the one sent as client_id, so the two can be matched later.
  EXPECT_EQ(first["request"]["payload"]["msg"]["client_id"], first["message_id"]);
  EXPECT_EQ(first["request"]["payload"]["msg"]["to_user_id"], "u1");
  EXPECT_EQ(first["request"]["payload"]["msg"]["context_token"], "c");
  EXPECT_EQ(first["request"]["payload"]["msg"]["item_list"][0]["text_item"]["text"], "hello");

  // A blank token leaves the key out of the message altogether; it is not sent as an empty string.
  params["context_token"] = "  ";
  json second = result_of(call("weixin.send-text-live", params));
  // The same text to the same user still gets a new id, so repeated sends stay distinct.
  EXPECT_NE(second["message_id"], first["message_id"]);
  EXPECT_FALSE(second["request"]["payload"]["msg"].contains("context_token"));

  // Looks at what went over the wire and not at the echoed request. Index 0 is the first of the
  // two sends, so it is compared with first.
  json sent = json::parse(server_.requests().at(0).body);
  EXPECT_EQ(sent["base_info"], json({{"channel_version", "2.2.0"}}));
  EXPECT_EQ(sent["msg"], first["request"]["payload"]["msg"]);
}

TEST_F(WeixinLiveMethods, SendMediaAndUploadUrl) {
  server_.respond("/ilink/bot/sendmessage", json_answer({{"ret", 0}}));
  server_.respond("/ilink/bot/getuploadurl", json_answer({{"upload_param", "p"}}));
  // The nested content is arbitrary on purpose: the item must be passed on as it is, wrapped in a
  // one-element item_list.
  const json item = {{"type", 2}, {"image_item", {{"media", {{"x", 1}}}}}};
  json media = result_of(
      call("weixin.send-media-live", json{{"config", config()}, {"to", "u1"}, {"item", item}}));
  EXPECT_EQ(media["request"]["payload"]["msg"]["item_list"], json::array({item}));
  EXPECT_EQ(media["request"]["payload"]["msg"]["client_id"], media["message_id"]);

  // The upload record is different from a media item: its fields are read one by one, so filekey
  // arrives trimmed. The service's answer is returned whole.
  json upload = result_of(call("weixin.get-upload-url-live",
                               json{{"config", config()}, {"upload", {{"filekey", " k "}}}}));
  EXPECT_EQ(upload["response"], json({{"upload_param", "p"}}));
  EXPECT_EQ(upload["request"]["endpoint"], "ilink/bot/getuploadurl");
  EXPECT_EQ(upload["request"]["payload"]["filekey"], "k");
}

TEST_F(WeixinLiveMethods, TransportFailuresOfSendsAreParameterErrors) {
  // Unlike a poll, a send has no retry event to report through, so the failure becomes an error
  // reply with code -2. Its message joins the endpoint, the status and the body, which keeps the
  // service's own words visible.
  server_.respond("/ilink/bot/sendmessage", {.status = 503, .headers = {}, .chunks = {"busy"}});
  Response text =
      call("weixin.send-text-live", json{{"config", config()}, {"to", "u"}, {"text", "t"}});
  ASSERT_TRUE(text.error);
  EXPECT_EQ(text.error->code, -2);
  EXPECT_EQ(text.error->message,
            "iLink POST ilink/bot/sendmessage HTTP 503 Service Unavailable: busy");

  json bad_token = config();
  // The line feed sits between two letters, so trimming the token does not remove it, and it would
  // end up inside the Authorization header.
  bad_token["token"] = "a\nb";
  Response refused = call("weixin.get-upload-url-live",
                          json{{"config", bad_token}, {"upload", json::object()}});
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->message, "invalid Authorization header: contains a control character");
  // The one request counted is the send answered with 503. The call with the bad token was refused
  // before anything was sent.
  EXPECT_EQ(server_.request_count(), 1u);
}

}  // namespace
}  // namespace vorandel_cli_core::handler::weixin
