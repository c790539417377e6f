// Placeholder until this family's service is built: every method answers -3
// "… is not available in this build". Replace this file with the real handlers.

#include "vorandel_cli_core/handler/hooks.h"
#include "vorandel_cli_core/handler/reply.h"

namespace vorandel_cli_core::handler::hooks {

protocol::Response cmd_list(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_set_enabled(const protocol::Request& request) {
  return not_available(request);
}

protocol::Response cmd_trust(const protocol::Request& request) {
  return not_available(request);
}

}  // namespace vorandel_cli_core::handler::hooks
