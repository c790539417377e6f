/*
 * Checks the file reading tool, which returns a numbered slice of a text file and, when lines
 * remain, a hint for fetching the next one. Two helpers build the input file and the expected
 * numbered output, so the slice tests compare whole results. Other tests cover refused files, line
 * endings, clipped lines, and the byte and size caps. The last one calls the name check behind the
 * size cap's exception directly.
 */
#include "vorandel_tools/file/read.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace vorandel_tools::read {
namespace {

using testing::run;
using testing::text_of;

class ReadToolTest : public testing::TempDirTest {
 protected:
  types::ToolResult read(nlohmann::json arguments) const {
    return run(ReadTool(dir_), std::move(arguments));
  }
};

// Ends every line with a newline, the last included. The tool must still count 450 lines here, not
// an empty 451st.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Mirrors the tool's layout for lines from..to inclusive: the number right-aligned in six columns,
// a tab, then the text. Newlines go between lines only, so a hint can be appended directly.
std::string rendered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    if (i != from) text += "\n";
    text += fmt::format("{:>6}\tline {}", i, i);
  }
  return text;
}

TEST_F(ReadToolTest, SlicesAndContinuationHints) {
  write("f.txt", numbered_lines(450));
  struct Case {
    nlohmann::json arguments;
    std::string expected;
  };
  // The default limit is 200 and the largest slice 400 lines, so offset 10 with limit 1000 ends at
  // 409. The hint never suggests more than 200 there, but keeps a smaller limit such as 2. Values
  // below 1 act as 1, while the fraction 2.5 and the string "5" are ignored in favour of the
  // defaults. A slice that reaches the last line has no hint.
  const std::vector<Case> cases = {
      {{{"file_path", "f.txt"}},
       rendered(1, 200) + "\n\n[showing lines 1-200 of 450. Use offset=201 limit=200 to continue]"},
      {{{"file_path", "f.txt"}, {"offset", 0}, {"limit", 2}},
       rendered(1, 2) + "\n\n[showing lines 1-2 of 450. Use offset=3 limit=2 to continue]"},
      {{{"file_path", "f.txt"}, {"offset", 2.5}, {"limit", 1}},
       rendered(1, 1) + "\n\n[showing lines 1-1 of 450. Use offset=2 limit=1 to continue]"},
      {{{"file_path", "f.txt"}, {"offset", 10}, {"limit", 1000}},
       rendered(10, 409) +
           "\n\n[showing lines 10-409 of 450. Use offset=410 limit=200 to continue]"},
      {{{"file_path", "f.txt"}, {"offset", 449}, {"limit", "5"}}, rendered(449, 450)},
      {{{"file_path", "f.txt"}, {"offset", -3}, {"limit", 0}},
       rendered(1, 1) + "\n\n[showing lines 1-1 of 450. Use offset=2 limit=1 to continue]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    const auto result = read(c.arguments);
    EXPECT_FALSE(result.is_error);
    EXPECT_EQ(text_of(result), c.expected);
  }
}

TEST_F(ReadToolTest, Errors) {
  write("empty.txt", "");
  write("two.txt", "a\nb\n");
  write("bad.txt", "ok\n\xff\xfe\n");
  std::filesystem::create_directory(path("sub"));
  // Opening a FIFO for reading normally blocks until a writer appears, so the tool has to turn it
  // down without waiting, or this test would hang.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    nlohmann::json arguments;
    std::string expected;
  };
  // A path of the wrong type is reported like an absent one. An offset one past the last line is
  // already an error: 3 for a two-line file.
  const std::vector<Case> cases = {
      {nlohmann::json::object(), "Missing required parameter: file_path"},
      {{{"file_path", 5}}, "Missing required parameter: file_path"},
      {{{"file_path", "missing.txt"}},
       "Error reading file: No such file or directory (os error 2)"},
      {{{"file_path", "sub"}},
       fmt::format("Error: {} is a directory, not a file.", path("sub").string())},
      {{{"file_path", "empty.txt"}, {"offset", 2}}, "Error: offset 2 exceeds file length 0."},
      {{{"file_path", "two.txt"}, {"offset", 3}}, "Error: offset 3 exceeds file length 2."},
      {{{"file_path", "bad.txt"}}, "Error reading file: stream did not contain valid UTF-8"},
      {{{"file_path", "fifo"}}, "Error reading file: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    const auto result = read(c.arguments);
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(text_of(result), c.expected);
  }
}

TEST_F(ReadToolTest, EmptyFileAndLineEndings) {
  write("empty.txt", "");
  // An offset left out is fine even for a file of no lines; only an explicit 2 fails in the error
  // cases above.
  EXPECT_EQ(read({{"file_path", path("empty.txt").string()}}), types::ToolResult::text(""));
  write("crlf.txt", "a\r\nb\r\n");
  // Only the line feed ends a line, so the carriage return stays in the text.
  EXPECT_EQ(text_of(read({{"file_path", "crlf.txt"}})), "     1\ta\r\n     2\tb\r");
  write("blank.txt", "a\n\n\nb");
  EXPECT_EQ(text_of(read({{"file_path", "blank.txt"}})),
            "     1\ta\n     2\t\n     3\t\n     4\tb");
}

TEST_F(ReadToolTest, ClipsLongLines) {
  // Of these 2000 characters the first 700 and last 300 survive. The marker between them is not
  // counted in the 1000.
  const std::string line = std::string(700, 'h') + std::string(1000, 'm') + std::string(300, 't');
  write("long.txt", "short\n" + line + "\n");
  EXPECT_EQ(text_of(read({{"file_path", "long.txt"}})),
            "     1\tshort\n     2\t" + std::string(700, 'h') + " \u2026[line clipped]\u2026 " +
                std::string(300, 't') + "\n\n[1 long line(s) clipped to 1000 chars each]");
}

TEST_F(ReadToolTest, ByteCapStopsAtWholeLinesAndPointsAtTheNext) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += std::string(100, 'x') + "\n";
  write("wide.txt", text);
  const std::string output = text_of(read({{"file_path", "wide.txt"}, {"limit", 400}}));
  // Each rendered line is 6 + 1 + 100 bytes plus a newline: 151 lines fit in 16384 bytes.
  EXPECT_NE(output.find(fmt::format("{:>6}\t", 151)), std::string::npos);
  // A 152nd line would need 152 * 108 = 16416 bytes, so it is left out whole instead of being cut.
  EXPECT_EQ(output.find(fmt::format("{:>6}\t", 152)), std::string::npos);
  EXPECT_TRUE(
      output.ends_with("\n\n[showing lines 1-151 of 400. Use offset=152 limit=200 to continue. "
                       "output capped at 16KB. Narrow the range or read the next slice]"));
}

TEST_F(ReadToolTest, SizeCapAndGuidanceDocuments) {
  std::string big(kMaxFileBytes + 1, 'a');
  for (std::size_t i = 100; i < big.size(); i += 100) big[i] = '\n';
  write("big.txt", big);
  const auto refused = read({{"file_path", "big.txt"}});
  EXPECT_TRUE(refused.is_error);
  // One byte over the cap still shows as 8192KB because the size is rounded down to whole
  // kilobytes.
  EXPECT_EQ(text_of(refused), "Error: File too large (8192KB). Max: 8192KB.");

  write("docs/Agents.MD", big);
  // The same oversized content is accepted under a guidance name. The limit still applies, but no
  // continuation hint follows.
  const auto guidance = read({{"file_path", "docs/Agents.MD"}, {"limit", 2}});
  EXPECT_FALSE(guidance.is_error);
  EXPECT_EQ(text_of(guidance),
            fmt::format("{:>6}\t{}\n{:>6}\t{}", 1, std::string(100, 'a'), 2, std::string(99, 'a')));

  // Exactly at the cap is allowed.
  big.resize(kMaxFileBytes);
  write("edge.txt", big);
  EXPECT_FALSE(read({{"file_path", "edge.txt"}, {"limit", 1}}).is_error);
}

TEST(GuidanceDoc, NamesInAnyCase) {
  // The whole last path component must match, so a .bak suffix fails. A path without a file name
  // and a name that is not valid UTF-8 must give false.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/w/AGENTS.md", true}, {"CLAUDE.md", true},         {"/x/gemini.MD", true},
      {"/x/Skill.Md", true},  {"/w/AGENTS.md.bak", false}, {"/w/README.md", false},
      {"/", false},           {"/w/\xff.md", false},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(is_unbounded_guidance_doc(name), expected) << name;
}

}  // namespace
}  // namespace vorandel_tools::read
