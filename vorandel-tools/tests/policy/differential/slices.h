#pragma once

// A share of a corpus, so that its lines can be checked by several programs
// side by side (`--slice K/N`; CTest runs each corpus as such slices).
//
// Slice K of N holds every N-th line from the K-th on, not the K-th run of
// lines: the generator writes each family's lines together, and families
// cost very differently (zsh's own constructs, and lines that run again
// under every awk and sed, take several times an ordinary line's time), so
// that slices cut in runs would take very different times while every
// interleaved slice holds its share of each family. The N slices together
// hold every line once, whatever N.

#include <optional>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::differential {

struct Slice {
  int index = 1;  // K, from 1
  int count = 1;  // N
};

// "K/N" with 1 <= K <= N, in decimal digits only.
std::optional<Slice> slice_named(std::string_view text);

// The items of the slice, in their order.
template <typename Item>
std::vector<Item> slice_of(const std::vector<Item>& items, Slice slice) {
  std::vector<Item> share;
  for (std::size_t i = static_cast<std::size_t>(slice.index - 1); i < items.size();
       i += static_cast<std::size_t>(slice.count)) {
    share.push_back(items[i]);
  }
  return share;
}

}  // namespace vorandel_tools::policy::differential
