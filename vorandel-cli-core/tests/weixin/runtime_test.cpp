/*
 * Runs the weixin polling logic on hand-written JSON, so no test here opens a connection.
 * parse_updates_response classifies one answer, poll_once folds that answer into a state plus a
 * list of events, and simulate_runtime and run_sequence repeat the fold over a script. State
 * travels by value: each step's result has to be handed to the next one, which is how cursor,
 * timeout and failure count carry over. The login poll parser at the end stands apart from that
 * chain. Failures are checked by their exact message, since these texts reach callers and event
 * actions.
 */
#include <gtest/gtest.h>

#include <limits>

#include "handler/weixin/runtime.h"

namespace vorandel_cli_core::handler::weixin::runtime {
namespace {

using nlohmann::json;
using types::RuntimeEventKind;
using types::RuntimeStatus;
using types::UpdatesStatus;
using types::WeixinConfig;
using types::WeixinRuntimeEvent;
using types::WeixinRuntimeState;

// Keeps only the action strings, in order, so one comparison pins the number, order and names of
// the events. Kind, message and state fields are not covered by it and need their own
// expectations.
std::vector<std::string> actions(const std::vector<WeixinRuntimeEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) out.push_back(event.action);
  return out;
}

// Field order is status, cursor, timeout_ms, consecutive_failures. The cursor is non-empty so that
// a test can tell a kept cursor from a cleared one.
WeixinRuntimeState connected() {
  return {RuntimeStatus::Connected, "c0", 35000, 0};
}

// Expiry is recognised from -14 in either field, while the reported code prefers errcode over ret.
// With ret -14 and errcode 5 the status is therefore SessionExpired but the code is 5.
TEST(WeixinUpdates, StatusAndErrorCodeFromRetAndErrcode) {
  struct Case {
    json response;
    UpdatesStatus status;
    std::optional<int64_t> error_code;
  };
  // The last three rows hold values that are not usable integers: a float, a string and 2^64-1,
  // which is beyond int64_t and would turn into -1 if cast. They count as absent, so the answer is
  // a success without a code.
  const Case cases[] = {
      {{{"ret", 0}, {"msgs", json::array()}}, UpdatesStatus::Ok, std::nullopt},
      {json::object(), UpdatesStatus::Ok, std::nullopt},
      {{{"ret", 0}, {"errcode", -14}}, UpdatesStatus::SessionExpired, -14},
      {{{"ret", -14}}, UpdatesStatus::SessionExpired, -14},
      {{{"ret", -14}, {"errcode", 5}}, UpdatesStatus::SessionExpired, 5},
      {{{"ret", 1}}, UpdatesStatus::RetryableError, 1},
      {{{"ret", 1}, {"errcode", 7}}, UpdatesStatus::RetryableError, 7},
      {{{"errcode", 9}}, UpdatesStatus::RetryableError, 9},
      {{{"ret", 1.5}}, UpdatesStatus::Ok, std::nullopt},
      {{{"ret", "1"}}, UpdatesStatus::Ok, std::nullopt},
      {{{"ret", 18446744073709551615ULL}}, UpdatesStatus::Ok, std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = parse_updates_response(c.response, WeixinConfig{});
    // ASSERT rather than EXPECT, because the lines below dereference the result. The dumped
    // response tells which row failed.
    ASSERT_TRUE(result) << c.response.dump();
    EXPECT_EQ(result->status, c.status) << c.response.dump();
    EXPECT_EQ(result->error_code, c.error_code) << c.response.dump();
  }
  // An empty array is refused although an empty object, in the table above, is a success: the
  // check is on the JSON type, not on emptiness.
  auto refused = parse_updates_response(json::array(), WeixinConfig{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "params.response must be an object");
}

// Rejected messages stay in the list with a skip_reason, so positions match the incoming array.
TEST(WeixinUpdates, ListsEveryMessageAllowedOrNotButOnlyWhenOk) {
  WeixinConfig config;
  config.account_id = "bot";
  // In order: a message from the configured account itself, one from somebody else, and an element
  // that is not an object.
  const json msgs = json::array({{{"from_user_id", "bot"}}, {{"from_user_id", "u"}}, "junk"});
  auto ok = parse_updates_response({{"ret", 0}, {"msgs", msgs}}, config);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->messages.size(), 3u);
  EXPECT_EQ(ok->messages[0].skip_reason, "self_message");
  EXPECT_TRUE(ok->messages[1].allow);
  EXPECT_EQ(ok->messages[2].skip_reason, "invalid_message");

  // The same messages with ret 1 yield an empty list: a failed answer has its messages left out,
  // whatever it carries.
  auto failed = parse_updates_response({{"ret", 1}, {"msgs", msgs}}, config);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->messages.empty());
}

// The connected event marks a change of status. The second call starts from the state the first
// returned, which is already Connected, so only idle is left.
TEST(WeixinPollOnce, FirstSuccessConnectsThenIdles) {
  auto first = poll_once(WeixinRuntimeState{}, {{"ret", 0}, {"msgs", json::array()}}, {});
  ASSERT_TRUE(first);
  // The extra parentheses around the braced value are needed: the preprocessor would otherwise
  // split the macro arguments at the commas inside the braces.
  EXPECT_EQ(first->state, (WeixinRuntimeState{RuntimeStatus::Connected, "", 35000, 0}));
  EXPECT_EQ(actions(first->events), (std::vector<std::string>{"connected", "idle"}));
  EXPECT_EQ(first->events[0].kind, RuntimeEventKind::StatusChanged);

  auto again = poll_once(first->state, {{"ret", 0}, {"msgs", json::array()}}, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(actions(again->events), (std::vector<std::string>{"idle"}));
}

// Events are stamped with the final state of the step, not with the state at the moment each one
// arises. Even the leading connected event shows cursor c1 and timeout 20000.
TEST(WeixinPollOnce, EveryEventCarriesTheStateAfterTheWholeStep) {
  // No ret is given, which counts as success, and the cursor has blanks around it that must be
  // trimmed.
  auto polled = poll_once(WeixinRuntimeState{},
                          {{"get_updates_buf", " c1 "},
                           {"longpolling_timeout_ms", 20000},
                           {"msgs",
                            json::array({{{"from_user_id", "u1"}}, {{"from_user_id", "u2"}}})}},
                          {});
  ASSERT_TRUE(polled);
  ASSERT_EQ(polled->events.size(), 3u);
  EXPECT_EQ(actions(polled->events),
            (std::vector<std::string>{"connected", "emit_message", "emit_message"}));
  for (const auto& event : polled->events) {
    EXPECT_EQ(event.status, RuntimeStatus::Connected);
    EXPECT_EQ(event.cursor, "c1");
    EXPECT_EQ(event.timeout_ms, 20000u);
    EXPECT_EQ(event.consecutive_failures, 0u);
  }
  // The status event has no message. Checking u2 on the last event shows that messages come out in
  // the order they arrived.
  EXPECT_FALSE(polled->events[0].message);
  ASSERT_TRUE(polled->events[2].message);
  EXPECT_EQ(polled->events[2].message->sender_id, "u2");
  EXPECT_EQ(polled->events[2].kind, RuntimeEventKind::MessageReceived);
}

// A step whose messages are all filtered out reports idle, just as one with no messages does.
// Starting from connected() keeps a connected event out of the list.
TEST(WeixinPollOnce, SkippedMessagesGiveIdle) {
  WeixinConfig config;
  config.account_id = "bot";
  auto polled =
      poll_once(connected(), {{"msgs", json::array({{{"from_user_id", "bot"}}})}}, config);
  ASSERT_TRUE(polled);
  EXPECT_EQ(actions(polled->events), (std::vector<std::string>{"idle"}));
}

TEST(WeixinPollOnce, CursorAndTimeOutFollowTheResponse) {
  struct Case {
    json response;
    std::string cursor;
    uint64_t timeout_ms;
  };
  // A blank or non-string cursor and a negative or fractional timeout leave the old values in
  // place, but a timeout of 0 is a valid value and is taken over. The last two rows show that an
  // error or expired answer still updates the cursor, and the timeout if it has one.
  const Case cases[] = {
      {{{"get_updates_buf", "  "}}, "c0", 35000},
      {{{"get_updates_buf", 5}}, "c0", 35000},
      {{{"longpolling_timeout_ms", -1}}, "c0", 35000},
      {{{"longpolling_timeout_ms", 2.5}}, "c0", 35000},
      {{{"longpolling_timeout_ms", 0}}, "c0", 0},
      {{{"ret", 1}, {"get_updates_buf", "c9"}, {"longpolling_timeout_ms", 1000}}, "c9", 1000},
      {{{"errcode", -14}, {"get_updates_buf", "c8"}}, "c8", 35000},
  };
  for (const Case& c : cases) {
    auto polled = poll_once(connected(), c.response, {});
    ASSERT_TRUE(polled) << c.response.dump();
    EXPECT_EQ(polled->state.cursor, c.cursor) << c.response.dump();
    EXPECT_EQ(polled->state.timeout_ms, c.timeout_ms) << c.response.dump();
  }
}

TEST(WeixinPollOnce, FailuresCountUpBackOffAndResetOnSuccessOrExpiry) {
  WeixinRuntimeState state;
  std::vector<std::string> seen;
  // The counter goes 1, 2, 3, and the third failure in a row switches the action from retry to
  // backoff_retry. This works only because the returned state is fed back in; otherwise each call
  // would count to 1.
  for (int i = 0; i < 3; ++i) {
    auto polled = poll_once(state, {{"ret", 1}}, {});
    ASSERT_TRUE(polled);
    state = polled->state;
    // Going to Reconnecting adds no status event of its own; the retry is the single event of the
    // step.
    ASSERT_EQ(polled->events.size(), 1u);
    EXPECT_EQ(polled->events[0].kind, RuntimeEventKind::RetryScheduled);
    EXPECT_EQ(polled->events[0].consecutive_failures, static_cast<uint32_t>(i + 1));
    seen.push_back(polled->events[0].action);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"retry", "retry", "backoff_retry"}));
  EXPECT_EQ(state.status, RuntimeStatus::Reconnecting);

  // Expiry is not counted as one more failure: the count drops from 3 to 0 and the runtime waits
  // for a new login instead of scheduling a retry.
  auto expired = poll_once(state, {{"errcode", -14}}, {});
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->state.status, RuntimeStatus::Degraded);
  EXPECT_EQ(expired->state.consecutive_failures, 0u);
  EXPECT_EQ(actions(expired->events), (std::vector<std::string>{"wait_for_reauth"}));
  EXPECT_EQ(expired->events[0].kind, RuntimeEventKind::SessionExpired);

  // Leaving Degraded is a status change, so connected is reported again before idle.
  auto recovered = poll_once(expired->state, {{"ret", 0}}, {});
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->state.status, RuntimeStatus::Connected);
  EXPECT_EQ(actions(recovered->events), (std::vector<std::string>{"connected", "idle"}));

  // The count is a uint32_t already at its maximum. One more failure must hold it there, since
  // wrapping to 0 would make a long outage look like a fresh start.
  WeixinRuntimeState saturated{RuntimeStatus::Reconnecting, "", 35000,
                               std::numeric_limits<uint32_t>::max()};
  auto still = poll_once(saturated, {{"ret", 2}}, {});
  ASSERT_TRUE(still);
  EXPECT_EQ(still->state.consecutive_failures, std::numeric_limits<uint32_t>::max());
}

// The call returns an error and no new state, so the caller goes on with the one it had.
// run_sequence treats the same input differently and turns it into a retry.
TEST(WeixinPollOnce, ANonObjectResponseLeavesTheStateAlone) {
  auto polled = poll_once(connected(), "oops", {});
  ASSERT_FALSE(polled);
  EXPECT_EQ(polled.error(), "params.response must be an object");
}

TEST(WeixinSimulation, StepsFromTheDefaultState) {
  // One success with a message, one failure, one recovery, all chained from the default state.
  auto simulation = simulate_runtime(
      {{{"ret", 0}, {"get_updates_buf", "c1"}, {"msgs", json::array({{{"from_user_id", "u"}}})}},
       {{"ret", 3}},
       {{"ret", 0}}},
      {});
  ASSERT_TRUE(simulation);
  EXPECT_EQ(simulation->initial, WeixinRuntimeState{});
  ASSERT_EQ(simulation->steps.size(), 3u);
  // Comparing as JSON pins the serialized field names too. A step has a single action, here
  // emit_message, although poll_once also gives connected for a first success.
  EXPECT_EQ(json(simulation->steps[0]), json({{"index", 0},
                                              {"status", "connected"},
                                              {"cursor", "c1"},
                                              {"timeout_ms", 35000},
                                              {"consecutive_failures", 0},
                                              {"emitted_messages", 1},
                                              {"action", "emit_message"}}));
  EXPECT_EQ(simulation->steps[1].action, "retry");
  EXPECT_EQ(simulation->steps[1].consecutive_failures, 1u);
  EXPECT_EQ(simulation->steps[2].action, "idle");
  EXPECT_EQ(simulation->steps[2].emitted_messages, 0u);
  // Cursor c1 came from the first answer and outlives two answers that carry none.
  EXPECT_EQ(simulation->final_state,
            (WeixinRuntimeState{RuntimeStatus::Connected, "c1", 35000, 0}));

  // No responses is a valid run with no steps, and the state ends where it began.
  auto empty = simulate_runtime({}, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->steps.empty());
  EXPECT_EQ(empty->final_state, empty->initial);

  // One unreadable response fails the whole simulation; the good step before it is not returned.
  auto broken = simulate_runtime({{{"ret", 0}}, "text"}, {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "params.response must be an object");
}

TEST(WeixinFetchRequest, CarriesCursorTimeOutAndToken) {
  WeixinConfig config;
  config.token = "tok";
  // A timeout of 0 goes into the request unchanged rather than being replaced by a default. The
  // token is a field beside the payload, which holds just the cursor.
  auto request = build_updates_request({RuntimeStatus::Connected, "c7", 0, 0}, config);
  EXPECT_EQ(json(request), json({{"endpoint", "ilink/bot/getupdates"},
                                 {"timeout_ms", 0},
                                 {"token", "tok"},
                                 {"payload", {{"get_updates_buf", "c7"}}}}));
}

TEST(WeixinTransportRuns, ScriptedSequenceRecordsRequestsAndFoldsFailures) {
  auto transport = transport::parse_transport_sequence(
      {{{"response", {{"ret", 0}, {"get_updates_buf", "c1"}}}}, {{"error", " E "}}});
  ASSERT_TRUE(transport);
  WeixinRuntime runtime{WeixinRuntimeState{}, WeixinConfig{}};
  auto run = runtime.run_sequence(*transport, vorandel_platform::CancellationToken());
  EXPECT_EQ(run.initial, WeixinRuntimeState{});
  ASSERT_EQ(run.requests.size(), 2u);
  // The first request goes out with an empty cursor and the second with c1, so each request is
  // built from the state left by the previous answer.
  EXPECT_EQ(run.requests[0].payload, json({{"get_updates_buf", ""}}));
  EXPECT_EQ(run.requests[1].payload, json({{"get_updates_buf", "c1"}}));
  // The failed fetch adds a retry but no fetch_updates event. The error text is appended after the
  // colon as it is, blanks included.
  EXPECT_EQ(actions(run.events),
            (std::vector<std::string>{"fetch_updates", "connected", "idle", "retry: E "}));
  EXPECT_EQ(run.events[0].kind, RuntimeEventKind::TransportRequested);
  // The request was sent with an empty cursor, yet its event shows c1, because here too events
  // carry the state after the step.
  EXPECT_EQ(run.events[0].cursor, "c1");
  EXPECT_EQ(run.final_state, (WeixinRuntimeState{RuntimeStatus::Reconnecting, "c1", 35000, 1}));
}

TEST(WeixinTransportRuns, AnUnreadableAnswerIsARetryToo) {
  // A null response still counts as present, so the script parses and the failure comes later,
  // when the answer is read. In the second entry the response wins over the error, whose text
  // appears nowhere in the events.
  auto transport = transport::parse_transport_sequence(
      {{{"response", nullptr}}, {{"response", 1}, {"error", "ignored"}}, {{"error", "x"}}});
  ASSERT_TRUE(transport);
  WeixinRuntime runtime{connected(), WeixinConfig{}};
  auto run = runtime.run_sequence(*transport, vorandel_platform::CancellationToken());
  EXPECT_EQ(actions(run.events),
            (std::vector<std::string>{"retry:params.response must be an object",
                                      "retry:params.response must be an object",
                                      "backoff_retry:x"}));
  EXPECT_EQ(run.final_state.consecutive_failures, 3u);
  EXPECT_EQ(run.final_state.cursor, "c0");
}

TEST(WeixinTransportRuns, MalformedSequencesAreRefused) {
  struct Case {
    std::vector<json> sequence;
    std::string error;
  };
  // An error that is not a string counts as missing. The index in the message is zero-based and
  // names the offending entry: in the second row entry 0 is valid and 7 is refused as entry 1.
  const Case cases[] = {
      {{{{"error", 5}}}, "sequence[0] must include either response or error"},
      {{{{"response", 1}}, 7}, "sequence[1] must be an object"},
      {{json::object()}, "sequence[0] must include either response or error"},
  };
  for (const Case& c : cases) {
    auto parsed = transport::parse_transport_sequence(c.sequence);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
  // Running out of script is an ordinary error from post, and the request is recorded all the
  // same.
  transport::SequenceTransport empty({});
  auto answer = empty.post({}, vorandel_platform::CancellationToken());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "sequence transport exhausted");
  EXPECT_EQ(empty.requests().size(), 1u);
}

TEST(WeixinLoginPoll, ReadsEachStatus) {
  struct Case {
    const char* name;
    json response;
    types::WeixinPollResult expected;
  };
  // Expected fields are status, bot id, token, base URL, user id, redirect host and message. A
  // given base URL loses its blanks and trailing slashes, but the fallback is used exactly as
  // passed, blanks and slash included. The redirect row drops its errmsg, while the waiting row
  // takes error_msg ahead of desc. A missing status reads as an empty string.
  const Case cases[] = {
      {"confirmed, status trimmed",
       {{"status", " confirmed "},
        {"ilink_bot_id", " b "},
        {"bot_token", "t"},
        {"baseurl", " https://x.test// "},
        {"ilink_user_id", "u"}},
       {"confirmed", "b", "t", "https://x.test", "u", std::nullopt, std::nullopt}},
      {"confirmed without base url",
       {{"status", "confirmed"}, {"ilink_bot_id", "b"}, {"bot_token", "t"}, {"baseurl", " "}},
       {"confirmed", "b", "t", " fallback/ ", std::nullopt, std::nullopt, std::nullopt}},
      {"redirect",
       {{"status", "scaned_but_redirect"}, {"redirect_host", " h "}, {"errmsg", "x"}},
       {"scaned_but_redirect", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "h",
        std::nullopt}},
      {"waiting, first message",
       {{"status", "wait"}, {"error_msg", "x"}, {"desc", "y"}},
       {"wait", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "x"}},
      {"blank messages skipped",
       {{"errmsg", "  "}, {"message", "z"}},
       {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "z"}},
  };
  for (const Case& c : cases) {
    auto result = parse_poll_result(c.response, " fallback/ ");
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(*result, c.expected) << c.name;
  }

  // A blank token counts as missing, so a confirmed status alone is not enough for a login.
  auto missing = parse_poll_result(
      {{"status", "confirmed"}, {"ilink_bot_id", "b"}, {"bot_token", " "}}, "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "confirmed poll result missing ilink_bot_id or bot_token");
  auto not_object = parse_poll_result(json::array(), "");
  ASSERT_FALSE(not_object);
  EXPECT_EQ(not_object.error(), "params.response must be an object");
}

}  // namespace
}  // namespace vorandel_cli_core::handler::weixin::runtime
