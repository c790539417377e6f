#include "vorandel_ai/sse_parser.h"

namespace vorandel_ai::sse {

// Well-formed sequences as Unicode lists them: the first byte fixes the length
// and the range of the second byte (no overlong forms, no surrogates, nothing
// above U+10FFFF); later continuation bytes are 80..BF.
std::size_t Utf8Checker::valid_prefix(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = data[i];
    if (pending_ > 0) {
      if (byte < low_ || byte > high_) return i;
      --pending_;
      low_ = 0x80;
      high_ = 0xBF;
      continue;
    }
    if (byte < 0x80) continue;
    if (byte >= 0xC2 && byte <= 0xDF) {
      pending_ = 1;
    } else if (byte == 0xE0) {
      pending_ = 2;
      low_ = 0xA0;
    } else if (byte == 0xED) {
      pending_ = 2;
      high_ = 0x9F;
    } else if (byte >= 0xE1 && byte <= 0xEF) {
      pending_ = 2;
    } else if (byte == 0xF0) {
      pending_ = 3;
      low_ = 0x90;
    } else if (byte == 0xF4) {
      pending_ = 3;
      high_ = 0x8F;
    } else if (byte >= 0xF1 && byte <= 0xF3) {
      pending_ = 3;
    } else {
      return i;
    }
  }
  return size;
}

}  // namespace vorandel_ai::sse
