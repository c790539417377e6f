#include "vorandel_platform/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace vorandel_platform {
namespace {

TEST(Regex, CompileErrorsAreValues) {
  auto bad = Regex::compile("a(b");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("missing )"), std::string::npos) << bad.error();
  EXPECT_FALSE(Regex::compile("(a)\\1"));  // no backreferences
}

TEST(Regex, PerlClassesAreAsciiUnlessRewritten) {
  struct Case {
    std::string pattern, text;
    bool ascii, unicode;
  };
  const Case cases[] = {
      {R"(^\d$)", "٣", false, true},
      {R"(^\d$)", "7", true, true},
      {R"(^\D$)", "٣", true, false},
      {R"(^\s$)", "\u00A0", false, true},
      {R"(^\s$)", "\u3000", false, true},
      {R"(^\s$)", "\u200B", false, false},
      {R"(^\S$)", "\u00A0", true, false},
      {R"(^\w+$)", "héllo_٣", false, true},
      {R"(^\W$)", "é", true, false},
      {R"(^\W$)", "-", true, true},
      {R"(^[\d]$)", "٣", false, true},
      {R"(^[^\s]$)", "\u00A0", true, false},
      {R"(^[x\s]+$)", "x\u2003x", false, true},
      {R"(^[\S]$)", "\u00A0", true, false},
      {R"(^[\S]$)", "日", true, true},
      {R"(^[-\W]$)", "é", true, false},
      {R"(^[a\W]$)", "!", true, true},
      {R"(^[a\W]$)", "a", true, true},
      {R"(^[^\W]$)", "é", false, true},
      {R"(^[]\d]$)", "]", true, true},
      {R"(^[[:alpha:]\d]$)", "٣", false, true},
      {R"(^\\d$)", "\\d", true, true},      // an escaped backslash, then "d"
      {R"(^\Q\d\E$)", "\\d", true, true},   // quoted literal text
  };
  for (const auto& c : cases) {
    auto ascii = Regex::compile(c.pattern);
    auto unicode = Regex::compile(c.pattern, {.unicode_perl_classes = true});
    ASSERT_TRUE(ascii) << c.pattern << ": " << ascii.error();
    ASSERT_TRUE(unicode) << c.pattern << ": " << unicode.error();
    EXPECT_EQ(ascii->is_match(c.text), c.ascii) << c.pattern << " on " << c.text;
    EXPECT_EQ(unicode->is_match(c.text), c.unicode) << c.pattern << " on " << c.text;
  }
  EXPECT_EQ(unicode_perl_classes(R"(a\d[\d]\\w)"), R"(a\p{Nd}[\p{Nd}]\\w)");
}

TEST(Regex, FindsLeftmostNonOverlappingMatches) {
  struct Case {
    std::string pattern, text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
  };
  const Case cases[] = {
      {"a*", "aab", {{0, 2}, {3, 3}}},
      {"", "é", {{0, 0}, {2, 2}}},  // steps by whole characters
      {"ab", "abab", {{0, 2}, {2, 4}}},
      {"a+?", "aaa", {{0, 1}, {1, 2}, {2, 3}}},
      {"x", "abc", {}},
  };
  for (const auto& c : cases) {
    auto re = Regex::compile(c.pattern);
    ASSERT_TRUE(re);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const auto& m : re->find_all(c.text)) spans.emplace_back(m.start, m.end);
    EXPECT_EQ(spans, c.spans) << c.pattern << " on " << c.text;
  }
}

TEST(Regex, GroupsReplacementAndOptions) {
  auto re = Regex::compile(R"((?P<key>\w+)=(\d+)?)");
  ASSERT_TRUE(re);
  EXPECT_EQ(re->group_count(), 2);
  EXPECT_EQ(re->group_index("key"), 1);
  EXPECT_EQ(re->group_index("nope"), std::nullopt);

  auto m = re->find("  a=1 b=", 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 2u);
  EXPECT_EQ(m->groups[1], "a");
  EXPECT_EQ(m->groups[2], "1");
  auto second = re->find("  a=1 b=", m->end);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->groups[2], std::nullopt);

  EXPECT_EQ(re->replace_all("a=1 b=22", [](const RegexMatch& match) {
    return std::string(*match.groups[1]) + ":" + std::string(match.groups[2].value_or("-"));
  }), "a:1 b:22");
  EXPECT_EQ(re->replace_all_literal("a=1, b=2", "$1"), "$1, $1");

  auto insensitive = Regex::compile("straße", {.case_insensitive = true});
  ASSERT_TRUE(insensitive);
  EXPECT_TRUE(insensitive->full_match("STRAßE"));
  auto inline_flag = Regex::compile("(?i)abc");
  ASSERT_TRUE(inline_flag);
  EXPECT_TRUE(inline_flag->is_match("xABCx"));
  EXPECT_FALSE(inline_flag->full_match("xABCx"));
}

}  // namespace
}  // namespace vorandel_platform
