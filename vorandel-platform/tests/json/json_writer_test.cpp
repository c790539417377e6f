/*
 * Pins the exact text that the JSON writer produces, comparing it with literals rather than
 * parsing it back, so a change in spelling, spacing or key order fails even if the JSON still
 * means the same. Numbers and strings go through their own formatter and through write_json, and
 * both must agree. Later tests cover compact and pretty documents, input that is not valid UTF-8,
 * appending to a buffer and JSON Pointer tokens. No state is shared, so the tests can run in any
 * order.
 */
#include "vorandel_platform/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorandel_platform {
namespace {

struct DoubleCase {
  double value;
  const char* text;
};

TEST(JsonWriter, DoublesAreShortestRoundTrip) {
  // Plain notation lasts up to 1e15 and an exponent starts at 1e16; at the small end 0.00001 is
  // still plain and 1.5e-7 is not. Whole values keep ".0" so they read back as floating point, and
  // NaN and infinity become null because JSON has no literal for them.
  const DoubleCase cases[] = {
      {414264.323848, "414264.323848"},
      {0.1, "0.1"},
      {1e300, "1e300"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {0.00001, "0.00001"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_json_double(c.value), c.text) << c.text;
    EXPECT_EQ(write_json(nlohmann::json(c.value)), c.text) << c.text;
  }
}

TEST(JsonWriter, FloatIsWrittenAsItsExactWidening) {
  // Widening 0.7f to double gives a value slightly below 0.7, and the shortest text for that
  // double is 0.699999988079071.
  EXPECT_EQ(write_json(float_json(0.7f)), "0.699999988079071");
  EXPECT_EQ(write_json(float_json(1.0f)), "1.0");
  nlohmann::json body = {{"temperature", float_json(0.2f)}};
  EXPECT_EQ(write_json(body), R"({"temperature":0.20000000298023224})");
}

TEST(JsonWriter, IntegersStayIntegers) {
  // The largest value is 2^64 - 1, which a double would round to 2^64, so a detour through
  // floating point would change the last digits.
  nlohmann::json j = nlohmann::json::array(
      {0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max()});
  EXPECT_EQ(write_json(j), "[0,-1,-9223372036854775808,18446744073709551615]");
}

TEST(JsonWriter, NestedObjectKeysAscendInByteOrder) {
  nlohmann::json j = nlohmann::json::parse(
      R"({"b":{"z":1,"a":2,"Z":3},"a":[{"y":1,"x":{"\u00e9":1,"e":2}}],"_":null})");
  EXPECT_EQ(write_json(j), R"({"_":null,"a":[{"x":{"e":2,"é":1},"y":1}],"b":{"Z":3,"a":2,"z":1}})");
}

TEST(JsonWriter, OrderedJsonKeepsFieldOrder) {
  nlohmann::ordered_json j;
  j["version"] = 1;
  j["turn"] = "t1";
  j["entries"] = nlohmann::ordered_json::array();
  j["entries"].push_back({{"path", "/a"}, {"existed", true}});
  EXPECT_EQ(write_json(j), R"({"version":1,"turn":"t1","entries":[{"path":"/a","existed":true}]})");
}

TEST(JsonWriter, PrettyUsesTwoSpacesAndCompactEmptyContainers) {
  nlohmann::ordered_json j;
  j["a"] = 1;
  // These braces make an array because the elements are not all pairs with a string key; {{"k",
  // "v"}} below makes an object.
  j["list"] = {1, nlohmann::ordered_json::object()};
  j["empty"] = nlohmann::ordered_json::array();
  j["obj"] = {{"k", "v"}};
  EXPECT_EQ(write_json_pretty(j),
            "{\n"
            "  \"a\": 1,\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {}\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"obj\": {\n"
            "    \"k\": \"v\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(write_json_pretty(nlohmann::json::object()), "{}");
  EXPECT_EQ(write_json_pretty(nlohmann::json(3)), "3");
}

struct StringCase {
  std::string input;
  std::string written;
};

TEST(JsonWriter, StringsAreEscapedAndInvalidUtf8Replaced) {
  // Inputs with control bytes pass an explicit length, since a NUL would otherwise end the string.
  // Literals such as "a\xff" "b" are split because a hex escape would swallow the following "b" as
  // another digit.
  const StringCase cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("\0", 1), R"("\u0000")"},
      {"héllo ✓ 😀", "\"héllo ✓ 😀\""},
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xe2\x82", "\"\xEF\xBF\xBD\""},                    // truncated sequence: one U+FFFD
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
      {"\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},        // overlong
  };
  for (const auto& c : cases) {
    std::string out;
    write_json_string_to(out, c.input);
    EXPECT_EQ(out, c.written);
    EXPECT_EQ(write_json(nlohmann::json(c.input)), c.written);
  }
}

TEST(JsonWriter, InvalidUtf8InKeysDoesNotThrow) {
  nlohmann::json j;
  // nlohmann's own dump throws on such bytes by default; here key and value each get one U+FFFD
  // per bad byte.
  j["k\xff"] = "v\xfe";
  EXPECT_EQ(write_json(j), "{\"k\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\"}");
  EXPECT_EQ(write_json_pretty(j), "{\n  \"k\xEF\xBF\xBD\": \"v\xEF\xBF\xBD\"\n}");
}

TEST(JsonWriter, AppendsToExistingText) {
  std::string line = "prefix ";
  write_json_to(line, nlohmann::json{{"id", "r1"}});
  EXPECT_EQ(line, R"(prefix {"id":"r1"})");
}

TEST(JsonWriter, PointerTokensEscapeTildeBeforeSlash) {
  EXPECT_EQ(json_pointer_token("plain"), "plain");
  // The tilde has to be escaped first: done after the slash, it would turn the new "~1" into
  // "~01".
  EXPECT_EQ(json_pointer_token("a/b~c"), "a~1b~0c");
  EXPECT_EQ(json_pointer_token("~1"), "~01");  // not read back as "/"
  EXPECT_EQ(json_pointer_token(""), "");
}

}  // namespace
}  // namespace vorandel_platform
