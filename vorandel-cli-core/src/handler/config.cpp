// The "config." methods. Their service is not built yet: every one answers -3
// "… is not available in this build".

#include <array>

#include "handler/reply.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::config {
namespace {

constexpr std::string_view kUnknownConfigMethod = "unknown config method: {}";

protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownConfigMethod);
}

constexpr std::array<Route<MethodHandler>, 18> kRoutes = {{
    {"config.load", not_available},
    {"config.save", not_available},
    {"config.path", not_available},
    {"config.get-default", not_available},
    {"config.set-default", not_available},
    {"config.get-provider", not_available},
    {"config.add-provider", not_available},
    {"config.edit-provider", not_available},
    {"config.remove-provider", not_available},
    {"config.get-language", not_available},
    {"config.set-language", not_available},
    {"config.get-skills-root", not_available},
    {"config.set-skills-root", not_available},
    {"config.get-system-prompt", not_available},
    {"config.set-system-prompt", not_available},
    {"config.get-default-system-prompt", not_available},
    {"config.get-channel", not_available},
    {"config.set-channel", not_available},
}};

constexpr MethodRoutes kTable{"config.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::config
