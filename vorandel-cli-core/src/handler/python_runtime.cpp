// The "python-runtime." methods. The managed Python runtime is not built yet:
// every one answers -3 "… is not available in this build".

#include <array>

#include "handler/reply.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::python_runtime {
namespace {

constexpr std::string_view kUnknownPythonRuntimeMethod = "unknown python-runtime method: {}";

protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownPythonRuntimeMethod);
}

constexpr std::array<Route<MethodHandler>, 3> kRoutes = {{
    {"python-runtime.status", not_available},
    {"python-runtime.prepare", not_available},
    {"python-runtime.abandon", not_available},
}};

constexpr MethodRoutes kTable{"python-runtime.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::python_runtime
