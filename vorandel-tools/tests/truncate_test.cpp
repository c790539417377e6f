/*
 * Checks how tool output is shortened for display: cutting a text from its head by lines and
 * bytes, printing byte counts, clipping one long line and appending bracketed notes. The calls
 * share no state, so each test feeds inputs and compares the complete result. Head truncation and
 * size printing are table tests, where a new rule is one more row.
 */
#include "vorandel_tools/util/truncate.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorandel_tools::util::truncate {
namespace {

struct TruncateCase {
  std::string text;
  std::size_t max_lines;
  std::size_t max_bytes;
  std::string content;
  std::size_t total_lines;
  std::size_t output_lines;
  // When text is cut, the newline after the last kept line is counted here although content leaves
  // it out: "a\nb\nc" held to 2 lines gives 3 bytes of content and a count of 4. Uncut text counts
  // its plain size, so "a\nb" gives 3.
  std::size_t output_bytes;
  TruncatedBy by;
  bool first_line_exceeds;
};

TEST(TruncateHead, Table) {
  const std::size_t kAll = std::numeric_limits<std::size_t>::max();
  // Newlines separate lines, so "" has 1 line and "a\nb\n" has 3. Only whole lines are kept: "abc"
  // under a 2-byte limit yields nothing and sets the first-line flag.
  const std::vector<TruncateCase> cases = {
      {"abc", 10, 2, "", 1, 0, 0, TruncatedBy::Bytes, true},
      {"a\nb\nc", 2, 100, "a\nb", 3, 2, 4, TruncatedBy::Lines, false},
      {"a\nb", 2, 3, "a\nb", 2, 2, 3, TruncatedBy::None, false},
      {"a\nb", 2, 2, "a", 2, 1, 2, TruncatedBy::Bytes, false},
      {"x\n", 1, 100, "x", 2, 1, 2, TruncatedBy::Lines, false},
      {"", 5, 5, "", 1, 1, 0, TruncatedBy::None, false},
      {"a\nb\n", kAll, 100, "a\nb\n", 3, 3, 4, TruncatedBy::None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = truncate_head(c.text, c.max_lines, c.max_bytes);
    EXPECT_EQ(r.content, c.content);
    EXPECT_EQ(r.total_lines, c.total_lines);
    EXPECT_EQ(r.total_bytes, c.text.size());
    EXPECT_EQ(r.output_lines, c.output_lines);
    EXPECT_EQ(r.output_bytes, c.output_bytes);
    EXPECT_EQ(r.truncated_by, c.by);
    EXPECT_EQ(r.truncated, c.by != TruncatedBy::None);
    EXPECT_EQ(r.first_line_exceeds_limit, c.first_line_exceeds);
    EXPECT_EQ(r.max_lines, c.max_lines);
    EXPECT_EQ(r.max_bytes, c.max_bytes);
  }
}

TEST(FormatSize, Table) {
  // KB values are rounded down, so 1048575, one byte short of a megabyte, prints 1023KB. MB values
  // carry one decimal.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0B"},       {512, "512B"},       {1023, "1023B"},      {1024, "1KB"},
      {16384, "16KB"}, {1048575, "1023KB"}, {1048576, "1.0MB"}, {1572864, "1.5MB"},
      {2097152, "2.0MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

TEST(ClipLine, KeepsShortLinesAndClipsLongOnesByCharacters) {
  const std::string exact(1000, 'x');
  EXPECT_EQ(clip_line_for_display(exact).text, exact);
  EXPECT_FALSE(clip_line_for_display(exact).clipped);

  // 2000 two-byte characters: counted as characters, cut on character boundaries.
  std::string line;
  for (int i = 0; i < 1000; ++i) line += "\xC3\xA9";  // é
  for (int i = 0; i < 1000; ++i) line += "b";
  const auto clipped = clip_line_for_display(line);
  EXPECT_TRUE(clipped.clipped);
  // With 2000 characters against a limit of 1000, the first 700 and the last 300 stay, with the
  // marker between them.
  std::string expected;
  for (int i = 0; i < 700; ++i) expected += "\xC3\xA9";
  expected += " \xE2\x80\xA6[line clipped]\xE2\x80\xA6 ";
  expected += std::string(300, 'b');
  EXPECT_EQ(clipped.text, expected);
}

TEST(AppendNotes, JoinsWithPeriodsInBrackets) {
  std::string text = "body";
  // No notes must mean no change, not an empty pair of brackets. The text is edited in place, so
  // the next call still starts from "body".
  append_notes(text, {});
  EXPECT_EQ(text, "body");
  append_notes(text, {"one", "two"});
  EXPECT_EQ(text, "body\n\n[one. two]");
}

}  // namespace
}  // namespace vorandel_tools::util::truncate
