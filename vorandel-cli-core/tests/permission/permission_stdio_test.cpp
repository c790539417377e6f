// Permission prompts over the stdio server: a stand-in "tool.execute" asks the
// server's broker about its call and answers with the decision, while the test
// plays the host with "permission.respond" and "permission.set_hold".

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "handler/dispatcher.h"
#include "server_harness.h"

namespace vorandel_cli_core::handler::permission {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using protocol::Response;
using testing::ServerHarness;

// "tool.execute" {"tool", "params", "session_id"?, "dangerous"?}: asks as the
// host-run tools do and replies {"decision", "scope"}. Everything else goes to
// the dispatcher.
Response asking_handler(const RequestContext& context) {
  if (context.request.method != "tool.execute") return dispatch(context);
  // The dereference needs params on the line; ask() sends that key with a non-null object in each
  // test here.
  const json& params = *context.request.params;
  PermissionAsk ask;
  ask.tool = params.at("tool").get<std::string>();
  ask.params = params.at("params");
  ask.reason = "test reason";
  ask.dangerous = params.value("dangerous", false);
  // Other calls leave the countdown unset, which the prompt event shows as null.
  if (ask.dangerous) ask.countdown_seconds = 10;
  ask.allow_session_scope = !ask.dangerous;
  if (params.contains("session_id")) ask.session_id = params.at("session_id").get<std::string>();
  // Blocks until the prompt is answered, its budget runs out or the request is cancelled. The
  // tests can therefore send further requests while the tool.execute call still has no reply.
  PermissionAnswer answer = context.server.security->permissions->request_permission(
      context.server.lines, ask, context.cancel);
  // Stays JSON null when the answer carries no scope, as after a timeout, a cancellation or a
  // scope word the broker does not know.
  json scope = nullptr;
  if (answer.scope) scope = *answer.scope == PermissionScope::Session ? "session" : "once";
  return Response::ok(
      context.request.id,
      json{{"decision", answer.decision == PolicyDecision::Allow ? "allow" : "deny"},
           {"scope", scope}});
}

// The budget is the one setting in which the two fixtures differ.
runtime::stdio::StdioOptions options(std::chrono::milliseconds budget) {
  runtime::stdio::StdioOptions options;
  options.app_name = "vorandel";
  options.acquire_lock = false;
  options.start_backup_gc = false;
  options.permission_budget = budget;
  return options;
}

// gtest builds a new fixture for each test, so each one talks to its own server thread over its
// own pipes. The harness closes the input and joins its threads when the fixture is destroyed.
class PermissionOverStdio : public ::testing::Test {
 protected:
  // A minute is as good as no limit for these tests.
  explicit PermissionOverStdio(std::chrono::milliseconds budget = 60s)
      : server_(options(budget), asking_handler) {}

  // Returns as soon as the line is written. The reply comes after the prompt has been settled, so
  // a test picks it up later with reply_to().
  void ask(const std::string& id, json params) {
    server_.send(json{{"id", id}, {"method", "tool.execute"}, {"params", params}}.dump());
  }
  // The next prompt's event line.
  json next_prompt() {
    // The harness remembers which lines it has handed out, so repeated calls walk through the
    // prompts in output order. After a minute without one, the test is marked failed and a null
    // value comes back.
    auto line = server_.next_line_with(R"("event":"permission_request")");
    EXPECT_TRUE(line);
    return line ? json::parse(*line) : json();
  }
  // Sends a request and waits for its own reply, leaving other lines for later lookups. The needle
  // starts at the opening brace because replies write their id first, while a prompt event starts
  // with "data". The closing quote and comma keep "x1" from matching "x10".
  json call(const std::string& id, const std::string& method, const json& params) {
    server_.send(json{{"id", id}, {"method", method}, {"params", params}}.dump());
    auto line = server_.next_line_with(R"({"id":")" + id + R"(",)");
    EXPECT_TRUE(line);
    return line ? json::parse(*line) : json();
  }
  // Looks up the reply to a request that ask() sent earlier. The harness searches all the output
  // from the start, so it does not matter whether this reply came out before or after that of a
  // later call().
  json reply_to(const std::string& id) {
    auto line = server_.next_line_with(R"({"id":")" + id + R"(",)");
    EXPECT_TRUE(line);
    return line ? json::parse(*line) : json();
  }

  ServerHarness server_;
};

// Short enough to wait out, long enough for a hold the test sends on seeing the prompt to reach
// it first, however slowly a busy machine passes the lines on.
constexpr auto kShortBudget = 2s;
// Past the budget: a prompt whose clock ran would have been denied by then.
constexpr auto kPastTheBudget = kShortBudget * 3 / 2;

// The budget is 2 s and kPastTheBudget is 2 s * 3 / 2 = 3 s, so a sleep of that length overshoots
// by a full second.
class ShortBudget : public PermissionOverStdio {
 protected:
  ShortBudget() : PermissionOverStdio(kShortBudget) {}
};

// Follows one prompt from the event line through the host's denial to the reply of the waiting
// call, then answers it a second time.
TEST_F(PermissionOverStdio, ThePromptEventThenADenial) {
  ask("x1", {{"tool", "write"},
             {"params", {{"file_path", "/w/a.txt"}, {"content", "x"}}},
             {"session_id", "s1"}});
  // Keeps the raw line instead of using next_prompt(), because its exact text is compared below.
  auto line = server_.next_line_with(R"("event":"permission_request")");
  ASSERT_TRUE(line);
  std::string prompt_id = json::parse(*line)["id"];
  // The five characters of "perm-" plus 36 more.
  ASSERT_EQ(prompt_id.size(), 41u);
  EXPECT_TRUE(prompt_id.starts_with("perm-"));
  // Compared as text, so key order counts: nlohmann::json sorts object keys, which puts "data"
  // before "event" and "id". The prompt id changes from run to run and is spliced in twice, as
  // data.request_id and as the event's id.
  EXPECT_EQ(*line,
            R"({"data":{"allow_session_scope":true,"countdown_seconds":null,"dangerous":false,)"
            R"("grant_pattern":null,"grant_subject":"write","params":{"content":"x",)"
            R"("file_path":"/w/a.txt"},"reason":"test reason","request_count_for_session":1,)"
            R"("request_id":")" +
                prompt_id +
                R"(","session_id":"s1","tool":"write"},"event":"permission_request","id":")" +
                prompt_id + R"("})");

  // "resolved" tells the host whether an open prompt took the answer; it is true for a denial as
  // well.
  EXPECT_EQ(call("r1", "permission.respond", {{"request_id", prompt_id}, {"decision", "deny"}}),
            json::parse(R"({"id":"r1","result":{"resolved":true}})"));
  EXPECT_EQ(reply_to("x1"),
            json::parse(R"({"id":"x1","result":{"decision":"deny","scope":null}})"));
  // Answered prompts are gone.
  EXPECT_EQ(call("r2", "permission.respond", {{"request_id", prompt_id}, {"decision", "allow"}}),
            json::parse(R"({"id":"r2","result":{"resolved":false}})"));
}

// Decision and scope are read independently of each other. "ALLOW" is not the word "allow" and so
// denies, yet its scope "session" still reaches the caller; "forever" loses the scope but leaves
// the decision at allow.
TEST_F(PermissionOverStdio, AnswersAndWhatTheWaitingCallGets) {
  struct Case {
    json answer;  // without its request id
    json expected;
  };
  const Case cases[] = {
      {{{"decision", "allow"}, {"scope", "once"}}, {{"decision", "allow"}, {"scope", "once"}}},
      {{{"decision", "allow"}, {"scope", "session"}},
       {{"decision", "allow"}, {"scope", "session"}}},
      {{{"decision", "allow"}}, {{"decision", "allow"}, {"scope", nullptr}}},
      // Only the exact words count.
      {{{"decision", "ALLOW"}, {"scope", "session"}}, {{"decision", "deny"}, {"scope", "session"}}},
      {{{"decision", "allow"}, {"scope", "forever"}}, {{"decision", "allow"}, {"scope", nullptr}}},
      {{{"decision", "deny"}, {"scope", nullptr}}, {{"decision", "deny"}, {"scope", nullptr}}},
  };
  int n = 0;
  // Each round raises a prompt, even the one after an allow with session scope, because
  // asking_handler goes straight to the broker without first looking for a grant.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    // n serves twice: it makes the request ids unique (x1, x2, ...) and is the prompt count
    // expected for this round.
    std::string id = "x" + std::to_string(++n);
    ask(id, {{"tool", "read"}, {"params", {{"file_path", "/w/a.txt"}}}, {"session_id", "s1"}});
    json prompt = next_prompt();
    // One session, one subject: the count goes up with every prompt.
    EXPECT_EQ(prompt["data"]["request_count_for_session"], n);
    // The request id is known only once the prompt is out, so it is added to a copy of the
    // constant case.
    json answer = c.answer;
    answer["request_id"] = prompt["id"];
    // Even an answer with an unknown word settles its prompt, so "resolved" is true in each round.
    EXPECT_EQ(call("r" + id, "permission.respond", answer)["result"], (json{{"resolved", true}}));
    EXPECT_EQ(reply_to(id)["result"], c.expected);
  }
}

// Session "a" asking for "read" counts 1, then 2. Changing the session to "b" or the subject to
// "ls" starts again at 1, and calls without a session share a count that also goes 1, 2.
TEST_F(PermissionOverStdio, PromptCountsAreKeptPerSessionAndSubject) {
  struct Case {
    json ask;
    int count;
  };
  const json read = {{"file_path", "/w/a.txt"}};
  const Case cases[] = {
      {{{"tool", "read"}, {"params", read}, {"session_id", "a"}}, 1},
      {{{"tool", "read"}, {"params", read}, {"session_id", "a"}}, 2},
      {{{"tool", "read"}, {"params", read}, {"session_id", "b"}}, 1},
      {{{"tool", "ls"}, {"params", json::object()}, {"session_id", "a"}}, 1},
      {{{"tool", "read"}, {"params", read}}, 1},  // no session: a key of its own
      {{{"tool", "read"}, {"params", read}}, 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ask.dump());
    std::string id = "x" + std::to_string(++n);
    ask(id, c.ask);
    json prompt = next_prompt();
    EXPECT_EQ(prompt["data"]["request_count_for_session"], c.count);
    // A case without a session falls back to json(), which is null, just as the event shows it.
    EXPECT_EQ(prompt["data"]["session_id"], c.ask.value("session_id", json()));
    // Each prompt is settled before the next ask, so next_prompt() in the following round belongs
    // to that round's call.
    call("r" + id, "permission.respond", {{"request_id", prompt["id"]}, {"decision", "deny"}});
    reply_to(id);
  }
}

// With session scope off there is nothing to grant, so subject and pattern are both null; the
// harmless "write" call in the first test does get a grant subject.
TEST_F(PermissionOverStdio, ADangerousCallOffersNoSessionScope) {
  ask("x", {{"tool", "run_process"},
            {"params", {{"mode", "terminal"}, {"command", "rm -rf /tmp/x"}}},
            {"dangerous", true}});
  json data = next_prompt()["data"];
  EXPECT_EQ(data["dangerous"], true);
  EXPECT_EQ(data["countdown_seconds"], 10);
  EXPECT_EQ(data["allow_session_scope"], false);
  EXPECT_EQ(data["grant_subject"], nullptr);
  EXPECT_EQ(data["grant_pattern"], nullptr);
  EXPECT_EQ(data["session_id"], nullptr);
  // data.request_id holds the same id as the event itself, so either one can be used to answer.
  call("r", "permission.respond", {{"request_id", data["request_id"]}, {"decision", "deny"}});
  reply_to("x");
}

// Nobody answers, so reply_to() waits out the 2 s budget. Afterwards neither a hold nor an answer
// finds the prompt: both are acknowledged, but with false.
TEST_F(ShortBudget, AnUnansweredPromptIsDeniedAndRemoved) {
  ask("x", {{"tool", "read"}, {"params", {{"file_path", "/w/a.txt"}}}});
  std::string prompt_id = next_prompt()["id"];
  EXPECT_EQ(reply_to("x")["result"], json::parse(R"({"decision":"deny","scope":null})"));
  EXPECT_EQ(call("h", "permission.set_hold", {{"request_id", prompt_id}, {"held", true}})["result"],
            (json{{"updated", false}}));
  EXPECT_EQ(
      call("r", "permission.respond", {{"request_id", prompt_id}, {"decision", "allow"}})["result"],
      (json{{"resolved", false}}));
}

TEST_F(ShortBudget, AHeldPromptWaitsPastItsBudgetAndAnAnswerStillReachesIt) {
  ask("x", {{"tool", "read"}, {"params", {{"file_path", "/w/a.txt"}}}});
  std::string prompt_id = next_prompt()["id"];
  // "updated" being true shows that the hold reached the prompt while it was open; without that
  // the sleep below would prove nothing.
  EXPECT_EQ(call("h", "permission.set_hold", {{"request_id", prompt_id}, {"held", true}})["result"],
            (json{{"updated", true}}));
  // An unheld prompt would be denied after 2 s, and the answer sent at 3 s would get "resolved":
  // false.
  std::this_thread::sleep_for(kPastTheBudget);
  EXPECT_EQ(call("r", "permission.respond",
                 {{"request_id", prompt_id}, {"decision", "allow"}, {"scope", "once"}})["result"],
            (json{{"resolved", true}}));
  EXPECT_EQ(reply_to("x")["result"], json::parse(R"({"decision":"allow","scope":"once"})"));
}

// Holding suspends the timeout and releasing brings it back: the prompt outlives 3 s while held,
// then ends in a denial although nobody answers.
TEST_F(ShortBudget, ReleasingTheHoldRestartsTheClock) {
  ask("x", {{"tool", "read"}, {"params", {{"file_path", "/w/a.txt"}}}});
  std::string prompt_id = next_prompt()["id"];
  call("h1", "permission.set_hold", {{"request_id", prompt_id}, {"held", true}});
  std::this_thread::sleep_for(kPastTheBudget);
  // "updated" being true here also confirms the earlier hold: had it not taken effect, the prompt
  // would have gone after 2 s and there would be nothing to release.
  EXPECT_EQ(
      call("h2", "permission.set_hold", {{"request_id", prompt_id}, {"held", false}})["result"],
      (json{{"updated", true}}));
  EXPECT_EQ(reply_to("x")["result"], json::parse(R"({"decision":"deny","scope":null})"));
  EXPECT_EQ(
      call("r", "permission.respond", {{"request_id", prompt_id}, {"decision", "allow"}})["result"],
      (json{{"resolved", false}}));
}

// The prompt is held and the budget is a minute, so the cancellation is what ends the wait.
TEST_F(PermissionOverStdio, CancellingTheAskingRequestEndsEvenAHeldPrompt) {
  ask("x", {{"tool", "read"}, {"params", {{"file_path", "/w/a.txt"}}}});
  std::string prompt_id = next_prompt()["id"];
  call("h", "permission.set_hold", {{"request_id", prompt_id}, {"held", true}});
  // The target is the id of the tool.execute request, not that of the prompt.
  EXPECT_EQ(call("c", "request.cancel", {{"target_id", "x"}})["result"], "cancelled");
  // The asking tool sees the same result as after a timeout: a denial without a scope.
  EXPECT_EQ(reply_to("x")["result"], json::parse(R"({"decision":"deny","scope":null})"));
  EXPECT_EQ(
      call("r", "permission.respond", {{"request_id", prompt_id}, {"decision", "allow"}})["result"],
      (json{{"resolved", false}}));
}

// Switching the mode on for "s" leaves "other" off, and each setter replies with the value it was
// given.
TEST_F(PermissionOverStdio, YoloModeIsPerSession) {
  EXPECT_EQ(
      call("1", "permission.set_yolo_mode", {{"session_id", "s"}, {"enabled", true}})["result"],
      (json{{"enabled", true}}));
  EXPECT_EQ(call("2", "permission.get_yolo_mode", {{"session_id", "s"}})["result"],
            (json{{"enabled", true}}));
  EXPECT_EQ(call("3", "permission.get_yolo_mode", {{"session_id", "other"}})["result"],
            (json{{"enabled", false}}));
  // Parameters may also come as an array, read by position: session id first, then the flag.
  EXPECT_EQ(call("4", "permission.set_yolo_mode", json::array({"s", false}))["result"],
            (json{{"enabled", false}}));
  EXPECT_EQ(call("5", "permission.get_yolo_mode", {{"session_id", "s"}})["result"],
            (json{{"enabled", false}}));
  EXPECT_EQ(call("6", "permission.grant_session",
                 {{"session_id", "s"}, {"subject", "write"}, {"pattern", "/w/*"}})["result"],
            (json{{"granted", true}}));
}

}  // namespace
}  // namespace vorandel_cli_core::handler::permission
