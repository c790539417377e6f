// The permission methods: exact names, no family prefix. The host answers and
// holds the prompts of the permission broker, and drives the policy engine's
// per-session state (YOLO mode, session grants). They need the security context
// of a stdio server; the command line has none.

#include <fmt/format.h>

#include <array>

#include "handler/permission/broker.h"
#include "handler/reply.h"
#include "handler/routes.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::permission {
namespace {

using Json = nlohmann::json;
using protocol::Response;
using vorandel_platform::field;
using vorandel_platform::finish;
using vorandel_platform::JsonView;
using vorandel_platform::optional_field;
using vorandel_platform::read_struct;
using vorandel_platform::ReadResult;

// The two broker methods answer with this text, and the three policy methods with
// kNoSecurityContext, though both are given for the same absent security context.
constexpr std::string_view kNoPermissionBroker = "permission broker not available";
// This text and the next two reach fmt through fmt::runtime, so the compiler does not check their
// placeholders. Each takes one argument, the reader's message; a second placeholder would throw
// when the reply is built.
constexpr std::string_view kInvalidResponse = "invalid permission response: {}";
constexpr std::string_view kInvalidHold = "invalid permission hold params: {}";
constexpr std::string_view kInvalidParams = "invalid params: {}";

// The decision and scope stay plain text here. A word that parse_decision does not know is
// therefore a valid request that denies, not an invalid one.
struct RespondParams {
  std::string request_id;
  std::string decision;
  std::optional<std::string> scope;
};

struct HoldParams {
  std::string request_id;
  bool held = false;
};

struct YoloParams {
  std::string session_id;
  bool enabled = false;
};

struct SessionParams {
  std::string session_id;
};

// There is no decision member, because grant_session records every grant as Allow.
struct GrantParams {
  std::string session_id;
  std::string subject;
  std::string pattern;
};

// read_struct fills the members of the local struct by name, and finish joins its status with that
// struct into one result. The other readers work the same way; here scope alone may be absent.
ReadResult<RespondParams> read_respond(JsonView v) {
  RespondParams p;
  auto status = read_struct(v, "PermissionResponseData",
                            {field("request_id", p.request_id), field("decision", p.decision),
                             optional_field("scope", p.scope)});
  return finish(std::move(status), std::move(p));
}

ReadResult<HoldParams> read_hold(JsonView v) {
  HoldParams p;
  auto status =
      read_struct(v, "Params", {field("request_id", p.request_id), field("held", p.held)});
  return finish(std::move(status), std::move(p));
}

ReadResult<YoloParams> read_yolo(JsonView v) {
  YoloParams p;
  auto status =
      read_struct(v, "Params", {field("session_id", p.session_id), field("enabled", p.enabled)});
  return finish(std::move(status), std::move(p));
}

ReadResult<SessionParams> read_session(JsonView v) {
  SessionParams p;
  auto status = read_struct(v, "Params", {field("session_id", p.session_id)});
  return finish(std::move(status), std::move(p));
}

ReadResult<GrantParams> read_grant(JsonView v) {
  GrantParams p;
  auto status = read_struct(v, "Params",
                            {field("session_id", p.session_id), field("subject", p.subject),
                             field("pattern", p.pattern)});
  return finish(std::move(status), std::move(p));
}

// Runs `body` with the params read by `reader`; the missing and unfit params
// replies otherwise. `invalid` wraps the reader's description of the fault.
template <class Reader, class Body>
Response with_params(const RequestContext& context, Reader reader, std::string_view invalid,
                     Body body) {
  const protocol::Request& request = context.request;
  // Absent params and params that do not fit share the code kInvalidRequest and differ only in
  // their text.
  if (!request.params) {
    return Response::err(request.id, protocol::kInvalidRequest, std::string(kMissingParams));
  }
  auto params = reader(JsonView(*request.params));
  if (!params) {
    return Response::err(request.id, protocol::kInvalidRequest,
                         fmt::format(fmt::runtime(invalid), params.error().message()));
  }
  // The security pointer is dereferenced without a test, so with_params may only run behind
  // needs_security. Whatever the body returns becomes a successful reply, so a body has no way to
  // report an error except inside its JSON.
  return Response::ok(request.id, body(*context.server.security, *params));
}

Response respond(const RequestContext& context) {
  return with_params(
      context, read_respond, kInvalidResponse,
      [](SecurityContext& security, const RespondParams& p) {
        // For example "allow" with "session" gives Allow for the session, while "allow" with
        // "forever" gives Allow with no scope: an unknown scope does not undo the decision.
        PermissionAnswer answer{parse_decision(p.decision),
                                p.scope ? parse_scope(*p.scope) : std::nullopt};
        // An answer that comes too late is still a successful request; the host learns of it from
        // "resolved" being false.
        return Json{{"resolved", security.permissions->resolve(p.request_id, answer)}};
      });
}

// Holding stops the budget rather than restarting it: a prompt held after 20 of its 60 seconds has
// 40 left once it is released. A host that never releases the prompt leaves the caller waiting
// until an answer or a cancellation.
Response set_hold(const RequestContext& context) {
  return with_params(
      context, read_hold, kInvalidHold, [](SecurityContext& security, const HoldParams& p) {
        return Json{{"updated", security.permissions->set_hold(p.request_id, p.held)}};
      });
}

Response set_yolo_mode(const RequestContext& context) {
  return with_params(context, read_yolo, kInvalidParams,
                     [](SecurityContext& security, const YoloParams& p) {
                       security.policy->set_yolo_mode(p.session_id, p.enabled);
                       // The reply echoes the requested value and is not read back from the policy
                       // engine; get_yolo_mode asks the engine.
                       return Json{{"enabled", p.enabled}};
                     });
}

Response get_yolo_mode(const RequestContext& context) {
  return with_params(context, read_session, kInvalidParams,
                     [](SecurityContext& security, const SessionParams& p) {
                       return Json{{"enabled", security.policy->is_yolo_mode(p.session_id)}};
                     });
}

Response grant_session(const RequestContext& context) {
  return with_params(
      context, read_grant, kInvalidParams, [](SecurityContext& security, const GrantParams& p) {
        // Allow is fixed here, so the host cannot store a denial through this method. The reply
        // below is constant and carries nothing back from the policy engine.
        security.policy->grant_session(p.session_id, p.subject, p.pattern, PolicyDecision::Allow);
        return Json{{"granted", true}};
      });
}

// The security-context test comes before anything else of the method.
template <const std::string_view& missing_text, MethodHandler handler>
Response needs_security(const RequestContext& context) {
  // Without a context the reply is kFailed even when the params are missing too, since they have
  // not been looked at yet.
  if (!context.server.security) {
    return Response::err(context.request.id, protocol::kFailed, std::string(missing_text));
  }
  return handler(context);
}

// Each entry wraps its method in needs_security, and a new one must do the same because
// with_params relies on it. Keep the array size in step with the list: too few entries would leave
// a route with a null handler.
constexpr std::array<Route<MethodHandler>, 5> kRoutes = {{
    {"permission.respond", needs_security<kNoPermissionBroker, respond>},
    {"permission.set_hold", needs_security<kNoPermissionBroker, set_hold>},
    {"permission.set_yolo_mode", needs_security<kNoSecurityContext, set_yolo_mode>},
    {"permission.get_yolo_mode", needs_security<kNoSecurityContext, get_yolo_mode>},
    {"permission.grant_session", needs_security<kNoSecurityContext, grant_session>},
}};

// The empty prefix and the null handler mean that this table claims no family of names and has no
// reply of its own for an unknown method.
constexpr MethodRoutes kTable{"", kRoutes, nullptr};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::permission
