#pragma once

// Standard base64 (RFC 4648 alphabet with "+" and "/"), strict: "=" padding
// required, no white space or line breaks, no stray bits in the last symbol.

#include <string>
#include <string_view>

#include "vorandel_platform/result.h"

namespace vorandel_platform {

std::string base64_encode(std::string_view bytes);

// The decoded bytes, or a description of the first fault, e.g.
// "Invalid symbol 10, offset 4.", "Invalid input length.", "Invalid padding",
// "Invalid last symbol 66, offset 3.".
Result<std::string> base64_decode(std::string_view text);

}  // namespace vorandel_platform
