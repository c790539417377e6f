#pragma once

// "temporal.resolve" (the dispatcher has checked the name).

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::temporal {

protocol::Response handle(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler::temporal
