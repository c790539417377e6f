#pragma once

// The program the end-to-end tests drive, built beside them.

#include <string>

namespace vorandel_cli_core::testing {

inline const std::string kVorandelBinary =
    std::string(VORANDEL_BINARY_DIR) + "/vorandel-cli/vorandel";

}  // namespace vorandel_cli_core::testing
