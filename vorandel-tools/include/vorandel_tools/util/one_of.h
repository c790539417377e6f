#pragma once

// Whether a text is one of a few names, for the small fixed lists the tools
// compare program names, options and tool names against.

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace vorandel_tools::util {

template <typename Names>
bool is_one_of(std::string_view text, const Names& names) {
  return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

inline bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

}  // namespace vorandel_tools::util
