/*
 * Each handler works from the request alone, with no cancellation token, security state or profile
 * passed in, and returns one reply.
 */
#pragma once

// "hooks.list", "hooks.set-enabled" and "hooks.trust".

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::hooks {

protocol::Response cmd_list(const protocol::Request& request);
protocol::Response cmd_set_enabled(const protocol::Request& request);
protocol::Response cmd_trust(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler::hooks
