#pragma once

// The log target of the stdio server's events, its reader's and its writer's alike.

#include <string_view>

namespace vorandel_cli_core::runtime::stdio {

inline constexpr std::string_view kLogTarget = "vorandel_cli_core::runtime::stdio";

}  // namespace vorandel_cli_core::runtime::stdio
