#pragma once

// The log target of the deletion work's events, its sweeps' and its background threads' alike.

#include <string_view>

namespace vorandel_session::deletion {

inline constexpr std::string_view kLogTarget = "vorandel_session::deletion";

}  // namespace vorandel_session::deletion
