#pragma once

// Every "backup." method, unknown names included.

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::rollback {

protocol::Response handle(const protocol::Request& request, const SecurityContext& security);

}  // namespace vorandel_cli_core::handler::rollback
