#pragma once

// The log target of every session-store event, whichever file logs it.

#include <string_view>

namespace vorandel_session::store {

inline constexpr std::string_view kLogTarget = "vorandel_session::store";

}  // namespace vorandel_session::store
