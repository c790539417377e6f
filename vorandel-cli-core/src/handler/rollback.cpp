// The "backup." methods: the checkpoints of a workspace. The host marks where each turn
// begins, lists the turns that recorded changes, and rolls the workspace back to the end of
// one of them. Only a stdio server keeps checkpoints (one manager per workspace for the life
// of the process, in its security context); the command line's requests are refused.

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "handler/reply.h"
#include "handler/routes.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/logging.h"
#include "vorandel_tools/backup/manager.h"

namespace vorandel_cli_core::handler::rollback {
namespace {

using nlohmann::json;
using protocol::Request;
using protocol::Response;

constexpr std::string_view kLogTarget = "vorandel_cli_core::handler::rollback";
constexpr std::string_view kUnknownBackupMethod = "unknown backup method: {}";
constexpr std::string_view kMissingTurnId = "missing params.turn_id";
constexpr std::string_view kMissingWorkspace = "missing params.workspace";
constexpr std::string_view kNoManager = "failed to initialize backup manager";
constexpr std::string_view kNoSession = "no backup session active";
constexpr std::string_view kListTurnsFailed = "list-turns failed: {}";
constexpr std::string_view kRollbackFailed = "rollback failed: {}";

// Every param of the family; a value that is not a JSON string counts as missing.
struct BackupParams {
  std::optional<std::string> turn_id;
  std::optional<std::string> workspace;
};

// Keys are looked up only in an object; any other params leave every key missing.
vorandel_platform::ReadResult<BackupParams> read_params(const json& params) {
  using vorandel_platform::lenient_field;
  BackupParams p;
  if (!params.is_object()) return p;
  auto status = vorandel_platform::read_struct(
      params, "BackupParams",
      {lenient_field("turn_id", p.turn_id), lenient_field("workspace", p.workspace)});
  return vorandel_platform::finish(std::move(status), std::move(p));
}

// What one method gets.
struct Call {
  const Request& request;
  const BackupParams& params;
  const SecurityContext& security;
};

Response invalid(const Call& call, std::string text) {
  return Response::err(call.request.id, protocol::kInvalidRequest, std::move(text));
}

Response failed(const Call& call, std::string text) {
  return Response::err(call.request.id, protocol::kFailed, std::move(text));
}

// The checks that begin-turn and rollback share; nothing when the params will do.
std::optional<Response> check_turn_params(const Call& call) {
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  if (!call.params.turn_id) return invalid(call, std::string(kMissingTurnId));
  if (!call.params.workspace) return invalid(call, std::string(kMissingWorkspace));
  return std::nullopt;
}

Response begin_turn(const Call& call) {
  if (auto refused = check_turn_params(call)) return std::move(*refused);
  BackupManagerHandle manager = call.security.ensure_backup(*call.params.workspace);
  if (!manager) return failed(call, std::string(kNoManager));
  // A turn id names a folder; one that cannot is refused, and the turn in progress goes on.
  if (auto begun = manager->begin_turn(*call.params.turn_id); !begun) {
    return invalid(call, begun.error().message());
  }
  vorandel_platform::log_info(kLogTarget, "backup: turn started",
                              {{"turn_id", *call.params.turn_id}});
  return Response::ok(call.request.id, json{{"ok", true}});
}

Response list_turns(const Call& call) {
  const json none{{"turns", json::array()}};
  if (!call.params.workspace) return Response::ok(call.request.id, none);
  BackupManagerHandle manager = call.security.find_backup(*call.params.workspace);
  if (!manager) return Response::ok(call.request.id, none);
  auto turns = manager->list_turns();
  if (!turns) {
    const std::string error = turns.error().message();
    vorandel_platform::log_warn(kLogTarget, "backup: list-turns failed", {{"error", error}});
    return failed(call, fmt::format(kListTurnsFailed, error));
  }
  return Response::ok(call.request.id, json{{"turns", std::move(*turns)}});
}

Response rollback(const Call& call) {
  if (auto refused = check_turn_params(call)) return std::move(*refused);
  BackupManagerHandle manager = call.security.ensure_backup(*call.params.workspace);
  if (!manager) return failed(call, std::string(kNoSession));
  const std::string& turn_id = *call.params.turn_id;
  auto restored = manager->restore_to_turn(turn_id);
  if (!restored) {
    const std::string error = restored.error().message();
    vorandel_platform::log_warn(kLogTarget, "backup: rollback failed",
                                {{"turn_id", turn_id}, {"error", error}});
    return failed(call, fmt::format(kRollbackFailed, error));
  }
  vorandel_platform::log_info(
      kLogTarget, "backup: rollback complete",
      {{"turn_id", turn_id},
       {"restored", std::to_string(restored->restored.size())},
       {"removed", std::to_string(restored->removed.size())},
       {"rolled_back", std::to_string(restored->rolled_back_turns.size())}});
  json reply{{"removed", std::move(restored->removed)},
             {"restored", std::move(restored->restored)},
             {"rolled_back_turns", std::move(restored->rolled_back_turns)}};
  // Changes that could not be undone (their copy is gone, or their folder now leads
  // elsewhere) are named, so that a partial rollback is not taken for a complete one.
  if (!restored->not_restored.empty()) {
    reply["not_restored"] = std::move(restored->not_restored);
  }
  return Response::ok(call.request.id, std::move(reply));
}

template <Response (*method)(const Call&)>
Response run(const RequestContext& context) {
  const Request& request = context.request;
  if (!context.server.security) {
    return Response::err(request.id, protocol::kFailed, std::string(kNoSecurityContext));
  }
  auto params = read_params(request.params.value_or(json()));
  if (!params)
    return Response::err(request.id, protocol::kInvalidRequest, params.error().message());
  return method(Call{request, *params, *context.server.security});
}

Response unknown(const RequestContext& context) {
  if (!context.server.security) {
    return Response::err(context.request.id, protocol::kFailed, std::string(kNoSecurityContext));
  }
  return unknown_method(context, kUnknownBackupMethod);
}

constexpr std::array<Route<MethodHandler>, 3> kRoutes = {{
    {"backup.begin-turn", run<begin_turn>},
    {"backup.list-turns", run<list_turns>},
    {"backup.rollback", run<rollback>},
}};

constexpr MethodRoutes kTable{"backup.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::rollback
