/*
 * Handlers that turn one request into one reply, split by the shared object they are given: the
 * broker or the policy engine, never both.
 */
#pragma once

// The permission methods. The dispatcher checks that a security context exists
// before it calls them.

#include <memory>

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::permission {

using PolicyEngineHandle = std::shared_ptr<vorandel_tools::policy::PolicyEngine>;
using PermissionBrokerHandle = std::shared_ptr<PermissionBroker>;

// The handle is borrowed by reference, so the caller's pointer must stay alive until the call
// returns.
protocol::Response handle_respond(const protocol::Request& request,
                                  const PermissionBrokerHandle& broker);
protocol::Response handle_set_hold(const protocol::Request& request,
                                   const PermissionBrokerHandle& broker);
// Only the pointer is const, not the engine behind it, so a change made here is seen by every
// holder of that engine.
protocol::Response handle_set_yolo_mode(const protocol::Request& request,
                                        const PolicyEngineHandle& policy);
protocol::Response handle_get_yolo_mode(const protocol::Request& request,
                                        const PolicyEngineHandle& policy);
protocol::Response handle_grant_session(const protocol::Request& request,
                                        const PolicyEngineHandle& policy);

}  // namespace vorandel_cli_core::handler::permission
