/*
 * Pins down glob_matches with a table of pattern, text and expected result, then checks that
 * escape_glob turns text full of pattern characters into a pattern for that text. The two tests
 * share no state. The second feeds escape_glob's output back through glob_matches, so it leans on
 * the dialect the first one fixes.
 */
#include "policy/glob_pattern.h"

#include <gtest/gtest.h>

namespace vorandel_tools::policy {
namespace {

TEST(RuleGlob, MatchesTheWholePathInTheRuleDialect) {
  struct Case {
    const char* pattern;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"/home/u/.ssh/**", "/home/u/.ssh/id_rsa", true},
      {"/home/u/.ssh/**", "/home/u/.ssh/keys/deep/id_rsa", true},
      {"/home/u/.ssh/**", "/home/u/.ssh", false},
      {"/home/u/.ssh/**", "/home/u/.sshx/a", false},
      {"/home/u/.ssh/id_*", "/home/u/.ssh/id_rsa.pub", true},
      {"/home/u/.ssh/id_*", "/home/u/.ssh/keys/id_rsa", false},  // "*" stays in its segment
      {"/a/*.txt", "/a/b.txt", true},
      {"/a/*.txt", "/a/sub/b.txt", false},
      {"/a/?.txt", "/a/b.txt", true},
      {"/a/?.txt", "/a//.txt", false},
      {"**", "/any/thing", true},
      {"**/x", "x", true},
      {"**/x", "/a/b/x", true},
      {"/a/**/b", "/a/b", true},
      {"/a/**/b", "/a/x/y/b", true},
      {"/a/**b", "/a/xb", true},  // not a whole segment: like "*"
      {"/a/**b", "/a/x/b", false},
      {"/a/[bc].txt", "/a/c.txt", true},
      {"/a/[a-c].txt", "/a/d.txt", false},
      {"/a/[!a-c].txt", "/a/d.txt", true},
      {"/a/[^a-c].txt", "/a/b.txt", false},
      {"/a[!x]b", "/a/b", false},  // a negated set does not match "/"
      {"/a/[]]", "/a/]", true},
      {"/a/{b,c/d}.txt", "/a/c/d.txt", true},
      {"/a/{b,c/d}.txt", "/a/e.txt", false},
      {"/a/{x{1,2},y}", "/a/x2", true},
      {"/a/{,b}c", "/a/c", true},
      {"/a/\\*", "/a/*", true},
      {"/a/\\*", "/a/b", false},
      {"/a/\\[b]", "/a/[b]", true},
      {"/a\\tb", "/a\tb", true},
      {"!/a/**", "/b/c", true},
      {"!/a/**", "/a/c", false},
      {"/é/ü*", "/é/über", true},
      {"/a.b", "/a.b", true},
      {"/a.b", "/axb", false},  // "." is no wildcard
      {"/A", "/a", false},      // exact case: folding is the caller's choice
      {"/a\nb", "/a\nb", true},
      {"/a/*", "/a/x\ny", true},
      // Patterns that do not parse match nothing, inverted or not.
      {"/a/[b", "/a/[b", false},
      {"/a/{b", "/a/{b", false},
      {"/a/[z-a]", "/a/b", false},
      {"/a/\\", "/a/\\", false},
      {"!/a/{b", "/x", false},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ does not stop the test, so one run reports every failing row with its pattern and
    // text.
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.expected) << c.pattern << " on " << c.text;
  }
}

TEST(RuleGlob, EscapedTextMatchesOnlyItself) {
  const char* texts[] = {"/home/a*b",   "/w/[x]/{y,z}", "/w/?",    "/w/!x",
                         "/w/back\\sl", "/w/**",        "/w/n\\n", "plain"};
  for (const char* text : texts) {
    const std::string pattern = escape_glob(text);
    EXPECT_TRUE(glob_matches(pattern, text)) << text << " as " << pattern;
    EXPECT_TRUE(glob_matches(pattern + "/**", std::string(text) + "/f")) << text;
  }
  // The loop shows that an escaped pattern matches its own text; these show what it must refuse.
  // Left unescaped, each would match: "*" takes "X", the set takes "x", the braces offer "y", and
  // a leading "!" turns "does not match x" into a match for "y".
  EXPECT_FALSE(glob_matches(escape_glob("/home/a*b"), "/home/aXb"));
  EXPECT_FALSE(glob_matches(escape_glob("/w/[x]"), "/w/x"));
  EXPECT_FALSE(glob_matches(escape_glob("/w/{y,z}"), "/w/y"));
  EXPECT_FALSE(glob_matches(escape_glob("!x"), "y"));
}

}  // namespace
}  // namespace vorandel_tools::policy
