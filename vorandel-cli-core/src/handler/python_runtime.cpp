// The "python-runtime." methods: the prewarm of the managed Python runtime of
// a workspace or a session's scratch directory, read, started or abandoned.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "handler/reply.h"
#include "handler/routes.h"
#include "handler/tool/registry.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_tools/python/prewarm.h"
#include "vorandel_tools/python/toolchain.h"

namespace vorandel_cli_core::handler::python_runtime {
namespace {

namespace runtime = vorandel_tools::python_runtime;
using Json = nlohmann::json;

constexpr std::string_view kUnknownPythonRuntimeMethod = "unknown python-runtime method: {}";

// Gives the shared unknown_method reply the one-argument form that the route table needs.
protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownPythonRuntimeMethod);
}

// The directories a request names, and which of them should host the runtime:
// "workspace" and "session-scratch" exactly, anything else the automatic order.
struct RuntimeRequest {
  runtime::PythonRuntimeTarget target;
  runtime::PythonRuntimeScope scope = runtime::PythonRuntimeScope::Auto;
};

// All three methods read their request here, so the same params lead status, prepare and abandon
// to the same target and scope. Absent params become a JSON null and are passed on to the
// resolvers, so none of the methods answers "missing params".
RuntimeRequest resolve_runtime_request(const RequestContext& context) {
  const Json params = context.request.params.value_or(Json());
  RuntimeRequest resolved;
  resolved.target.cwd = tool::resolve_cwd(params);
  if (auto workspace = tool::resolve_workspace(params)) resolved.target.workspace = *workspace;
  if (auto runtime_cwd = tool::resolve_runtime_cwd(params)) {
    resolved.target.runtime_cwd = *runtime_cwd;
  }
  // An empty optional equals no text, so an absent scope leaves Auto in place. The comparison is
  // case-sensitive: "Workspace" also means Auto.
  const auto scope = vorandel_platform::lenient_member<std::string>(params, "runtime_scope");
  if (scope == "workspace") resolved.scope = runtime::PythonRuntimeScope::Workspace;
  if (scope == "session-scratch") resolved.scope = runtime::PythonRuntimeScope::SessionScratch;
  return resolved;
}

// The "snapshot" member is always present and is null when there is none, so a host can tell that
// case from an error.
Json snapshot_reply(const std::optional<runtime::PythonRuntimePrewarmSnapshot>& snapshot) {
  return Json{{"snapshot", snapshot ? runtime::to_json(*snapshot) : Json(nullptr)}};
}

protocol::Response status(const RequestContext& context) {
  const auto resolved = resolve_runtime_request(context);
  return protocol::Response::ok(
      context.request.id,
      snapshot_reply(runtime::get_python_runtime_prewarm_snapshot_with_runtime_cwd(
          resolved.target, resolved.scope)));
}

// Starting returns at once: the preparation runs on a thread of its own.
protocol::Response prepare(const RequestContext& context) {
  const auto resolved = resolve_runtime_request(context);
  auto started = runtime::start_python_runtime_prewarm_with_runtime_cwd(
      resolved.target, resolved.scope, runtime::current_python_toolchain());
  // A prewarm that cannot be started is reported as an invalid request with the runtime's own
  // error text. Faults that arise later, on the preparing thread, cannot appear in this reply.
  if (!started) {
    return protocol::Response::err(context.request.id, protocol::kInvalidRequest, started.error());
  }
  return protocol::Response::ok(context.request.id, snapshot_reply(*started));
}

// The reply is the same whether or not a prewarm was there to abandon.
protocol::Response abandon(const RequestContext& context) {
  const auto resolved = resolve_runtime_request(context);
  runtime::abandon_python_runtime_prewarm_with_runtime_cwd(resolved.target, resolved.scope);
  return protocol::Response::ok(context.request.id, Json{{"ok", true}});
}

constexpr std::array<Route<MethodHandler>, 3> kRoutes = {{
    {"python-runtime.status", status},
    {"python-runtime.prepare", prepare},
    {"python-runtime.abandon", abandon},
}};

// Unlike a table of exact names, this one claims a prefix and brings its own fallback, which
// answers "python-runtime.foo" with "unknown python-runtime method: python-runtime.foo".
constexpr MethodRoutes kTable{"python-runtime.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::python_runtime
