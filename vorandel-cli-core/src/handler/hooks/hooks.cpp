// The "hooks." methods: list the user's hooks with their trust state, enable or
// disable one, trust one's current content.

#include <array>

#include "handler/hooks/discovery.h"
#include "handler/hooks/state.h"
#include "handler/reply.h"
#include "handler/routes.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

using Json = nlohmann::json;
using protocol::Response;
using vorandel_platform::lenient_field;

constexpr std::string_view kUnknownHooksMethod = "unknown hooks method: {}";
constexpr std::string_view kMissingKey = "missing params.key";
constexpr std::string_view kMissingEnabled = "missing params.enabled";
constexpr std::string_view kMissingHash = "missing params.current_hash";

// Every member is read leniently: one of another type counts as absent, and so
// do all of them when the params are not an object.
struct HooksParams {
  std::optional<std::string> config_path;
  std::optional<std::string> cwd;
  std::optional<std::string> key;
  std::optional<bool> enabled;
  std::optional<std::string> current_hash;
};

HooksParams read_params(const protocol::Params& params) {
  HooksParams p;
  if (!params || !params->is_object()) return p;
  // Lenient fields cannot fail, and request params hold no duplicate keys.
  (void)vorandel_platform::read_struct(
      *params, "Params",
      {lenient_field("config_path", p.config_path), lenient_field("cwd", p.cwd),
       lenient_field("key", p.key), lenient_field("enabled", p.enabled),
       lenient_field("current_hash", p.current_hash)});
  return p;
}

Response invalid(const RequestContext& context, std::string_view message) {
  return Response::err(context.request.id, protocol::kInvalidRequest, std::string(message));
}

Response failed(const RequestContext& context, const HookStateError& error) {
  return Response::err(context.request.id, protocol::kFailed, error.message());
}

// Never fails: unreadable files are reported in the result.
Response list(const RequestContext& context) {
  HooksParams p = read_params(context.request.params);
  return Response::ok(context.request.id, to_json(discover_hooks(p.config_path, p.cwd)));
}

Response set_enabled(const RequestContext& context) {
  if (!context.request.params) return invalid(context, kMissingParams);
  HooksParams p = read_params(context.request.params);
  if (!p.key) return invalid(context, kMissingKey);
  if (!p.enabled) return invalid(context, kMissingEnabled);
  if (auto stored = set_hook_enabled(p.config_path, *p.key, *p.enabled, context.cancel); !stored) {
    return failed(context, stored.error());
  }
  return Response::ok(context.request.id,
                      Json{{"enabled", *p.enabled}, {"key", *p.key}, {"ok", true}});
}

Response trust(const RequestContext& context) {
  if (!context.request.params) return invalid(context, kMissingParams);
  HooksParams p = read_params(context.request.params);
  if (!p.key) return invalid(context, kMissingKey);
  if (!p.current_hash) return invalid(context, kMissingHash);
  if (auto stored = trust_hook(p.config_path, *p.key, *p.current_hash, context.cancel); !stored) {
    return failed(context, stored.error());
  }
  return Response::ok(context.request.id,
                      Json{{"key", *p.key}, {"ok", true}, {"trusted_hash", *p.current_hash}});
}

Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownHooksMethod);
}

constexpr std::array<Route<MethodHandler>, 3> kRoutes = {{
    {"hooks.list", list},
    {"hooks.set-enabled", set_enabled},
    {"hooks.trust", trust},
}};

constexpr MethodRoutes kTable{"hooks.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::hooks
