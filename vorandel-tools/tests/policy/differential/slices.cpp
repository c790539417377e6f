/*
 * Turns "K/N" into a Slice that slice_of can step through, or nothing where either part is not a
 * plain number or K lies outside 1 to N.
 */
#include "policy/differential/slices.h"

#include <charconv>

namespace vorandel_tools::policy::differential {

namespace {

bool whole_number(std::string_view digits, int& value) {
  // from_chars would accept a minus sign, so the first character must be a digit.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  return error == std::errc{} && stop == end;
}

}  // namespace

std::optional<Slice> slice_named(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  Slice slice;
  // K >= 1 and K <= N also keep N from being 0, with which slice_of would never advance.
  if (!whole_number(text.substr(0, slash), slice.index) ||
      !whole_number(text.substr(slash + 1), slice.count) || slice.index < 1 ||
      slice.index > slice.count) {
    return std::nullopt;
  }
  return slice;
}

}  // namespace vorandel_tools::policy::differential
