/*
 * Pins the encoder and the strict decoder to tables of known pairs: the first table must hold in
 * both directions, the second must fail with the exact error text.
 */
#include "vorandel_platform/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace vorandel_platform {
namespace {

TEST(Base64, RoundTripsRfc4648Vectors) {
  // The last input starts with a NUL, so it needs an explicit length. Its bits split into 0, 15,
  // 63 and 62, which reaches both / and +.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64, RejectsEverythingNotStrictlyStandard) {
  // Symbols are reported by decimal byte value and zero-based offset. In Zh== the h (byte 104)
  // stands for 33, binary 100001; one output byte uses only its top two bits, and the other four
  // must be zero.
  const std::pair<std::string, std::string> cases[] = {
      {"Zg", "Invalid input length."},                  // padding missing
      {"Zm8", "Invalid input length."},
      {"Zg=", "Invalid input length."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},       // line break
      {"Zm 9v", "Invalid symbol 32, offset 2."},
      {"Zm9v Zm8=", "Invalid symbol 32, offset 4."},
      {"AP_-", "Invalid symbol 95, offset 2."},         // URL-safe alphabet
      {"Zh==", "Invalid last symbol 104, offset 1."},   // stray bits
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Z===", "Invalid padding"},
      {"====", "Invalid padding"},
      {"Zg==Zm8=", "Invalid padding"},                  // padding in the middle
      {"Zm=v", "Invalid padding"},
  };
  for (const auto& [text, error] : cases) {
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), error) << text;
  }
}

}  // namespace
}  // namespace vorandel_platform
