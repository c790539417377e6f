#pragma once

// What the fuzz targets share: a check that stops the run with a report libFuzzer
// records as a crash (with the input that caused it), and a cut of the input into
// the pieces a stream would deliver.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vorandel_fuzz {

// A broken promise of the code under test (a round trip that changed the value, ...).
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Pieces of `text` of the lengths 1..16 that `pattern` picks in turn, so that one input
// also tries how a reader copes with its bytes arriving in arbitrary chunks.
inline std::vector<std::string_view> cut_into_chunks(std::string_view text, uint8_t pattern) {
  std::vector<std::string_view> chunks;
  size_t step = 0;
  while (!text.empty()) {
    const size_t length = 1 + ((pattern >> (step % 8)) ^ step) % 16;
    chunks.push_back(text.substr(0, length));
    text.remove_prefix(std::min(length, text.size()));
    ++step;
  }
  return chunks;
}

}  // namespace vorandel_fuzz
