#pragma once

// How single keys, strings and floats are spelled in the TOML we write.

#include <string>
#include <string_view>

namespace vorandel_config::toml_text {

// Bare when made of ASCII letters, digits, "-" and "_"; otherwise quoted.
std::string key(std::string_view key);

// The first form that can hold the text: basic, literal, multi-line basic,
// multi-line literal, then escaped basic (multi-line when it holds a line feed).
std::string string(std::string_view text);

// Plain decimal, the fewest digits that read back to the same value, ".0" on
// whole numbers; with an exponent where the plain form is too long to read back;
// "nan", "inf", "-inf" for the values TOML spells that way.
std::string floating(double value);

}  // namespace vorandel_config::toml_text
