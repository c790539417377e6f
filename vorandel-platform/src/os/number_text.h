#pragma once

// Numbers read from text the same way on every system.

#include <optional>
#include <string_view>

namespace vorandel_platform::os {

// The double nearest to the decimal number `text`, which the caller has checked to have
// JSON's form ("-12.5e-3"), read as the "C" locale reads it whatever the process's locale.
// A magnitude too small for a double rounds to zero; nullopt for one too large.
//
// For the standard libraries without std::from_chars for doubles (Apple's), and for the
// numbers beyond the range of a double, where std::from_chars gives no value at all.
std::optional<double> decimal_to_double(std::string_view text);

}  // namespace vorandel_platform::os
