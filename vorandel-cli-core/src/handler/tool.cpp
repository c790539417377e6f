#include "vorandel_cli_core/handler/tool.h"

#include <fmt/format.h>

namespace vorandel_cli_core::handler::tool {
namespace {

using Json = nlohmann::json;
using protocol::Response;

constexpr const char* kUnknownToolMethod = "unknown tool method: {}";
constexpr const char* kInvalidKind =
    "invalid kind: {} (expected \"static\" | \"deferred\" | \"all\")";

std::optional<ToolListKind> parse_kind(std::string_view kind) {
  if (kind == "static") return ToolListKind::Static;
  if (kind == "deferred") return ToolListKind::Deferred;
  if (kind == "all") return ToolListKind::All;
  return std::nullopt;
}

Response list(const protocol::Request& request, profile::RuntimeProfile profile) {
  std::string kind = "all";
  if (request.params && request.params->is_object()) {
    auto it = request.params->find("kind");
    if (it != request.params->end() && it->is_string()) kind = it->get<std::string>();
  }
  auto parsed = parse_kind(kind);
  if (!parsed) {
    std::string quoted = Json(kind).dump(-1, ' ', false, Json::error_handler_t::replace);
    return Response::err(request.id, protocol::kInvalidRequest,
                         fmt::format(kInvalidKind, quoted));
  }
  auto schemas = list_schemas(request, profile, *parsed);
  if (!schemas) return Response::err(request.id, protocol::kFailed, schemas.error());
  std::size_t total = schemas->size();
  return Response::ok(request.id, Json{{"kind", kind},
                                       {"tools", Json(std::move(*schemas))},
                                       {"total", total}});
}

}  // namespace

Response handle_with_profile(const protocol::Request& request, profile::RuntimeProfile profile,
                             OptionalToken token, OptionalSecurity security) {
  if (request.method == "tool.list") return list(request, profile);
  if (request.method == "tool.execute") {
    return cmd_execute(request, profile, std::move(token), std::move(security));
  }
  return Response::err(request.id, protocol::kUnknownMethod,
                       fmt::format(kUnknownToolMethod, request.method));
}

}  // namespace vorandel_cli_core::handler::tool
