#include "vorandel_platform/hash.h"

#include <gtest/gtest.h>

#include <string>

#include "vorandel_platform/text.h"

namespace vorandel_platform {
namespace {

TEST(Hash, Sha256HexOfKnownInputs) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string("\0\xFF", 2)).size(), 64u);
}

TEST(Hash, SipHash13OfPathKeys) {
  // Lower-cased text followed by a 0xFF terminator, the way path keys are built.
  struct Case {
    std::string path, hex;
  };
  const Case cases[] = {
      {"/tmp/ws/a.txt", "1adcf929784574eb"},
      {"/TMP/WS/A.TXT", "1adcf929784574eb"},
      {"/tmp/ws/data.txt", "e7f4572a986d412"},  // 15 digits: no zero padding
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siphash13_hex(to_lower(utf8_lossy(c.path)) + "\xFF"), c.hex) << c.path;
  }
  EXPECT_EQ(siphash13_hex("/tmp/ws/a.txt\xFF"), "1adcf929784574eb");
  EXPECT_EQ(siphash13(std::string("/tmp/ws/a.txt\xFF")), 0x1adcf929784574ebULL);
}

TEST(Hash, SipHash13CoversEveryBlockLength) {
  // Inputs of 0..17 bytes exercise the partial and full blocks; all differ.
  std::string input;
  std::string previous;
  for (int length = 0; length < 18; ++length) {
    const std::string hex = siphash13_hex(input);
    EXPECT_NE(hex, previous) << length;
    EXPECT_LE(hex.size(), 16u);
    previous = hex;
    input += static_cast<char>('a' + length);
  }
}

}  // namespace
}  // namespace vorandel_platform
