#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// The names a pattern skips by its plain head and tail are exactly those
// fnmatch would not match: escapes, brackets (a "]" first in a set, one
// left open), wildcards at either end, and heads and tails that overlap.
TEST(NamePattern, AgreesWithFnmatch) {
  constexpr std::string_view kPatterns[] = {
      "rm",    "r*",    "*m",           "*.c",      "src/*.c", "r?",     "[rs]m",
      "[]r]m", "[!a]m", "r[m",          "\\rm",     "r\\*",    "\\*",    "*",
      "",      "ab*b",  "mkfs*",        "m*s.e?t4", "*[m]",    "[a-z]*", "*sh\\",
      "b*sh*", "r]",    "[[:alpha:]]m", "*.exe"};
  constexpr std::string_view kNames[] = {
      "rm",  "r",    "m",     "sh",        "bash", "r*",  "*",  "rmx", "a.c", "src/a.c", "ab",
      "abb", "mkfs", "mkfsx", "mkfs.ext4", "r[m",  "]rm", "sm", "am",  "r]",  ""};
  for (const std::string_view pattern : kPatterns) {
    const NamePattern tried{std::string(pattern)};
    for (const std::string_view name : kNames) {
      const bool expected =
          fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), 0) == 0;
      EXPECT_EQ(tried.matches(name), expected) << pattern << " on " << name;
    }
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line
