// The permission methods' params and their effect on the policy engine.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "handler/dispatcher.h"

namespace vorandel_cli_core::handler::permission {
namespace {

using nlohmann::json;
using protocol::Request;
using protocol::Response;

// Sends permission requests through the dispatcher to a server state built in the test, and checks
// the replies and what they change. Params that do not fit give code -2 with a message naming the
// field or type, while a prompt id nobody waits for gives an ordinary result holding false. The
// grant test also asks the policy engine behind the same server state, before and after the
// request, to see that the decision really changed.
class PermissionMethods : public ::testing::Test {
 protected:
  PermissionMethods() : server_(profile::RuntimeProfile::Local, lines_, SecurityContext{}) {}

  Response call(const std::string& method, std::optional<json> params) {
    Request request{"r", method, std::move(params)};
    return dispatch({request, vorandel_platform::CancellationToken(), server_});
  }

  // The order of these members matters: lines_ refers into channel_, and server_ is constructed
  // with lines_. Destruction runs the other way, so the channel outlives the server.
  std::pair<protocol::LineSender, vorandel_platform::Receiver<std::string>> channel_ =
      vorandel_platform::make_channel<std::string>();
  protocol::LineSender& lines_ = channel_.first;
  ServerState server_;
};

TEST_F(PermissionMethods, ParamsThatDoNotFit) {
  struct Case {
    std::string method;
    std::optional<json> params;
    std::string message;
  };
  // The respond and set_hold methods have their own message prefix, while the others share
  // "invalid params". A bare string is refused as a whole, before any field is looked at.
  const Case cases[] = {
      {"permission.respond", std::nullopt, "missing params"},
      {"permission.respond", json{{"request_id", "p"}},
       "invalid permission response: missing field `decision`"},
      {"permission.respond", json{{"request_id", "p"}, {"decision", "allow"}, {"scope", 1}},
       "invalid permission response: invalid type: integer `1`, expected a string"},
      {"permission.respond", json("allow"),
       "invalid permission response: invalid type: string \"allow\", expected struct "
       "PermissionResponseData"},
      {"permission.set_hold", std::nullopt, "missing params"},
      {"permission.set_hold", json{{"request_id", "p"}, {"held", "yes"}},
       "invalid permission hold params: invalid type: string \"yes\", expected a boolean"},
      {"permission.set_yolo_mode", json{{"session_id", "s"}},
       "invalid params: missing field `enabled`"},
      {"permission.get_yolo_mode", json::object(), "invalid params: missing field `session_id`"},
      {"permission.grant_session", json{{"session_id", "s"}, {"subject", "write"}},
       "invalid params: missing field `pattern`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + (c.params ? c.params->dump() : "none"));
    Response reply = call(c.method, c.params);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, -2);
    EXPECT_EQ(reply.error->message, c.message);
  }
}

TEST_F(PermissionMethods, UnknownPromptsAreAFalseResultNotAnError) {
  // Params may also be an array, read by position: request id, decision, scope.
  EXPECT_EQ(call("permission.respond", json::array({"perm-none", "allow", "once"})).result,
            json({{"resolved", false}}));
  EXPECT_EQ(call("permission.set_hold", json{{"request_id", "perm-none"}, {"held", true}}).result,
            json({{"updated", false}}));
}

TEST_F(PermissionMethods, ASessionGrantAllowsWhatWouldBeAsked) {
  const json args = {{"file_path", "/w/notes.txt"}, {"content", "x"}};
  // Evaluates afresh on each call with the same arguments, so only the session and the stored
  // grants can alter the answer.
  auto decide = [&](const std::string& session) {
    return server_.security->policy
        ->evaluate_for_session("write", args, session, std::filesystem::path("/ws"), "/w")
        .decision;
  };
  // The write has to be one that is asked about at first; otherwise the Allow below would prove
  // nothing about the grant.
  ASSERT_EQ(decide("s"), PolicyDecision::Ask);
  EXPECT_EQ(call("permission.grant_session",
                 json{{"session_id", "s"}, {"subject", "write"}, {"pattern", "/w/*"}})
                .result,
            json({{"granted", true}}));
  EXPECT_EQ(decide("s"), PolicyDecision::Allow);
  EXPECT_EQ(decide("other"), PolicyDecision::Ask);
}

}  // namespace
}  // namespace vorandel_cli_core::handler::permission
