#include "vorandel_cli_core/handler/reply.h"

#include <fmt/format.h>

namespace vorandel_cli_core::handler {

protocol::Response not_available(const protocol::Request& request) {
  return protocol::Response::err(request.id, protocol::kFailed,
                                 fmt::format(kNotAvailable, request.method));
}

}  // namespace vorandel_cli_core::handler
