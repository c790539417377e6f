/*
 * Checks how a fetched page becomes plain text and how that text is cut to size. Conversion drops
 * markup and hidden parts, decodes entities and tidies white space; small cases cover single
 * rules, and saved pages compared with stored text cover them together. Truncation then works in
 * bytes, but must not split a character, and it adds a note with the kept and total sizes.
 */
#include "vorandel_tools/web/html_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_tools::web_fetch {
namespace {

TEST(HtmlToText, Cases) {
  // A removed script leaves a space and a removed comment leaves nothing, hence "a b" but
  // "onetwo". "&amp;lt;" ends as "<" because the ampersand is decoded first and the result is
  // decoded again. Surrogates and numbers beyond Unicode decode to nothing.
  const std::vector<std::pair<std::string, std::string>> table = {
      // A script is removed whole, whatever it holds.
      {"a<script>if (x < 1) { w('</div>'); }</script>b", "a b"},
      {"<SCRIPT type=x>1</SCRIPT>x<Style>p{}</STYLE>y<noscript>z</noscript>", "x y"},
      {"one<!-- <p>hidden</p> -->two", "onetwo"},
      {"a<br>b<BR/>c< br />d", "a\nb\nc\nd"},
      {"<p>one</p><DIV>two</DIV ><li>three</li><h3>four</h3>five", "one\ntwo\nthree\nfour\nfive"},
      {"<b>bold</b><i>it</i>", "bold it"},
      {"&amp;lt;b&amp;gt;", "<b>"},
      {"&#65;&#x42;&#X43;", "AB&#X43;"},
      {"[&#55296;][&#x110000;][&#99999999999;][&#x000000041;]", "[][][][A]"},
      {"&#\xD9\xA1;x", "x"},  // an Arabic-Indic digit reads as no number
      {"&nbsp;&nbsp;word", "word"},
      {"\n\n<p>one</p>\n\n\n<p>two</p>\n\n\n\nthree\n\n", "one\n\ntwo\n\nthree"},
      {"a\xC2\xA0\t b\r\nc", "a b\nc"},
      {"1 < 2 and <unclosed", "1 < 2 and <unclosed"},
      {"<a title=\"x\">link</a>", "link"},
      {"", ""},
  };
  for (const auto& [html, text] : table) EXPECT_EQ(html_to_text(html), text) << html;
}

TEST(HtmlToText, RealWorldPagesMatchTheirGoldens) {
  const std::filesystem::path dir = std::filesystem::path(VORANDEL_TEST_DATA_DIR) / "web";
  for (const char* name : {"article", "docs"}) {
    const std::string html =
        vorandel_platform::testing::read_bytes(dir / (std::string(name) + ".html"));
    const std::string golden =
        vorandel_platform::testing::read_bytes(dir / (std::string(name) + ".txt"));
    // The stored text ends with a newline that the converter does not produce, so one is added
    // before comparing.
    EXPECT_EQ(html_to_text(html) + "\n", golden) << name;
  }
}

TEST(NormalizeLine, JoinsWordsWithSingleSpaces) {
  // The literal is split because "\x80c" would be read as one hex escape. The three bytes are
  // U+3000, a wide space that counts as white space.
  EXPECT_EQ(normalize_line("  a \n\t b\xE3\x80\x80"
                           "c  "),
            "a b c");
  EXPECT_EQ(normalize_line(" \n "), "");
}

TEST(TruncateText, Cases) {
  EXPECT_EQ(truncate_text("short", 5), "short");
  EXPECT_EQ(truncate_text("short", 1024), "short");

  std::string text(5000, 'x');
  // A newline at 900 is near enough to the limit of 1024 to be the cut point. One at 500, tried
  // next, is passed over and the text is cut at 1024 exactly. The total of 5000 bytes rounds down
  // to 4KB.
  text[900] = '\n';
  std::string cut = truncate_text(text, 1024);
  EXPECT_EQ(cut, std::string(900, 'x') + "\n\n[Truncated: showing 900B of 4KB]");

  text[900] = 'x';
  text[500] = '\n';
  cut = truncate_text(text, 1024);
  EXPECT_EQ(cut.substr(0, 1024), text.substr(0, 1024));
  EXPECT_EQ(cut.substr(1024), "\n\n[Truncated: showing 1KB of 4KB]");

  // The byte at the limit continues a two-byte character: cut before it.
  std::string accented = std::string(1023, 'a') + "\xC3\xA9" + std::string(100, 'b');
  EXPECT_EQ(truncate_text(accented, 1024),
            std::string(1023, 'a') + "\n\n[Truncated: showing 1023B of 1KB]");

  std::string big(3000000, 'y');
  std::string end = truncate_text(big, 51200);
  // The limit covers the kept text and not the note, so the result is longer than 51200 bytes by
  // the length of the note.
  EXPECT_EQ(end.size(), 51200 + std::string("\n\n[Truncated: showing 50KB of 2.9MB]").size());
  EXPECT_TRUE(end.ends_with("\n\n[Truncated: showing 50KB of 2.9MB]"));
}

}  // namespace
}  // namespace vorandel_tools::web_fetch
