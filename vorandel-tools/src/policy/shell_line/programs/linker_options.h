#pragma once

// The names of the linkers' options (linker_options.cpp), each table sorted
// for OptionGrammar::sorted_names.

#include <span>
#include <string_view>

namespace vorandel_tools::policy::shell_line {

struct LinkerNames {
  // Options that take no value, or one after "=".
  std::span<const std::string_view> flags;
  // Options that take the next word as their value, or one glued to them.
  std::span<const std::string_view> values;
};

LinkerNames ld_names();
LinkerNames gold_names();
LinkerNames lld_names();
LinkerNames mold_names();

}  // namespace vorandel_tools::policy::shell_line
