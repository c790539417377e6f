// The permission methods: exact names, no family prefix. They need the
// permission broker or the policy engine of a stdio server; neither is built
// yet, so with a server every one answers -3 "… is not available in this build".

#include <array>

#include "handler/reply.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::permission {
namespace {

constexpr std::string_view kNoPermissionBroker = "permission broker not available";

// The security-context test comes before anything else of the method.
template <const std::string_view& missing_text>
protocol::Response needs_security(const RequestContext& context) {
  if (!context.server.security) {
    return protocol::Response::err(context.request.id, protocol::kFailed,
                                   std::string(missing_text));
  }
  return not_available(context);
}

constexpr auto broker_method = needs_security<kNoPermissionBroker>;
constexpr auto policy_method = needs_security<kNoSecurityContext>;

constexpr std::array<Route<MethodHandler>, 5> kRoutes = {{
    {"permission.respond", broker_method},
    {"permission.set_hold", broker_method},
    {"permission.set_yolo_mode", policy_method},
    {"permission.get_yolo_mode", policy_method},
    {"permission.grant_session", policy_method},
}};

constexpr MethodRoutes kTable{"", kRoutes, nullptr};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::permission
