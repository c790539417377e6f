#pragma once

// Small reply helpers shared by the handler families.

#include "vorandel_cli_core/protocol.h"

namespace vorandel_cli_core::handler {

inline constexpr const char* kNotAvailable = "{} is not available in this build";

// -3 for a method whose service has not been built into this program yet.
protocol::Response not_available(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler
