// The request dispatcher: profile check, then exact names, then prefixes. Each
// family's handler lives in its own file; this table only says where a name goes
// and what the handler is given.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "vorandel_cli_core/handler/config.h"
#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_cli_core/handler/hooks.h"
#include "vorandel_cli_core/handler/images.h"
#include "vorandel_cli_core/handler/ocr.h"
#include "vorandel_cli_core/handler/permission.h"
#include "vorandel_cli_core/handler/python_runtime.h"
#include "vorandel_cli_core/handler/rollback.h"
#include "vorandel_cli_core/handler/session.h"
#include "vorandel_cli_core/handler/skills.h"
#include "vorandel_cli_core/handler/temporal.h"
#include "vorandel_cli_core/handler/tool.h"
#include "vorandel_cli_core/handler/weixin.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/version.h"

namespace vorandel_cli_core::handler {
namespace {

using protocol::Request;
using protocol::Response;

constexpr const char* kLogTarget = "vorandel_cli_core::handler";

constexpr const char* kNotAllowedInCloud = "method is not allowed in cloud profile: {}";
constexpr const char* kUnknownMethod = "unknown method: {}";
constexpr const char* kUnknownConfigMethod = "unknown config method: {}";
constexpr const char* kUnknownHooksMethod = "unknown hooks method: {}";
constexpr const char* kUnknownOcrMethod = "unknown OCR method: {}";
constexpr const char* kUnknownPythonRuntimeMethod = "unknown python-runtime method: {}";
constexpr const char* kUnknownTemporalMethod = "unknown temporal method: {}";
constexpr char kNoPermissionBroker[] = "permission broker not available";
constexpr char kNoSecurityContext[] = "security context not available";
constexpr const char* kMissingPath = "missing params.path";
constexpr const char* kBackupSessionFailed = "failed to create backup session: {}";
constexpr const char* kCheckpointsUnavailable = "checkpoints are not available in this build";
constexpr const char* kPong = "pong";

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
    "session.save-compaction"};

// What one dispatcher call hands to a route.
struct Call {
  const Request& request;
  profile::RuntimeProfile profile;
  OptionalToken& token;
  OptionalSecurity& security;
};

using RouteFn = Response (*)(Call&);

struct Route {
  std::string_view name;  // exact name, or a prefix ending in "."
  RouteFn run;
};

Response unknown(const Request& request, const char* text) {
  return Response::err(request.id, protocol::kUnknownMethod, fmt::format(fmt::runtime(text), request.method));
}

// A family whose dispatcher-side table maps full names to commands.
template <std::size_t N>
Response run_command(const Request& request,
                     const std::array<std::pair<std::string_view, Response (*)(const Request&)>,
                                      N>& commands,
                     const char* unknown_text) {
  for (const auto& [name, command] : commands) {
    if (request.method == name) return command(request);
  }
  return unknown(request, unknown_text);
}

Response route_config(Call& call) {
  static constexpr std::array<std::pair<std::string_view, Response (*)(const Request&)>, 18>
      kCommands = {{{"config.load", config::cmd_load},
                    {"config.save", config::cmd_save},
                    {"config.path", config::cmd_path},
                    {"config.get-default", config::cmd_get_default},
                    {"config.set-default", config::cmd_set_default},
                    {"config.get-provider", config::cmd_get_provider},
                    {"config.add-provider", config::cmd_add_provider},
                    {"config.edit-provider", config::cmd_edit_provider},
                    {"config.remove-provider", config::cmd_remove_provider},
                    {"config.get-language", config::cmd_get_language},
                    {"config.set-language", config::cmd_set_language},
                    {"config.get-skills-root", config::cmd_get_skills_root},
                    {"config.set-skills-root", config::cmd_set_skills_root},
                    {"config.get-system-prompt", config::cmd_get_system_prompt},
                    {"config.set-system-prompt", config::cmd_set_system_prompt},
                    {"config.get-default-system-prompt", config::cmd_get_default_system_prompt},
                    {"config.get-channel", config::cmd_get_channel},
                    {"config.set-channel", config::cmd_set_channel}}};
  return run_command(call.request, kCommands, kUnknownConfigMethod);
}

Response route_hooks(Call& call) {
  static constexpr std::array<std::pair<std::string_view, Response (*)(const Request&)>, 3>
      kCommands = {{{"hooks.list", hooks::cmd_list},
                    {"hooks.set-enabled", hooks::cmd_set_enabled},
                    {"hooks.trust", hooks::cmd_trust}}};
  return run_command(call.request, kCommands, kUnknownHooksMethod);
}

Response route_ocr(Call& call) {
  const Request& request = call.request;
  static constexpr std::array<std::string_view, 4> kMethods = {"ocr.status", "ocr.check",
                                                               "ocr.install", "ocr.recognize"};
  if (std::find(kMethods.begin(), kMethods.end(), request.method) == kMethods.end()) {
    return unknown(request, kUnknownOcrMethod);
  }
  if (request.method == "ocr.recognize") {
    bool has_path = request.params && request.params->is_object() &&
                    request.params->contains("path");
    if (!has_path) return Response::err(request.id, protocol::kInvalidRequest, kMissingPath);
  }
  return ocr::handle(request, call.token);
}

Response route_python_runtime(Call& call) {
  const Request& request = call.request;
  if (request.method != "python-runtime.status" && request.method != "python-runtime.prepare" &&
      request.method != "python-runtime.abandon") {
    return unknown(request, kUnknownPythonRuntimeMethod);
  }
  return python_runtime::handle(request);
}

Response route_temporal(Call& call) {
  if (call.request.method != "temporal.resolve") {
    return unknown(call.request, kUnknownTemporalMethod);
  }
  return temporal::handle(call.request);
}

// The permission rows: the security-context test comes before anything else.
template <class Handle, Handle SecurityContext::*member, const char* missing_text,
          Response (*handler)(const Request&, const Handle&)>
Response route_permission(Call& call) {
  if (!call.security) return Response::err(call.request.id, protocol::kFailed, missing_text);
  return handler(call.request, (*call.security).*member);
}

using PolicyHandle = permission::PolicyEngineHandle;
using BrokerHandle = permission::PermissionBrokerHandle;

constexpr std::array<Route, 7> kExactRoutes = {{
    {"ping", [](Call& call) { return Response::ok(call.request.id, kPong); }},
    {"version",
     [](Call& call) { return Response::ok(call.request.id, vorandel_platform::kVersion); }},
    {"permission.respond",
     route_permission<BrokerHandle, &SecurityContext::permission_broker, kNoPermissionBroker,
                      permission::handle_respond>},
    {"permission.set_hold",
     route_permission<BrokerHandle, &SecurityContext::permission_broker, kNoPermissionBroker,
                      permission::handle_set_hold>},
    {"permission.set_yolo_mode",
     route_permission<PolicyHandle, &SecurityContext::policy_engine, kNoSecurityContext,
                      permission::handle_set_yolo_mode>},
    {"permission.get_yolo_mode",
     route_permission<PolicyHandle, &SecurityContext::policy_engine, kNoSecurityContext,
                      permission::handle_get_yolo_mode>},
    {"permission.grant_session",
     route_permission<PolicyHandle, &SecurityContext::policy_engine, kNoSecurityContext,
                      permission::handle_grant_session>},
}};

constexpr std::array<Route, 11> kPrefixRoutes = {{
    {"backup.",
     [](Call& call) {
       if (!call.security) {
         return Response::err(call.request.id, protocol::kFailed, kNoSecurityContext);
       }
       return rollback::handle(call.request, *call.security);
     }},
    {"config.", route_config},
    {"hooks.", route_hooks},
    {"images.", [](Call& call) { return images::handle(call.request, call.token); }},
    {"ocr.", route_ocr},
    {"python-runtime.", route_python_runtime},
    {"session.",
     [](Call& call) { return session::handle(call.request, call.token, call.security); }},
    {"skills.", [](Call& call) { return skills::handle(call.request); }},
    {"temporal.", route_temporal},
    {"tool.",
     [](Call& call) {
       return tool::handle_with_profile(call.request, call.profile, call.token, call.security);
     }},
    {"weixin.", [](Call& call) { return weixin::handle(call.request); }},
}};

}  // namespace

bool is_streaming_method(std::string_view method) { return method.starts_with("agent."); }

bool is_cancellable_method(std::string_view method) {
  return std::find(kCancellableMethods.begin(), kCancellableMethods.end(), method) !=
         kCancellableMethods.end();
}

Response handle_with_profile(const Request& request, profile::RuntimeProfile profile,
                             OptionalToken token, OptionalSecurity security) {
  if (!profile::allows_method(profile, request.method)) {
    return Response::err(request.id, protocol::kUnknownMethod,
                         fmt::format(kNotAllowedInCloud, request.method));
  }
  Call call{request, profile, token, security};
  for (const auto& route : kExactRoutes) {
    if (request.method == route.name) return route.run(call);
  }
  for (const auto& route : kPrefixRoutes) {
    if (std::string_view(request.method).starts_with(route.name)) return route.run(call);
  }
  return unknown(request, kUnknownMethod);
}

Response handle(const Request& request) {
  return handle_with_profile(request, profile::RuntimeProfile::Local, std::nullopt, std::nullopt);
}

BackupManagerHandle SecurityContext::ensure_backup(const std::string& workspace) const {
  BackupManagerMap& map = *backup_managers;
  {
    std::shared_lock read(map.mutex);
    if (auto it = map.managers.find(workspace); it != map.managers.end()) return it->second;
  }
  // Held across the creation, so two first requests for one workspace share one
  // manager.
  std::unique_lock write(map.mutex);
  if (auto it = map.managers.find(workspace); it != map.managers.end()) return it->second;
  auto created = map.create_session
                     ? map.create_session(workspace)
                     : vorandel_platform::Result<BackupManagerHandle>(
                           vorandel_platform::Failure{std::string(kCheckpointsUnavailable)});
  if (!created) {
    vorandel_platform::log_warn(kLogTarget, fmt::format(kBackupSessionFailed, created.error()));
    return nullptr;
  }
  map.managers.emplace(workspace, *created);
  return *created;
}

}  // namespace vorandel_cli_core::handler
