// The "backup." methods: the checkpoints of a workspace and rolling back to
// them. Only a stdio server keeps checkpoints; the service itself is not built
// yet, so with a server every name under the prefix answers -3 "… is not
// available in this build".

#include "handler/reply.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::rollback {
namespace {

protocol::Response any(const RequestContext& context) {
  if (!context.server.security) {
    return protocol::Response::err(context.request.id, protocol::kFailed,
                                   std::string(kNoSecurityContext));
  }
  return not_available(context);
}

constexpr MethodRoutes kTable{"backup.", {}, any};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::rollback
