#pragma once

// Every "session." method, unknown names included.

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::session {

protocol::Response handle(const protocol::Request& request, OptionalToken token, OptionalSecurity security);

}  // namespace vorandel_cli_core::handler::session
