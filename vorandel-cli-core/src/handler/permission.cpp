// Placeholder until the permission broker and the policy engine are built: every
// method answers -3 "… is not available in this build". Replace this file.

#include "vorandel_cli_core/handler/permission.h"
#include "vorandel_cli_core/handler/reply.h"

namespace vorandel_cli_core::handler::permission {

protocol::Response handle_respond(const protocol::Request& request,
                                  const PermissionBrokerHandle& /*broker*/) {
  return not_available(request);
}

protocol::Response handle_set_hold(const protocol::Request& request,
                                   const PermissionBrokerHandle& /*broker*/) {
  return not_available(request);
}

protocol::Response handle_set_yolo_mode(const protocol::Request& request,
                                        const PolicyEngineHandle& /*policy*/) {
  return not_available(request);
}

protocol::Response handle_get_yolo_mode(const protocol::Request& request,
                                        const PolicyEngineHandle& /*policy*/) {
  return not_available(request);
}

protocol::Response handle_grant_session(const protocol::Request& request,
                                        const PolicyEngineHandle& /*policy*/) {
  return not_available(request);
}

}  // namespace vorandel_cli_core::handler::permission
