/*
 * Checks glob patterns at two levels: compile_glob and match_component work on strings alone,
 * while the GlobTool tests create files in a temporary directory and compare the text the tool
 * returns. That text holds one full path per line in byte order, or a message when nothing
 * matched, so expected lists must be written in sorted order.
 */
#include "vorandel_tools/file/glob.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "file/glob/pattern.h"
#include "tool_test_support.h"

namespace vorandel_tools::glob {
namespace {

using testing::run;
using testing::text_of;

TEST(GlobPattern, MatchesComponents) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.ts", "a.ts", true},     {"*.ts", "a.TS", false},    {"*.TS", "a.ts", false},
      {"*", ".env", true},        {"?", "\xC3\xA9", true},    {"??", "\xC3\xA9", false},
      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYc_", false}, {"[abc].x", "b.x", true},
      {"[!abc].x", "b.x", false}, {"[!abc].x", "d.x", true},  {"[a-c]", "b", true},
      {"[a-c]", "d", false},      {"[]]", "]", true},         {"[!]]", "a", true},
      {"[a-]", "-", true},        {"*.[ch]", "x.h", true},    {"", "", true},
      // The ASCII ending of a pattern must end the name byte for byte, whatever comes before.
      {"*.ts", "\xFF.ts", true}, {"*.ts", "\xC3\xA9.ts", true}, {"*.ts", ".ts", true},
      {"*.ts", "ts", false},      {"*.ts", "a.t", false},     {"*.ts", "a.ts\xFF", false},
      {"*\xC3\xA9", "x\xC3\xA9", true}, {"*?s", "\xC3\xA9s", true}, {"a*", "a.ts", true},
  };
  for (const auto& c : cases) {
    auto compiled = compile_glob(c.pattern);
    ASSERT_TRUE(compiled) << c.pattern;
    // The empty pattern only has to compile; the checks below need exactly one component.
    if (c.pattern.empty()) continue;
    ASSERT_EQ(compiled->components.size(), 1u);
    EXPECT_EQ(match_component(compiled->components[0], c.name), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

TEST(GlobPattern, RejectsMalformedPatterns) {
  // "**" is accepted only as a whole component, and a "[" needs its closing bracket.
  for (const char* pattern : {"src/[", "a[b", "a**/x", "**b", "***", "[!"}) {
    auto compiled = compile_glob(pattern);
    EXPECT_FALSE(compiled) << pattern;
    // EXPECT_FALSE does not end the test, so error() is read only when there is one.
    if (!compiled) {
      EXPECT_TRUE(compiled.error().starts_with("Pattern syntax error")) << compiled.error();
    }
  }
  auto recursive = compile_glob("/a/**/b");
  ASSERT_TRUE(recursive);
  EXPECT_TRUE(recursive->absolute);
  // The leading slash sets the absolute flag and is no component itself, so index 1 is "**".
  EXPECT_TRUE(recursive->components[1].recursive);
}

class GlobToolTest : public testing::TempDirTest {
 protected:
  // Returns the text alone; tests that need is_error call run themselves.
  std::string glob(nlohmann::json arguments) const {
    return text_of(run(GlobTool(dir_), std::move(arguments)));
  }
  std::string full(const std::vector<std::string>& names) const {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : "\n") + path(name).string();
    return out;
  }
};

TEST_F(GlobToolTest, FindsAndSorts) {
  for (const char* name : {"a.ts", "src/b.ts", "src/deep/c.ts", "src/x.js", ".hidden/d.ts", "B.ts"})
    write(name, "");
  // "**" also matches no folder at all, which brings in a.ts, and hidden folders are entered. Byte
  // order puts "." before "B" and "B" before "a".
  EXPECT_EQ(glob({{"pattern", "**/*.ts"}}),
            full({".hidden/d.ts", "B.ts", "a.ts", "src/b.ts", "src/deep/c.ts"}));
  EXPECT_EQ(glob({{"pattern", "*.ts"}, {"path", "src"}}), full({"src/b.ts"}));
  EXPECT_EQ(glob({{"pattern", "src/*"}}), full({"src/b.ts", "src/deep", "src/x.js"}));
  // A final "**" yields folders only, the starting one included.
  EXPECT_EQ(glob({{"pattern", "src/**"}}), full({"src", "src/deep"}));
  // An absolute pattern overrides the path argument, even one that does not exist.
  EXPECT_EQ(glob({{"pattern", path("src/deep/*").string()}, {"path", "/nowhere"}}),
            full({"src/deep/c.ts"}));
  EXPECT_EQ(glob({{"pattern", "*.TS"}}), "No files matched the pattern.");
  EXPECT_EQ(glob({{"pattern", "*"}, {"path", "missing"}}), "No files matched the pattern.");
  EXPECT_EQ(glob({{"pattern", "src/x.js"}}), full({"src/x.js"}));
}

TEST_F(GlobToolTest, CutsAt200) {
  // The note appears once 200 files are reached, even if there are no more. The 200 round must
  // come last, because the check after the loop removes one of its files to get 199.
  for (int count : {250, 200}) {
    std::filesystem::remove_all(path("many"));
    for (int i = 0; i < count; ++i) write(fmt::format("many/f{:03}.txt", i), "");
    const std::string output = glob({{"pattern", "many/*.txt"}});
    EXPECT_TRUE(output.ends_with("\n\n[Results truncated at 200 files]")) << count;
    const std::string listing = output.substr(0, output.find("\n\n["));
    // The last line has no newline, so 200 paths hold 199.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 199);
    EXPECT_TRUE(listing.starts_with(path("many/f000.txt").string()));
  }
  std::filesystem::remove(path("many/f199.txt"));
  EXPECT_EQ(glob({{"pattern", "many/*.txt"}}).find("truncated"), std::string::npos);
}

TEST_F(GlobToolTest, SymlinkLoopsDoNotRepeat) {
  write("top/a.ts", "");
  std::filesystem::create_directory_symlink(path("top"), path("top/again"));
  std::filesystem::create_directory_symlink(path("top"), path("alias"));
  // Links to folders are followed, so the one file is listed under both names. "again" leads back
  // to a folder the walk is already inside and is not entered, or top/again/a.ts would appear too.
  EXPECT_EQ(glob({{"pattern", "**/*.ts"}}), full({"alias/a.ts", "top/a.ts"}));
}

TEST_F(GlobToolTest, Errors) {
  EXPECT_EQ(run(GlobTool(dir_), nlohmann::json::object()),
            types::ToolResult::error("Missing required parameter: pattern"));
  const auto bad = run(GlobTool(dir_), {{"pattern", "src/[*"}});
  EXPECT_TRUE(bad.is_error);
  EXPECT_TRUE(text_of(bad).starts_with("Error: Pattern syntax error")) << text_of(bad);

  vorandel_platform::CancellationToken token;
  token.cancel();
  write("x", "");
  // The token is cancelled before the start, so the file that would match is not reported.
  EXPECT_EQ(GlobTool(dir_).execute({{"pattern", "*"}}, token, nullptr),
            types::ToolResult::error("Aborted"));
}

TEST_F(GlobToolTest, UnreadableDirectoryEndsTheWalk) {
  // Permission bits do not stop root, so the walk would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  write("locked/x.ts", "");
  std::filesystem::permissions(path("locked"), std::filesystem::perms::none);
  const auto result = run(GlobTool(dir_), {{"pattern", "**/*.ts"}});
  // Access is restored before the checks so that the folder can be deleted again. A single
  // unreadable folder turns the whole result into an error instead of a shorter list.
  std::filesystem::permissions(path("locked"), std::filesystem::perms::owner_all);
  EXPECT_TRUE(result.is_error);
  EXPECT_TRUE(text_of(result).starts_with("Error: attempting to read")) << text_of(result);
}

}  // namespace
}  // namespace vorandel_tools::glob
