#pragma once

// Every "images." method, unknown names included.

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::images {

protocol::Response handle(const protocol::Request& request, OptionalToken token);

}  // namespace vorandel_cli_core::handler::images
