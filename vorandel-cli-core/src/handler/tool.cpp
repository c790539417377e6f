// The "tool." methods: "tool.list" and "tool.execute" ("tool.update" and
// "tool.respond" are answered by the stdio server as they arrive). The registry
// they run on is not built yet: once their params are checked, both answer -3
// "… is not available in this build".

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "handler/reply.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::tool {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kUnknownToolMethod = "unknown tool method: {}";
constexpr std::string_view kInvalidKind =
    "invalid kind: {} (expected \"static\" | \"deferred\" | \"all\")";
constexpr std::array<std::string_view, 3> kKinds = {"static", "deferred", "all"};

protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownToolMethod);
}

// The kind is params "kind" when it is a string, else "all".
protocol::Response list(const RequestContext& context) {
  const protocol::Request& request = context.request;
  std::string kind = "all";
  if (request.params && request.params->is_object()) {
    auto it = request.params->find("kind");
    if (it != request.params->end() && it->is_string()) kind = it->get<std::string>();
  }
  if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) {
    std::string quoted = Json(kind).dump(-1, ' ', false, Json::error_handler_t::replace);
    return protocol::Response::err(request.id, protocol::kInvalidRequest,
                                   fmt::format(kInvalidKind, quoted));
  }
  return not_available(context);
}

constexpr std::array<Route<MethodHandler>, 2> kRoutes = {{
    {"tool.list", list},
    {"tool.execute", not_available},
}};

constexpr MethodRoutes kTable{"tool.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::tool
