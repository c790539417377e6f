/*
 * Converts bytes to padded base64 text and back. Both directions pack three bytes into the top 24
 * bits of a 32-bit number and read or write it as four 6-bit symbols. Encoding indexes the
 * alphabet; decoding uses the inverse table built from that alphabet at compile time. Decoding is
 * strict: it returns a failure for foreign bytes, misplaced padding or leftover bits.
 */
#include "vorandel_platform/base64.h"

#include <array>

#include <fmt/format.h>

namespace vorandel_platform {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kInvalid = -1;

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  // The zeroes from the initialiser would not do, as 0 is the value of 'A'; bytes outside the
  // alphabet need a mark of their own.
  for (auto& entry : table) entry = kInvalid;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}
constexpr std::array<int, 256> kDecode = make_decode_table();

std::string invalid_symbol(unsigned char byte, std::size_t offset) {
  return fmt::format("Invalid symbol {}, offset {}.", byte, offset);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole blocks: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t pos = 0;
  for (; pos + 3 <= bytes.size(); pos += 3) {
    // The casts through unsigned char matter where char is signed: a byte of 0x80 or more would
    // otherwise spread its sign over the neighbouring bits.
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8 |
                   static_cast<unsigned char>(bytes[pos + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - pos;
  if (rest > 0) {
    // Missing bytes count as zero bits: "Ma" gives n = 0x4D6100 and so "TWE=".
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    // Report a foreign byte before the length: it is the more useful hint.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (kDecode[byte] == kInvalid && byte != '=') return Failure{invalid_symbol(byte, i)};
    }
    return Failure{std::string("Invalid input length.")};
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t block = 0; block < text.size(); block += 4) {
    const bool last = block + 4 == text.size();
    std::uint32_t n = 0;
    std::size_t symbols = 0;  // data symbols before any padding
    for (std::size_t i = 0; i < 4; ++i) {
      const auto byte = static_cast<unsigned char>(text[block + i]);
      if (byte == '=') {
        // Padding only at the end of the last block, after at least two symbols,
        // and nothing but padding after it.
        if (!last || symbols < 2) return Failure{std::string("Invalid padding")};
        for (std::size_t j = i; j < 4; ++j) {
          const auto after = static_cast<unsigned char>(text[block + j]);
          if (after != '=') {
            if (kDecode[after] == kInvalid) return Failure{invalid_symbol(after, block + j)};
            return Failure{std::string("Invalid padding")};
          }
        }
        break;
      }
      const int value = kDecode[byte];
      if (value == kInvalid) return Failure{invalid_symbol(byte, block + i)};
      // The first symbol lands in bits 18 to 23, the fourth in bits 0 to 5.
      n |= static_cast<std::uint32_t>(value) << (18 - 6 * i);
      ++symbols;
    }
    // Two symbols carry one byte, three carry two; the bits left over in the
    // last symbol must be zero so that every byte string has one encoding.
    const std::uint32_t stray_mask = symbols == 2 ? 0xFFFF : symbols == 3 ? 0xFF : 0;
    // "TQ==" gives n = 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused, naming the 'R'
    // at offset 1.
    if (n & stray_mask) {
      const std::size_t offset = block + symbols - 1;
      return Failure{fmt::format("Invalid last symbol {}, offset {}.",
                                 static_cast<unsigned char>(text[offset]), offset)};
    }
    out += static_cast<char>((n >> 16) & 0xFF);
    if (symbols >= 3) out += static_cast<char>((n >> 8) & 0xFF);
    if (symbols == 4) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

}  // namespace vorandel_platform
