#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorandel_platform {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// SipHash-1-3 keyed with sixteen zero bytes over exactly the given bytes. The
// caller composes the input (for example text followed by a 0xFF terminator).
std::uint64_t siphash13(std::string_view bytes);

// siphash13 written in lower-case hexadecimal without leading zeros (1 to 16
// digits).
std::string siphash13_hex(std::string_view bytes);

}  // namespace vorandel_platform
