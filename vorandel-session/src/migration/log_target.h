#pragma once

// The log target of the legacy store migration's events.

#include <string_view>

namespace vorandel_session::migration {

inline constexpr std::string_view kLogTarget = "vorandel_session::migration";

}  // namespace vorandel_session::migration
