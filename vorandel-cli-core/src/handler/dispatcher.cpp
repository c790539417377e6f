// The request dispatcher: the profile check, then the families' route tables.
// Exact names and prefixes never overlap, so at most one table claims a method
// and the order of the tables does not matter.

#include "handler/dispatcher.h"

#include <algorithm>
#include <array>

#include "handler/profile_rules.h"
#include "handler/reply.h"
#include "handler/request_failure.h"
#include "handler/routes.h"
#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/channel.h"
#include "vorandel_platform/version.h"

namespace vorandel_cli_core::handler {
namespace {

using protocol::Response;

constexpr std::string_view kUnknownMethod = "unknown method: {}";
constexpr std::string_view kPong = "pong";

constexpr std::array<std::string_view, 13> kCancellableMethods = {
    "tool.execute",
    "ocr.check",
    "ocr.install",
    "ocr.recognize",
    "images.save",
    "images.delete-conversation",
    "session.append",
    "session.append-all",
    "session.delete",
    "session.edit-message",
    "session.delete-intent",
    "session.delete-message",
    "session.save-compaction",
};

Response ping(const RequestContext& context) {
  return Response::ok(context.request.id, std::string(kPong));
}

Response version(const RequestContext& context) {
  return Response::ok(context.request.id, std::string(vorandel_platform::kVersion));
}

// The dispatcher's own answers.
constexpr std::array<Route<MethodHandler>, 2> kOwnRoutes = {{
    {"ping", ping},
    {"version", version},
}};
constexpr MethodRoutes kOwnTable{"", kOwnRoutes, nullptr};

// Ping first: it is what a host sends most.
const std::array<const MethodRoutes*, 13> kFamilies = {
    &kOwnTable,         &permission::routes(), &rollback::routes(), &config::routes(),
    &hooks::routes(),   &images::routes(),     &ocr::routes(),      &python_runtime::routes(),
    &session::routes(), &skills::routes(),     &temporal::routes(), &tool::routes(),
    &weixin::routes()};

}  // namespace

bool is_streaming_method(std::string_view method) { return method.starts_with("agent."); }

bool is_cancellable_method(std::string_view method) {
  return std::find(kCancellableMethods.begin(), kCancellableMethods.end(), method) !=
         kCancellableMethods.end();
}

Response dispatch(const RequestContext& context) {
  const protocol::Request& request = context.request;
  if (!profile::allows_method(context.server.profile, request.method)) {
    return refused_by_profile(context);
  }
  for (const MethodRoutes* family : kFamilies) {
    if (MethodHandler handler = find_route(*family, request.method)) return handler(context);
  }
  return unknown_method(context, kUnknownMethod);
}

std::span<const MethodRoutes* const> method_families() { return kFamilies; }

Response handle(const protocol::Request& request) {
  try {
    // A single request writes no lines: what it would send has no reader.
    auto [lines, unread] = vorandel_platform::make_channel<std::string>();
    ServerState state(profile::RuntimeProfile::Local, std::move(lines), std::nullopt);
    return dispatch({request, vorandel_platform::CancellationToken(), state});
  } catch (...) {
    return request_failed(request);  // memory ran out, say
  }
}

}  // namespace vorandel_cli_core::handler
