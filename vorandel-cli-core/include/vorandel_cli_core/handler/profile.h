#pragma once

// Runtime profiles: how much a host may do through this process. Local (a desktop
// host on the user's own machine) allows everything; Cloud (a remote host) allows a
// fixed list of methods and tools and confines every path a tool touches to the
// request's workspace.

namespace vorandel_cli_core::handler::profile {

enum class RuntimeProfile { Local, Cloud };

}  // namespace vorandel_cli_core::handler::profile
