#pragma once

// The names of the options gcc and clang take (compiler_options.cpp), each
// table sorted for OptionGrammar::sorted_names.

#include <span>
#include <string_view>

namespace vorandel_tools::policy::shell_line {

// Options that take no value ("-c", "-Wall", "-fPIC").
std::span<const std::string_view> compiler_flag_names();
// Options that take the next word as their value, or one glued to them
// ("-o", "-I", "-Xlinker").
std::span<const std::string_view> compiler_value_names();
// Options whose value is glued to them only ("-O", "-std=", "-Wl,").
std::span<const std::string_view> compiler_glued_names();

}  // namespace vorandel_tools::policy::shell_line
