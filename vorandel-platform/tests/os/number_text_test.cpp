/*
 * Holds decimal_to_double to correct rounding: the nearest double, ties to the even neighbour, a
 * signed zero for what is too small and no value for what is too large. A table covers chosen
 * edges, a second test writes random doubles and reads them back, and a third compares random
 * decimal text with std::from_chars where the library offers it. Results are compared through
 * bits_of, and the fixed seeds make a failure repeatable.
 */
#include "os/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace vorandel_platform::os {
namespace {

using Limits = std::numeric_limits<double>;

// Hexadecimal text shows a double exactly, so equal strings mean equal values. Unlike ==, it also
// tells -0.0 from 0.0, and it stays readable in a failure message.
std::string bits_of(double value) {
  char text[40];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::hex).ptr;
  return std::string(text, end);
}

TEST(DecimalToDouble, ReadsTheNearestDoubleAtTheEdges) {
  const std::string ones(1000, '1');
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  // 9007199254740993 is 2^53 + 1, midway between two doubles, and goes to the even one, ...992.
  // Any digit further on tips it up to ...994, even after 800 zeros, so late digits cannot be
  // dropped. Likewise 1.7976931348623158e308 is still nearer the largest double, while ...159e308
  // is past the midpoint to 2^1024 and gives no value.
  const Case cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"0.1", 0.1},
      {"1e23", 1e23},
      {"-12.5e-3", -12.5e-3},
      {"1.5E+2", 150.0},
      {"9007199254740993", 9007199254740992.0},  // halfway: to the even neighbour
      {"9007199254740993.000000000000000000000000001", 9007199254740994.0},
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"2.2250738585072014e-308", Limits::min()},
      {"4.9406564584124654e-324", Limits::denorm_min()},
      {"2.4703282292062328e-324", Limits::denorm_min()},  // just above half of it
      {"2.4703282292062327e-324", 0.0},                   // just below
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"1.7976931348623157e308", Limits::max()},
      {"1.7976931348623158e308", Limits::max()},
      {"1.7976931348623159e308", std::nullopt},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"0e999999999", 0.0},
      {"1" + std::string(400, '0'), std::nullopt},
      {"0." + std::string(400, '0') + "1", 0.0},
      {ones + "e-1000", 0.1111111111111111111111111111},
      {"9007199254740993." + std::string(800, '0') + "1", 9007199254740994.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const auto value = decimal_to_double(c.text);
    // Settles first whether both sides have a value, so the dereferences below are valid.
    ASSERT_EQ(value.has_value(), c.expected.has_value());
    if (value) EXPECT_EQ(bits_of(*value), bits_of(*c.expected));
  }
}

// Every double, written shortest or with 17 digits, reads back as itself.
TEST(DecimalToDouble, EveryDoubleRoundTrips) {
  std::mt19937_64 random(58);
  for (int i = 0; i < 50000; ++i) {
    // Random bits spread evenly over signs and exponents, so very large, very small and subnormal
    // values all turn up. About one pattern in 2048 is an infinity or NaN, which has no decimal
    // form and is skipped.
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    char shortest[40];
    char seventeen[40];
    // Precision 16 means one digit before the point and 16 after it: 17 in all, enough to identify
    // any double.
    const std::string writings[] = {
        {shortest, std::to_chars(shortest, shortest + sizeof shortest, value).ptr},
        {seventeen, std::to_chars(seventeen, seventeen + sizeof seventeen, value,
                                  std::chars_format::scientific, 16)
                        .ptr},
    };
    for (const std::string& written : writings) {
      const auto read = decimal_to_double(written);
      ASSERT_TRUE(read) << written;
      ASSERT_EQ(bits_of(*read), bits_of(value)) << written;
    }
  }
}

#if defined(__cpp_lib_to_chars)
// Decimal numbers of every length and scale, most of them no double's shortest form, read as
// std::from_chars reads them where the standard library has it.
TEST(DecimalToDouble, AgreesWithFromChars) {
  std::mt19937_64 random(58);
  auto digits = [&](std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>('0' + random() % 10);
    return out;
  };
  for (int i = 0; i < 30000; ++i) {
    // Every tenth number may have up to 800 digits, far more than a double can hold; the others
    // have at most 25.
    const std::size_t length = 1 + random() % (i % 10 == 0 ? 800 : 25);
    std::string text =
        (random() % 2 ? "-" : "") + std::to_string(1 + random() % 9) + digits(length - 1);
    // The offset from the end is at most length - 1, so the point never comes before the first
    // digit. At offset 0 it lands last, and the next line adds a zero after it.
    if (random() % 2) text.insert(text.size() - random() % length, ".");
    if (text.back() == '.') text += '0';
    // Exponents run from -400 to 399, which reaches past both ends of the range of a double.
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 800) - 400);
    double expected = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_EQ(stop, text.data() + text.size()) << text;
    const auto read = decimal_to_double(text);
    if (error == std::errc()) {
      ASSERT_TRUE(read) << text;
      ASSERT_EQ(bits_of(*read), bits_of(expected)) << text;
    } else {
      // Beyond the range of a double either way: too small reads as zero, too large as nothing.
      ASSERT_EQ(error, std::errc::result_out_of_range) << text;
      ASSERT_TRUE(!read || *read == 0) << text;
    }
  }
}
#endif

}  // namespace
}  // namespace vorandel_platform::os
