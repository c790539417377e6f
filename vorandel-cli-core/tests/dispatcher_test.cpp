/*
 * Holds a request to the reply it must get, down to the exact error text. Two entry points are
 * exercised: handle() takes a request alone, while dispatch() also takes a cancellation token and
 * a ServerState carrying the profile and security context. The same permission method therefore
 * stops at -3 through the first and gets as far as its parameter check through the second.
 * Requests are built by one helper and error replies checked by another, which share the id "r".
 */
#include <gtest/gtest.h>

#include "handler/dispatcher.h"
#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::handler {
namespace {

using nlohmann::json;
using profile::RuntimeProfile;
using protocol::Request;
using protocol::Response;

// Params left out stay nullopt, which is not the same request as one with an empty object; the
// table below uses both.
Request request(std::string method, std::optional<json> params = std::nullopt) {
  return Request{"r", std::move(method), std::move(params)};
}

void expect_error(const Response& response, int code, const std::string& message) {
  EXPECT_EQ(response.id, "r");
  // An ASSERT, because the lines below read through the optional. It leaves only this helper, so a
  // table loop still goes on to its next row.
  ASSERT_TRUE(response.error);
  EXPECT_FALSE(response.result);
  EXPECT_EQ(response.error->code, code);
  EXPECT_EQ(response.error->message, message);
}

TEST(Dispatcher, AnswersPingAndVersionWhateverTheParams) {
  auto pong = handle(request("ping", json{{"x", 1}}));
  EXPECT_EQ(pong.result, json("pong"));
  EXPECT_EQ(handle(request("version")).result, json("0.2.1"));
}

// With no server state, a method that needs it answers -3 before its params are looked at:
// "permission.respond" without params is not a -2 here.
TEST(Dispatcher, RoutingErrorsOnTheCommandLine) {
  struct Case {
    const char* method;
    std::optional<json> params;
    int code;
    std::string message;
  };
  // The part before the dot picks the group whose wording is used: "config" alone is an unknown
  // method, "config.unknown" an unknown config method, and "ocr." still reaches its group. Names
  // are matched exactly, so a capital or a trailing space is enough to miss. A param of the wrong
  // type counts as missing, and a bad kind is echoed as a JSON string, its quote and backslash
  // escaped.
  const Case cases[] = {
      {"PING", {}, -1, "unknown method: PING"},
      {"config", {}, -1, "unknown method: config"},
      {"nothing.here", {}, -1, "unknown method: nothing.here"},
      {"config.unknown", {}, -1, "unknown config method: config.unknown"},
      {"hooks.nope", {}, -1, "unknown hooks method: hooks.nope"},
      {"ocr.", {}, -1, "unknown OCR method: ocr."},
      {"python-runtime.x", {}, -1, "unknown python-runtime method: python-runtime.x"},
      {"temporal.other", {}, -1, "unknown temporal method: temporal.other"},
      {"tool.other", {}, -1, "unknown tool method: tool.other"},
      {"ocr.recognize", {}, -2, "missing params.path"},
      {"ocr.recognize", json{{"cwd", "/"}}, -2, "missing params.path"},
      {"permission.respond", {}, -3, "permission broker not available"},
      {"permission.set_hold", json::object(), -3, "permission broker not available"},
      {"permission.set_yolo_mode", {}, -3, "security context not available"},
      {"permission.get_yolo_mode", {}, -3, "security context not available"},
      {"permission.grant_session", {}, -3, "security context not available"},
      {"backup.begin-turn", {}, -3, "security context not available"},
      {"config.get-provider", {}, -2, "missing params.id"},
      {"config.set-channel", json{{"name", 1}}, -2, "missing params.name"},
      {"skills.get", json{{"name", 5}}, -2, "missing params.name"},
      {"skills.list", {}, -1, "unknown skills method: skills.list"},
      {"tool.list", json{{"kind", "STATIC"}}, -2,
       R"(invalid kind: "STATIC" (expected "static" | "deferred" | "all"))"},
      {"tool.list", json{{"kind", "a\"b\\"}}, -2,
       R"(invalid kind: "a\"b\\" (expected "static" | "deferred" | "all"))"},
      {"session.List", {}, -1, "unknown session method: session.List"},
      {"session.list ", {}, -1, "unknown session method: session.list "},
      {"images.save-all", {}, -1, "unknown images method: images.save-all"},
      {"weixin.anything", {}, -1, "unknown weixin method: weixin.anything"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    expect_error(handle(request(c.method, c.params)), c.code, c.message);
  }
}

// A cloud server's dispatcher, as the stdio server runs it.
Response handle_in_cloud(const Request& request) {
  // The second half of the channel stays in scope, unread, for longer than the server that is
  // given the first.
  auto [lines, unread] = vorandel_platform::make_channel<std::string>();
  ServerState server(RuntimeProfile::Cloud, std::move(lines), SecurityContext{});
  return dispatch({request, vorandel_platform::CancellationToken(), server});
}

TEST(Dispatcher, AServerReachesTheHandlersThatNeedItsState) {
  auto [lines, unread] = vorandel_platform::make_channel<std::string>();
  ServerState server(RuntimeProfile::Local, std::move(lines), SecurityContext{});
  for (const char* method : {"permission.respond", "permission.set_yolo_mode"}) {
    SCOPED_TRACE(method);
    auto reply = dispatch({request(method), vorandel_platform::CancellationToken(), server});
    // The counterpart of the -3 rows above: with a server present, the missing params are what
    // stops the call.
    expect_error(reply, -2, "missing params");
  }
  auto backup = dispatch({request("backup.list"), vorandel_platform::CancellationToken(), server});
  expect_error(backup, -1, "unknown backup method: backup.list");
}

TEST(Dispatcher, CloudProfileRefusesBeforeRouting) {
  auto refused = handle_in_cloud(request("config.load"));
  expect_error(refused, -1, "method is not allowed in cloud profile: config.load");
  auto allowed = handle_in_cloud(request("ping"));
  EXPECT_EQ(allowed.result, json("pong"));
  vorandel_platform::testing::TempDir sessions("vorandel-dispatch");
  auto session =
      handle_in_cloud(request("session.list", json{{"sessions_dir", sessions.path().string()}}));
  // Tells a refusal or a routing error from a listing that failed for another reason; the latter
  // passes here and fails on the result below.
  EXPECT_FALSE(session.error && session.error->code == -1);
  EXPECT_EQ(session.result,
            (json{{"items", json::array()}, {"page", 1}, {"per_page", 20}, {"total", 0}}));
}

}  // namespace
}  // namespace vorandel_cli_core::handler
