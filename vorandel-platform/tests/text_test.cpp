/*
 * Checks string helpers that work on UTF-8 bytes held in std::string. Some look at ASCII alone,
 * while others decode scalars to trim, lower-case, fold, count or cut. Malformed input is part of
 * the contract: utf8_lossy replaces it, caseless_form keeps it, and next_char steps over it.
 * Tables pair an input with its expected results so that related functions are compared on the
 * same text.
 */
#include "vorandel_platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vorandel_platform {
namespace {

TEST(Text, AsciiHelpersIgnoreEverythingButAscii) {
  EXPECT_TRUE(is_ascii_digit('0') && is_ascii_digit('9'));
  EXPECT_FALSE(is_ascii_digit('a') || is_ascii_digit(U'\u0663'));  // ARABIC-INDIC THREE
  EXPECT_TRUE(is_ascii_alpha('a') && is_ascii_alpha('Z'));
  // @ and [ are the neighbours of A and Z in ASCII, which catches a range that is one too wide.
  EXPECT_FALSE(is_ascii_alpha('@') || is_ascii_alpha('[') || is_ascii_alpha(U'\u00E9'));
  EXPECT_TRUE(is_ascii_alnum('q') && is_ascii_alnum('7'));
  EXPECT_FALSE(is_ascii_alnum('-') || is_ascii_alnum(static_cast<char>(0xC3)));
  EXPECT_EQ(ascii_lower('A'), 'a');
  EXPECT_EQ(ascii_lower('['), '[');
  EXPECT_TRUE(equals_ignore_ascii_case("Content-Type", "content-TYPE"));
  EXPECT_FALSE(equals_ignore_ascii_case("\u00C9", "\u00E9"));  // only ASCII letters fold
  EXPECT_FALSE(equals_ignore_ascii_case("a", "ab"));
  EXPECT_EQ(trim_ascii(" \t\r\n x y \r\n"), "x y");
  EXPECT_EQ(trim_ascii("\v\fx\u00A0"), "\v\fx\u00A0");  // nothing else is trimmed
}

TEST(Text, HexDigitsAndPercentEncoding) {
  EXPECT_EQ(ascii_hex_value('0'), 0);
  EXPECT_EQ(ascii_hex_value('a'), 10);
  EXPECT_EQ(ascii_hex_value('F'), 15);
  EXPECT_EQ(ascii_hex_value('g'), -1);
  // Where char is signed this value is negative, so it cannot serve as a table index unconverted.
  EXPECT_EQ(ascii_hex_value(static_cast<char>(0xC3)), -1);
  for (char c : std::string("azAZ09-._~")) EXPECT_TRUE(is_url_unreserved(c)) << c;
  for (char c : std::string(" /?#%+:@\x7F\xC3")) EXPECT_FALSE(is_url_unreserved(c)) << c;
  std::string out = "x";
  append_percent_encoded(out, ' ');
  // The argument is a single byte, not a character: E9 alone gives %E9, whereas é in UTF-8 would
  // need two calls.
  append_percent_encoded(out, 0xE9);
  append_percent_encoded(out, 0x0A);
  EXPECT_EQ(out, "x%20%E9%0A");  // upper-case digits, always two
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string input, both, start, end;
  };
  const Case cases[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\u3000\u00A0x\u2029\u0085", "x", "x\u2029\u0085", "\u3000\u00A0x"},
      {"\t\n\v\f\r", "", "", ""},
      {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},  // not White_Space
      {"é ", "é", "é ", "é"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.input), c.both) << c.input;
    EXPECT_EQ(trim_start(c.input), c.start) << c.input;
    EXPECT_EQ(trim_end(c.input), c.end) << c.input;
  }
}

TEST(Text, LowerCasesWithFullUnicodeRules) {
  struct Case {
    std::string input, lower, ascii_lower;
  };
  // The Unicode form may change the length and look at context: İ becomes i plus a combining dot,
  // and Σ becomes ς at a word's end but σ inside. The ASCII form changes A to Z alone, so it
  // leaves ÀÉÎ as it is.
  const Case cases[] = {
      {"ABC/Def.TXT", "abc/def.txt", "abc/def.txt"},
      {"İ", "i\u0307", "İ"},
      {"ΑΣ", "ας", "ΑΣ"},            // final sigma
      {"ΑΣΑ", "ασα", "ΑΣΑ"},          // medial sigma
      {"ÀÉÎ Straße", "àéî straße", "ÀÉÎ straße"},
      {"ＡＢ", "ａｂ", "ＡＢ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.input), c.lower) << c.input;
    EXPECT_EQ(to_lower_ascii(c.input), c.ascii_lower) << c.input;
  }
}

TEST(Text, CaselessFormJoinsWhatAFoldingDiskJoins) {
  struct Case {
    std::string input, caseless;
  };
  const Case cases[] = {
      {"ABC/Def.SH", "abc/def.sh"},
      {"/home/u/.SSH", "/home/u/.ssh"},
      {"\u00E9.sh", "e\u0301.sh"},   // é composed
      {"e\u0301.sh", "e\u0301.sh"},  // é decomposed
      {"\u00C9.SH", "e\u0301.sh"},   // É composed
      {"Stra\u00DFe", "strasse"},    // ß folds to "ss"
      {"STRASSE", "strasse"},
      {"\u1E9E", "ss"},                              // capital sharp s
      {"\u017F", "s"},                               // long s
      {"\u212A", "k"},                               // Kelvin sign
      {"\uFB01le", "file"},                          // the "fi" ligature
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C3"},  // every sigma alike
      {"A\xFF/\u00C9", "a\xFF/e\u0301"},             // a byte that is no UTF-8 is kept
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caseless_form(c.input), c.caseless) << c.input;
    // Folding a folded name must change nothing, or comparing a stored form with a fresh one would
    // fail.
    EXPECT_EQ(caseless_form(c.caseless), c.caseless) << c.input;
  }
  // Kept bytes stay distinct: replacing both with U+FFFD would make two different names equal.
  EXPECT_NE(caseless_form("a\xFF"), caseless_form("a\xFE"));
  // Names that differ in more than case and normalization stay apart.
  EXPECT_NE(caseless_form("a.sh"), caseless_form("b.sh"));
  EXPECT_NE(caseless_form("e.sh"), caseless_form("\u00e9.sh"));
}

TEST(Text, LossyUtf8ReplacesMaximalSubparts) {
  struct Case {
    std::string input, output;
    bool valid;
  };
  // One replacement stands for the longest prefix that could begin a valid sequence, and otherwise
  // for one byte. F0 9F 98 is such a prefix and gives one; after ED the byte A0 is not allowed, so
  // ED A0 80 gives three. Some literals are split in two because a hex escape would otherwise take
  // in the letters or digits after it.
  const Case cases[] = {
      {"plain", "plain", true},
      {"h\xC3\xA9", "hé", true},
      {"\xF0\x9F\x98\x80", "\U0001F600", true},
      {"a\xFF" "b", "a\uFFFDb", false},
      {"\xF0\x9F\x98", "\uFFFD", false},                  // truncated 4-byte sequence
      {"\xF0\x9F\x98" "a", "\uFFFDa", false},
      {"\xC0\x80", "\uFFFD\uFFFD", false},                // overlong NUL
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", false},      // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
      {"\xE2\x82", "\uFFFD", false},
      {"\x80\x80", "\uFFFD\uFFFD", false},
      // Long ASCII runs are checked a word at a time: faults right after, inside and
      // across such a word must still be found.
      {"0123456789abcdef\xFF", "0123456789abcdef\uFFFD", false},
      {"0123456\xC3\xA9" "89abcdefgh", "0123456\u00E9" "89abcdefgh", true},
      {"0123456\xC3" "89abcdefgh", "0123456\uFFFD" "89abcdefgh", false},
      {"01234567\x80" "9abcdefgh", "01234567\uFFFD" "9abcdefgh", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.input), c.output) << c.input;
    EXPECT_EQ(is_valid_utf8(c.input), c.valid) << c.input;
    // Malformed parts count as they would after replacement, so the counts before and after
    // utf8_lossy agree.
    EXPECT_EQ(char_count(c.input), char_count(c.output)) << c.input;
  }
}

// Long ASCII runs are skipped many bytes at a time: a fault or a multi-byte character at any
// place in and after such a run must still be seen.
TEST(Text, Utf8AndAsciiChecksSeeEveryPositionOfLongAsciiRuns) {
  for (std::size_t at = 0; at < 80; ++at) {
    const std::string before(at, 'a');
    // The tail has 0 to 6 bytes, so the fault is sometimes last and sometimes followed by ASCII.
    // At 7 the tail is empty and C3 is cut off by the end; at 8 a b follows it. Both are invalid.
    const std::string after(at % 7, 'b');
    EXPECT_TRUE(is_valid_utf8(before + "\xC3\xA9" + after)) << at;
    EXPECT_FALSE(is_valid_utf8(before + "\xFF" + after)) << at;
    EXPECT_FALSE(is_valid_utf8(before + "\xC3" + after)) << at;
    EXPECT_FALSE(is_valid_utf8(before + "\x80" + after)) << at;
    EXPECT_TRUE(is_ascii(before + after)) << at;
    EXPECT_FALSE(is_ascii(before + "\x80" + after)) << at;
    EXPECT_FALSE(is_ascii(before + "\xC3\xA9" + after)) << at;
  }
}

TEST(Text, DebugQuotesEscapeControlsOnly) {
  // The NUL case passes a length, since a C string would end at once and give empty text. C2 85 is
  // decoded to U+0085 before it is escaped, so the code point is shown and not the bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"plain é", "\"plain é\""},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0", 1), R"("\0")"},
      {"\x01\x7F", R"("\u{1}\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},  // C1 control
      {"\xC2\xA0", "\"\xC2\xA0\""},  // no-break space is printable
  };
  for (const auto& [input, quoted] : cases) EXPECT_EQ(debug_quoted(input), quoted) << input;
}

TEST(Text, CountsScalarValues) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("日本語"), 3u);
  EXPECT_EQ(char_count("e\u0301"), 2u);
  EXPECT_EQ(char_count("\U0001F600!"), 2u);
}

TEST(Text, CutsOnlyAtCharBoundaries) {
  const std::string text = "aé日\U0001F600";  // 1 + 2 + 3 + 4 bytes
  struct Case {
    std::size_t limit;
    std::string prefix;
  };
  // The boundaries are 0, 1, 3, 6 and 10. Limit 5 would split 日, which fills bytes 3 to 5, so the
  // cut falls back to 3 and keeps aé. A limit past the end keeps everything.
  const Case cases[] = {
      {0, ""}, {1, "a"}, {2, "a"}, {3, "aé"}, {5, "aé"}, {6, "aé日"},
      {9, "aé日"}, {10, text}, {100, text},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_to_bytes(text, c.limit), c.prefix) << c.limit;

  EXPECT_TRUE(is_char_boundary(text, 0));
  EXPECT_FALSE(is_char_boundary(text, 2));
  EXPECT_TRUE(is_char_boundary(text, text.size()));
  EXPECT_EQ(floor_char_boundary(text, 8), 6u);

  EXPECT_EQ(first_chars(text, 0), "");
  EXPECT_EQ(first_chars(text, 3), "aé日");
  EXPECT_EQ(first_chars(text, 9), text);
}

TEST(Text, DecodesAndEncodesScalars) {
  const std::string text = "a\xC3\xA9\xFF\U0001F600";
  // next_char moves pos past what it read. It must advance over the FF byte too, or the loop would
  // not end; that byte comes back as U+FFFD.
  std::size_t pos = 0;
  std::string rebuilt;
  while (pos < text.size()) append_utf8(rebuilt, next_char(text, pos));
  EXPECT_EQ(rebuilt, "aé\uFFFD\U0001F600");
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'x'));
}

}  // namespace
}  // namespace vorandel_platform
