/*
 * Checks the directory listing tool by the exact text it returns. Each test fills the fixture's
 * temporary directory, calls the tool with JSON arguments and compares the listing, its closing
 * note or the error. The cases cover name order, the entry and byte limits, failures and
 * cancellation.
 */
#include "vorandel_tools/file/ls.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace vorandel_tools::ls {
namespace {

using testing::run;
using testing::text_of;

class LsToolTest : public testing::TempDirTest {
 protected:
  types::ToolResult ls(nlohmann::json arguments) const {
    return run(LsTool(dir_), std::move(arguments));
  }
  // Padding to four digits makes name order equal number order, so f0499 is the 500th entry.
  void make_files(int count, const std::string& prefix = "f") const {
    for (int i = 0; i < count; ++i) write(fmt::format("{}{:04}", prefix, i), "");
  }
};

TEST_F(LsToolTest, OrderSuffixesAndHiddenNames) {
  for (const char* name : {"b", "A", "a", "B", ".env"}) write(name, "");
  std::filesystem::create_directories(path(".git"));
  std::filesystem::create_directories(path("Zdir"));
  std::filesystem::create_directory_symlink(path("Zdir"), path("link"));
  // Names that differ only in case sit together, capital first. The link gets no slash although it
  // leads to a directory.
  EXPECT_EQ(text_of(ls(nlohmann::json::object())), ".env\n.git/\nA\na\nB\nb\nlink\nZdir/");
}

TEST_F(LsToolTest, UnicodeLowerCasing) {
  for (const char* name : {"\xC3\x89t\xC3\xA9", "eu", "fa"}) write(name, "");  // Été
  EXPECT_EQ(text_of(ls({{"path", dir_.string()}})), "eu\nfa\n\xC3\x89t\xC3\xA9");
}

TEST_F(LsToolTest, EntryLimitAndNotes) {
  make_files(600);
  const std::string all = text_of(ls(nlohmann::json::object()));
  EXPECT_TRUE(all.starts_with("f0000\nf0001\n"));
  EXPECT_TRUE(all.ends_with("f0499\n\n[500 entries limit reached. Use limit=1000 for more]"));
  // A limit of 0 counts as 1. The hint doubles the limit in use: 1 gives 2, 2 gives 4, and the
  // default 500 gives 1000.
  EXPECT_EQ(text_of(ls({{"limit", 0}})),
            "f0000\n\n[1 entries limit reached. Use limit=2 for more]");
  EXPECT_EQ(text_of(ls({{"limit", 2}})),
            "f0000\nf0001\n\n[2 entries limit reached. Use limit=4 for more]");
  EXPECT_EQ(text_of(ls({{"limit", 600}})).find("limit reached"), std::string::npos);
  // The largest 64-bit value must not wrap round to a small limit, which would bring the note
  // back.
  EXPECT_EQ(text_of(ls({{"limit", 18446744073709551615ull}})).find("limit reached"),
            std::string::npos);
}

TEST_F(LsToolTest, ExactlyTheLimitHasNoNote) {
  make_files(500);
  const std::string all = text_of(ls(nlohmann::json::object()));
  EXPECT_TRUE(all.ends_with("f0499"));
}

TEST_F(LsToolTest, ByteCapKeepsWholeLines) {
  // 600 names of 100 bytes: 60600 bytes of listing, over the 51200-byte cap.
  make_files(600, std::string(96, 'n'));
  // The limit exceeds the 600 files, so only the byte cap applies. Joined, 506 lines take 506 *
  // 101 - 1 = 51105 bytes; a 507th would make 51206.
  const std::string both = text_of(ls({{"limit", 1000}}));
  EXPECT_TRUE(both.ends_with("\n\n[50KB limit reached]"));
  EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 505 + 2);  // 506 lines of 101 bytes
  const std::string capped = text_of(ls({{"limit", 550}}));
  EXPECT_TRUE(capped.ends_with(
      "\n\n[550 entries limit reached. Use limit=1100 for more. 50KB limit reached]"));
}

TEST_F(LsToolTest, EmptyAndErrors) {
  std::filesystem::create_directory(path("empty"));
  write("file", "x");
  // An empty directory is a success with a placeholder text, not an error.
  EXPECT_EQ(ls({{"path", "empty"}}), types::ToolResult::text("(empty directory)"));
  EXPECT_EQ(ls({{"path", "file"}}),
            types::ToolResult::error(fmt::format("Not a directory: {}", path("file").string())));
  EXPECT_EQ(ls({{"path", "nope"}}),
            types::ToolResult::error(fmt::format("Path not found: {}", path("nope").string())));
}

TEST_F(LsToolTest, CancelledCallIsAborted) {
  make_files(3);
  vorandel_platform::CancellationToken token;
  token.cancel();
  EXPECT_EQ(LsTool(dir_).execute(nlohmann::json::object(), token, nullptr),
            types::ToolResult::error("Aborted"));
}

}  // namespace
}  // namespace vorandel_tools::ls
