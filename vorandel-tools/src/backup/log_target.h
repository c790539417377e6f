#pragma once

// The log target of every checkpoint event, whichever file logs it.

#include <string_view>

namespace vorandel_tools::backup {

inline constexpr std::string_view kLogTarget = "vorandel_tools::backup";

}  // namespace vorandel_tools::backup
