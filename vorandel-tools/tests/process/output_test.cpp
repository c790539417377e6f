#include "vorandel_tools/process/output.h"

#include <gtest/gtest.h>

#include <random>

#include "tool_test_support.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::run_process {
namespace {

using testing::text_of;

std::string numbered_lines(int count, bool final_line_feed) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "line" + std::to_string(i);
    if (i < count || final_line_feed) text += '\n';
  }
  return text;
}

TEST(FinalizeOutput, JoinsTruncatesAndAddsTheNote) {
  const std::string long_line(50'000, 'x');
  std::string lines_150;
  for (int i = 0; i < 150; ++i) lines_150 += (i ? "\n" : "") + std::string(499, 'a' + i % 26);
  // "é" is two bytes: the byte limit's cut falls between them.
  const std::string straddle = "\xC3\xA9" + std::string(29'999, 'y');

  struct Case {
    std::string name;
    std::string out;
    std::string err;
    std::optional<int> exit_code;
    std::string expected;
  };
  const Case cases[] = {
      {"stdout then stderr, no separator", "a\n", "b\n", 0, "a\nb\n"},
      {"silence", "", "", 0, "(no output)"},
      {"silence and a failure", "", "", 2, "\n[Exit code: 2]"},
      {"silence and a signal", "", "", std::nullopt, "\n[Process killed by signal]"},
      {"exit code after the text", "x", "", 3, "x\n[Exit code: 3]"},
      {"signal after the text", "partial\n", "", std::nullopt,
       "partial\n\n[Process killed by signal]"},
      {"99 lines are 100 pieces: kept", numbered_lines(99, true), "", 0, numbered_lines(99, true)},
      {"100 lines are 101 pieces: the first goes", numbered_lines(100, true), "", 0,
       "[... 1 lines truncated ...]\n" + numbered_lines(100, true).substr(6)},
      {"lines counted across both streams", numbered_lines(60, true), numbered_lines(41, false), 0,
       "[... 1 lines truncated ...]\n" + numbered_lines(60, true).substr(6) +
           numbered_lines(41, false)},
      {"one 50,000-byte line: its end, no marker", long_line, "", 0, long_line.substr(20'000)},
      {"150 long lines: 100 lines, then 30,000 bytes", lines_150, "", 0,
       "[... 50 lines truncated ...]\n" + lines_150.substr(lines_150.size() - 30'000)},
      {"a character across the cut is dropped whole", straddle, "", 0, std::string(29'999, 'y')},
      {"invalid UTF-8 replaced", "a\xFF!", "\xF0\x9F\x98", 0, "a\xEF\xBF\xBD!\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = finalize_output(c.out, c.err, c.exit_code, c.exit_code == 0);
    EXPECT_EQ(text_of(result), c.expected);
    EXPECT_EQ(result.is_error, c.exit_code != 0);
  }
}

TEST(LiveOutput, IsTheTruncatedTextWithoutNotes) {
  OutputTail out;
  OutputTail err;
  EXPECT_EQ(live_output(out, err), types::ToolResult::text(""));
  out.append(numbered_lines(100, true));
  err.append("oops");
  const auto live = live_output(out, err);
  EXPECT_FALSE(live.is_error);
  EXPECT_EQ(text_of(live),
            "[... 1 lines truncated ...]\n" + numbered_lines(100, true).substr(6) + "oops");
}

TEST(PrependNote, GoesBeforeTheFirstText) {
  const std::string note = "Vorandel normalized `npm install x` to `bun add x`.";
  EXPECT_EQ(text_of(prepend_run_process_note(types::ToolResult::text("ok"), note)),
            note + "\n\nok");

  types::ToolResult images;
  images.content = {types::ImageContent{"AAAA", "image/png"}};
  images.is_error = true;
  const auto noted = prepend_run_process_note(images, note);
  ASSERT_EQ(noted.content.size(), 2u);
  EXPECT_EQ(std::get<types::TextContent>(noted.content[0]).text, note);
  EXPECT_EQ(std::get<types::ImageContent>(noted.content[1]).data, "AAAA");
  EXPECT_TRUE(noted.is_error);
}

// The truncation as stated, on the whole output held in memory.
std::string truncate_whole(const std::string& out, const std::string& err) {
  const std::string text = vorandel_platform::utf8_lossy(out) + vorandel_platform::utf8_lossy(err);
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find('\n', begin);
    pieces.push_back(std::string_view(text).substr(begin, end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  if (text.size() <= 30'000 && pieces.size() <= 100) return text;
  const std::size_t first = pieces.size() > 100 ? pieces.size() - 100 : 0;
  std::string kept;
  for (std::size_t i = first; i < pieces.size(); ++i) {
    if (i > first) kept += '\n';
    kept += pieces[i];
  }
  if (kept.size() > 30'000) {
    std::size_t cut = kept.size() - 30'000;
    while (!vorandel_platform::is_char_boundary(kept, cut)) ++cut;
    kept.erase(0, cut);
  }
  if (pieces.size() <= 100) return kept;
  return "[... " + std::to_string(pieces.size() - 100) + " lines truncated ...]\n" + kept;
}

std::string random_output(std::mt19937& random) {
  static const std::vector<std::string> atoms = {"a",
                                                 "line",
                                                 "\n",
                                                 "\n\n",
                                                 "\xC3\xA9",
                                                 "\xE2\x82\xAC",
                                                 "\xF0\x9F\x98\x80",
                                                 "\xFF",
                                                 "\xE2\x82",
                                                 "\x80\x80\x80\x80",
                                                 "\xF0\x9F",
                                                 std::string(700, 'z'),
                                                 std::string(9'000, 'q')};
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, atoms.size() - 1);
  const int count = length(random) * length(random) / 4;
  std::string text;
  for (int i = 0; i < count; ++i) text += atoms[pick(random)];
  return text;
}

void feed(OutputTail& tail, const std::string& bytes, std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> size(1, 70'000);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(size(random), bytes.size() - at);
    tail.append(std::string_view(bytes).substr(at, n));
    at += n;
  }
}

// Whatever the streams hold and however they arrive, the bounded tails give
// exactly what truncating the whole output gives.
TEST(OutputTail, AssemblesExactlyWhatTheWholeOutputGives) {
  std::mt19937 random(20240501);
  for (int round = 0; round < 120; ++round) {
    const std::string out = random_output(random);
    const std::string err = random_output(random);
    OutputTail out_tail;
    OutputTail err_tail;
    feed(out_tail, out, random);
    feed(err_tail, err, random);
    ASSERT_EQ(assemble_output(out_tail, err_tail), truncate_whole(out, err))
        << "round " << round << ", sizes " << out.size() << " and " << err.size();
    EXPECT_LE(out_tail.kept().size(), 2 * (kMaxOutputBytes + 64));
    EXPECT_EQ(out_tail.total_bytes(), out.size());
  }
}

TEST(OutputTail, KeepsTheHeadForLogs) {
  OutputTail tail;
  tail.append("first line\nsecond");
  tail.append(std::string(10'000, 'x'));
  EXPECT_EQ(tail.head().substr(0, 17), "first line\nsecond");
  EXPECT_EQ(tail.head().size(), 4096u);
  EXPECT_EQ(tail.line_feeds(), 1u);
}

}  // namespace
}  // namespace vorandel_tools::run_process
