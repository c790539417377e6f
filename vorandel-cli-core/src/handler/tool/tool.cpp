// The "tool." methods: "tool.list" and "tool.execute" ("tool.update" and
// "tool.respond" are answered by the stdio server as they arrive).

#include <fmt/format.h>

#include <array>
#include <string>

#include "handler/reply.h"
#include "handler/routes.h"
#include "handler/tool/execute.h"
#include "handler/tool/registry.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::tool {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kUnknownToolMethod = "unknown tool method: {}";
constexpr std::string_view kInvalidKind =
    "invalid kind: {} (expected \"static\" | \"deferred\" | \"all\")";

protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownToolMethod);
}

// The kind as given, in double quotes, with its quotes and backslashes escaped.
std::string quote_kind(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The schemas of the registered tools of one kind ("static", "deferred" or "all", the
// default), in no particular order.
protocol::Response list(const RequestContext& context) {
  const protocol::Request& request = context.request;
  const Json params = request.params.value_or(Json::object());
  std::string kind = vorandel_platform::lenient_member<std::string>(params, "kind").value_or("all");
  if (kind != "static" && kind != "deferred" && kind != "all") {
    return protocol::Response::err(request.id, protocol::kInvalidRequest,
                                   fmt::format(kInvalidKind, quote_kind(kind)));
  }

  auto registry = build_registry({.cwd = resolve_cwd(params),
                                  .workspace = resolve_workspace(params),
                                  .runtime_cwd = resolve_runtime_cwd(params),
                                  .checkpoints = nullptr},
                                 context.server.profile);
  std::vector<Json> schemas = kind == "static"     ? registry.to_static_schemas()
                              : kind == "deferred" ? registry.to_deferred_schemas()
                                                   : registry.to_schemas();
  std::size_t total = schemas.size();
  return protocol::Response::ok(
      request.id, Json{{"kind", kind}, {"tools", std::move(schemas)}, {"total", total}});
}

constexpr std::array<Route<MethodHandler>, 2> kRoutes = {{
    {"tool.list", list},
    {"tool.execute", cmd_execute},
}};

constexpr MethodRoutes kTable{"tool.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::tool
