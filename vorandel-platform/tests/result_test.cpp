/*
 * Exercises a type that holds either a value or an error, where errors enter through the Failure
 * wrapper, and a Status that starts out successful.
 */
#include "vorandel_platform/result.h"

#include <gtest/gtest.h>

#include <string>

namespace vorandel_platform {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return Failure{std::string("not a digit: ") + c};
  return c - '0';
}

TEST(Result, CarriesValueOrError) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 7);

  auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not a digit: x");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, SameValueAndErrorTypeStayApart) {
  Result<std::string, std::string> value = std::string("text");
  // Both sides are std::string here, so the Failure wrapper alone decides which side is filled.
  Result<std::string, std::string> error = Failure{std::string("text")};
  EXPECT_TRUE(value.ok());
  EXPECT_FALSE(error.ok());
}

TEST(Status, DefaultsToSuccess) {
  Status ok;
  Status failed = Failure{"IO error: disk full"};
  EXPECT_TRUE(ok);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "IO error: disk full");
}

}  // namespace
}  // namespace vorandel_platform
