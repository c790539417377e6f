#pragma once

// The log target of every run_process event, whichever file logs it.

#include <string_view>

namespace vorandel_tools::run_process {

inline constexpr std::string_view kLogTarget = "vorandel_tools::run_process";

}  // namespace vorandel_tools::run_process
