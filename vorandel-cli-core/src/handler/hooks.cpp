// The "hooks." methods. Their service is not built yet: every one answers -3
// "… is not available in this build".

#include <array>

#include "handler/reply.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

constexpr std::string_view kUnknownHooksMethod = "unknown hooks method: {}";

protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownHooksMethod);
}

constexpr std::array<Route<MethodHandler>, 3> kRoutes = {{
    {"hooks.list", not_available},
    {"hooks.set-enabled", not_available},
    {"hooks.trust", not_available},
}};

constexpr MethodRoutes kTable{"hooks.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::hooks
