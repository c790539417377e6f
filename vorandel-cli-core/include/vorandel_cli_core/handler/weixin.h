#pragma once

// Every "weixin." method, unknown names included.

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::weixin {

protocol::Response handle(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler::weixin
