// The "session." methods. Their service is not built yet: every name under the
// prefix answers -3 "… is not available in this build".

#include "handler/reply.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::session {
namespace {

constexpr MethodRoutes kTable{"session.", {}, not_available};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::session
