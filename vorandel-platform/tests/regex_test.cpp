/*
 * Runs tables of patterns and texts through two search types. Regex compiles a pattern, optionally
 * with Perl classes widened to Unicode or case ignored, then answers match, find, group and
 * replace calls. UnicodeSearch answers is_match with Unicode word boundaries. Compiling returns
 * either the usable object or an error string, so the tests assert success before they dereference
 * it. Match offsets count bytes of the UTF-8 text.
 */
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
  // Each pattern is anchored and run twice, with the expected ASCII answer first and the Unicode
  // one second. Negation turns the effect round: \D matches the Arabic-Indic digit in ASCII mode,
  // where it is no digit, and rejects it once \d covers it.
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
      {R"(^\\d$)", "\\d", true, true},     // an escaped backslash, then "d"
      {R"(^\Q\d\E$)", "\\d", true, true},  // quoted literal text
  };
  for (const auto& c : cases) {
    auto ascii = Regex::compile(c.pattern);
    auto unicode = Regex::compile(c.pattern, {.unicode_perl_classes = true});
    // Streamed text is evaluated on failure alone, so error() is not called on a success. A failed
    // ASSERT ends the whole test, which keeps the dereferences below from touching an error.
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
  // Spans are half-open byte ranges. For a* on aab the first match is 0 to 2; an empty match at 2
  // would touch its end and is not reported, so the next is the empty one at 3. é takes two bytes,
  // hence 0 and 2 with nothing at 1.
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
  // The search resumes at byte 5, where the first match ended, and finds b= at 6. Group 2 took no
  // part, which is reported as nullopt and not as an empty string.
  auto second = re->find("  a=1 b=", m->end);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->groups[2], std::nullopt);

  EXPECT_EQ(re->replace_all("a=1 b=22",
                            [](const RegexMatch& match) {
                              return std::string(*match.groups[1]) + ":" +
                                     std::string(match.groups[2].value_or("-"));
                            }),
            "a:1 b:22");
  EXPECT_EQ(re->replace_all_literal("a=1, b=2", "$1"), "$1, $1");

  auto insensitive = Regex::compile("straße", {.case_insensitive = true});
  ASSERT_TRUE(insensitive);
  // full_match needs the pattern to cover the whole text, whereas is_match accepts a hit anywhere
  // in it, as the xABCx pair below shows.
  EXPECT_TRUE(insensitive->full_match("STRAßE"));
  auto inline_flag = Regex::compile("(?i)abc");
  ASSERT_TRUE(inline_flag);
  EXPECT_TRUE(inline_flag->is_match("xABCx"));
  EXPECT_FALSE(inline_flag->full_match("xABCx"));
}

TEST(UnicodeSearch, WordBoundariesUseUnicodeWordCharacters) {
  struct Case {
    std::string pattern, text;
    bool expected;
  };
  // \b holds where exactly one side is a word character, with the text's ends counting as
  // non-word; \B holds at the other positions. So gité fails because t and é are both word
  // characters, and an empty text has no boundary at all.
  const Case cases[] = {
      {R"(\bgit\b)", "git", true},
      {R"(\bgit\b)", "run git now", true},
      {R"(\bgit\b)", "gité", false},  // é is a word character
      {R"(\bgit\b)", "égit", false},
      {R"(\bgit\b)", "git—x", true},  // an em dash is not
      {R"(\bgit\b)", "digit", false},
      {R"(\b٣\b)", "x ٣ y", true},  // nor need the word be ASCII
      {R"(\b٣\b)", "x٣", false},
      {R"(a\Bb)", "ab", true},
      {R"(a\Bb)", "a b", false},
      {R"(\Bé)", "café", true},
      {R"(\Bé)", " é", false},
      // A boundary followed by more pattern does not use up the character
      // after it.
      {R"(^\s*git\b.*(\s(-f|-D|-d)\b|\s--(hard|force|fd|delete)\b))", "git -f", true},
      {R"(^\s*git\b.*(\s(-f|-D|-d)\b|\s--(hard|force|fd|delete)\b))", "git push --force", true},
      {R"(^\s*git\b.*(\s(-f|-D|-d)\b|\s--(hard|force|fd|delete)\b))", "git push --forced", false},
      {R"(^\s*git\b.*(\s(-f|-D|-d)\b|\s--(hard|force|fd|delete)\b))", "gitk -f", false},
      {R"(^\s*git\b.*\b(rebase)\b)", "git rebase", true},
      {R"(^\s*git\b.*\b(rebase)\b)", "git\u3000rebase", true},
      {R"(^\s*git\b.*\b(rebase)\b)", "git rebaseé", false},
      {R"(^\s*git\b.*\b(rebase)\b)", "gitrebase", false},
      // Everything else keeps its meaning in the tagged form.
      {R"(\ba.\b)", "a\nb", false},  // "." still stops at a line end
      {R"(\ba.)", "a\n", false},
      {R"(\ba.)", "ab", true},
      {R"((?i)\bkill\b)", "\u212Aill", true},  // Kelvin sign folds to k
      {R"(\ba.b\b)", "axb", true},
      {R"(\bx{2}\b)", "a xx b", true},
      {R"(\bx{2}\b)", "a xxx b", false},
      {R"(\b\{x)", "{x", false},  // no boundary before "{"
      {R"(x\b$)", "ax", true},
      {R"(\bx$)", "x y", false},
      {R"(\b\Qa.b\E\b)", "a.b", true},
      {R"(\b\Qa.b\E\b)", "axb", false},
      {R"((?i)\bRM\b)", "sudo rm x", true},
      {R"(\b[^\s]+\b)", "  ab  ", true},
      // Text all ASCII takes the plain form: the same meaning.
      {R"(\bgit\s+-f\b)", "git\v-f", true},  // a vertical tab is white space
      {R"(\bgit\b)", "git_x", false},        // "_" is a word character
      {R"(\bgit\b)", "git-x", true},
      {"\\bx", "\uFDD0x", true},  // marks in the text are plain characters
      {"\\b", "", false},
  };
  for (const auto& c : cases) {
    auto search = UnicodeSearch::compile(c.pattern);
    ASSERT_TRUE(search) << c.pattern << ": " << search.error();
    EXPECT_EQ(search->is_match(c.text), c.expected) << c.pattern << " on " << c.text;
  }
}

TEST(UnicodeSearch, PerlClassesAreUnicodeAndFaultsAreValues) {
  auto classes = UnicodeSearch::compile(R"(^\s*mkfs\S*(\s|$))");
  ASSERT_TRUE(classes);
  // The leading no-break space has to be taken by \s* for the anchored pattern to reach mkfs, so
  // an ASCII \s would fail here.
  EXPECT_TRUE(classes->is_match("\u00A0mkfs.ext4\u2003/dev/x"));
  EXPECT_FALSE(classes->is_match("echo mkfs"));
  EXPECT_EQ(classes->pattern(), R"(^\s*mkfs\S*(\s|$))");

  auto broken = UnicodeSearch::compile(R"(\b(a)");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("missing )"), std::string::npos) << broken.error();
  // With a boundary in the pattern, multi-line mode and \C are refused at compile time; a (?m)
  // pattern without \b is accepted.
  EXPECT_FALSE(UnicodeSearch::compile(R"((?m)^a\b)"));
  EXPECT_FALSE(UnicodeSearch::compile(R"(\C\b)"));
  EXPECT_TRUE(UnicodeSearch::compile(R"((?m)^a$)"));  // no boundary: compiled as it is
}

}  // namespace
}  // namespace vorandel_platform
