// Placeholder until this family's service is built: every method answers -3
// "… is not available in this build". Replace this file with the real handlers.

#include "vorandel_cli_core/handler/images.h"
#include "vorandel_cli_core/handler/reply.h"

namespace vorandel_cli_core::handler::images {

protocol::Response handle(const protocol::Request& request, OptionalToken /*token*/) {
  return not_available(request);
}

}  // namespace vorandel_cli_core::handler::images
