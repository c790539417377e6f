// What tool results become in the history: summaries, notes and saved files.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tool_results.h"
#include "vorandel_ai/types.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;
namespace tools = vorandel_tools::types;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Returns a copy, so a test that wants a reference into the block must first keep the copy in a
// variable. std::get throws when the block is not a tool result.
ToolResultBlock block_of(const ai::UserContentBlock& block) {
  return std::get<ToolResultBlock>(block.value);
}

std::string text_of(const ai::UserContentBlock& block) { return ai::as_text(block_of(block).content); }

TEST(MakeToolResult, Summaries) {
  struct Case {
    std::string tool;
    tools::ToolResult result;
    std::string expected;
  };
  // The summary depends on the tool. Blank run_process output becomes a success note, but an empty
  // error says "(no output)". Edit and write keep only their first line, or a fixed note if that
  // line is blank. The preview_media and render_ui summaries are built from the JSON: a blank
  // title is left out, and without "code" the text stays as it was. Other tools' output passes
  // through whole.
  const Case cases[] = {
      {"run_process", tools::ToolResult::text("  "), "run_process: success"},
      {"run_process", {{}, true}, "(no output)"},
      {"edit", tools::ToolResult::text("Edited a.txt\n@@ -1 +1 @@\n-x\n+y"), "Edited a.txt"},
      {"write", tools::ToolResult::text("Wrote a.txt"), "Wrote a.txt"},
      {"write", tools::ToolResult::text("  \r\nrest"), "write/edit: success"},
      {"preview_media", tools::ToolResult::text(R"({"fileName":"a.png","mediaType":"image"})"),
       "preview_media: image ready (a.png)"},
      {"preview_media", tools::ToolResult::text("{}"), "preview_media: media ready (unknown)"},
      {"render_ui", tools::ToolResult::text(R"({"type":"html","title":"Chart","code":"<b>"})"),
       "render_ui: html ready: Chart"},
      {"render_ui", tools::ToolResult::text(R"({"type":"html","title":" ","code":"<b>"})"),
       "render_ui: html ready"},
      {"render_ui", tools::ToolResult::text(R"({"type":"html","title":"Chart"})"),
       R"({"type":"html","title":"Chart"})"},
      {"grep", tools::ToolResult::text("a\nb"), "a\nb"},
  };
  for (const Case& c : cases) {
    auto block = block_of(make_tool_result("id", c.tool, c.result));
    EXPECT_EQ(ai::as_text(block.content), c.expected) << c.tool;
    EXPECT_EQ(block.is_error, c.result.is_error);
    // At this stage even a summary is stored as a list of blocks; the plain string form appears
    // once a result has been replaced by a saved-file note.
    EXPECT_TRUE(std::holds_alternative<ai::ToolResultContent::Blocks>(block.content.value));
  }
}

TEST(MakeToolResult, ImageBecomesImageBlockThenNoteInHistory) {
  // The media type is spelt "image/jpg" on purpose of the case: it must be accepted and come out
  // as Jpeg.
  tools::ToolResult result{{tools::TextContent{"caption"}, tools::ImageContent{"AAAA", "image/jpg"}},
                           false};
  auto block = make_tool_result("id", "shot", result);
  // Kept in a variable because blocks refers into it; a reference into the temporary that block_of
  // returns would dangle after the statement.
  ToolResultBlock result_block = block_of(block);
  const auto& blocks = std::get<ai::ToolResultContent::Blocks>(result_block.content.value);
  ASSERT_EQ(blocks.size(), 2u);
  const auto& image = std::get<ai::ToolResultBlock::Image>(blocks[1].value);
  EXPECT_EQ(image.source.media_type, ai::ImageMediaType::Jpeg);
  EXPECT_EQ(image.source.type, "base64");

  // The history form keeps the caption and only counts the image, so the 1 in the note is the
  // number of blocks left out.
  auto prepared = prepare_tool_results_for_history({{"id", "shot", {}}}, {block});
  EXPECT_EQ(text_of(prepared[0]),
            "<persisted-output>\nThis tool result contained 1 non-text block(s); binary payloads "
            "were omitted from model history.\nThe live tool event still carried the original "
            "payload.\n\nPreserved text blocks:\ncaption\n</persisted-output>");
}

// Gives each test a temporary directory of its own by pointing TMPDIR at it, so that the saved
// files can be counted and removed. The variable belongs to the whole process and is put back
// afterwards.
class SavedResults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Worked out before TMPDIR is changed, since temp_directory_path reads that variable. The
    // process id and test name keep test processes that run side by side apart.
    temp_ = fs::temp_directory_path() /
            fmt::format("vorandel-agent-test-{}-{}", ::getpid(),
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left files here, which would upset the file
    // counts.
    fs::remove_all(temp_);
    fs::create_directories(temp_);
    const char* old = std::getenv("TMPDIR");
    // An empty optional means that the variable was not set at all, in which case TearDown removes
    // it instead of setting it to an empty value.
    if (old != nullptr) old_tmpdir_ = old;
    ::setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(temp_);
  }

  static ai::UserContentBlock text_result(std::string id, std::string text) {
    return {ToolResultBlock{std::move(id), {std::move(text)}, false}};
  }
  static ai::ContentBlock::ToolUse call(std::string id, std::string name) {
    return {std::move(id), std::move(name), {}};
  }

  fs::path temp_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(SavedResults, LargeResultIsSavedPrivatelyWithPreview) {
  std::string big(150000, 'x');
  // Both results have the same 150000 characters and differ in the tool, so only the grep result
  // is replaced by a note. Its id holds a slash, which must not reach the file name as a path
  // separator.
  auto prepared = prepare_tool_results_for_history(
      {call("r", "read"), call("a/b", "grep")}, {text_result("r", big), text_result("a/b", big)});
  EXPECT_EQ(text_of(prepared[0]), big);  // read results stay whole
  std::string note = text_of(prepared[1]);
  EXPECT_TRUE(std::holds_alternative<std::string>(block_of(prepared[1]).content.value));
  EXPECT_THAT(note, ::testing::StartsWith("<persisted-output>\nThis non-read tool result was too "
                                          "large (150000 characters).\nFull output saved to: "));
  EXPECT_THAT(note, HasSubstr("\n\nPreview (first 1500 chars):\n" + std::string(1500, 'x') +
                              "\n...\n</persisted-output>"));

  fs::path dir = tool_results_dir();
  // Shows that the directory follows TMPDIR and so lies inside this test's own.
  EXPECT_EQ(dir.parent_path(), temp_);
  struct stat info {};
  // lstat does not follow a link, so the mode checked is that of the entry itself. The mask 0777
  // strips the file type bits, leaving access for the owner alone.
  ASSERT_EQ(::lstat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::vector<fs::path> files{fs::directory_iterator(dir), fs::directory_iterator()};
  // One file for two large results: the read result was not saved.
  ASSERT_EQ(files.size(), 1u);
  // The slash of "a/b" has become an underscore. The process id leads the name, and two numbers
  // follow the call's id.
  EXPECT_THAT(files[0].filename().string(),
              ::testing::MatchesRegex(fmt::format("{}-a_b-[0-9]+-[0-9]+\\.txt", ::getpid())));
  ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(files[0]);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, big);
  EXPECT_THAT(note, HasSubstr("Full output saved to: " + files[0].string() + "\n"));
}

TEST_F(SavedResults, TurnTotalSavesLargestFirstUntilUnderLimit) {
  // Together the three results hold 240000 characters. Saving the largest, b, leaves 150000 plus a
  // short note, and the other two then stay whole.
  auto prepared = prepare_tool_results_for_history(
      {call("a", "x"), call("b", "x"), call("c", "x")},
      {text_result("a", std::string(80000, 'a')), text_result("b", std::string(90000, 'b')),
       text_result("c", std::string(70000, 'c'))});
  EXPECT_EQ(text_of(prepared[0]).size(), 80000u);
  EXPECT_THAT(text_of(prepared[1]), ::testing::StartsWith("<persisted-output>"));
  EXPECT_EQ(text_of(prepared[2]).size(), 70000u);
}

TEST_F(SavedResults, PreviewEndsAtALateLineFeed) {
  // The line feed follows 800 characters, so the preview ends just after it and counts 801. In the
  // other text it follows 700, which is too early, and the preview runs to the full 1500.
  std::string late = std::string(800, 'a') + "\n" + std::string(120000, 'b');
  std::string early = std::string(700, 'a') + "\n" + std::string(120000, 'b');
  auto prepared = prepare_tool_results_for_history(
      {call("l", "x"), call("e", "x")}, {text_result("l", late), text_result("e", early)});
  // Two line feeds stand before the dots: the first is the preview's own last character, the
  // second belongs to the note.
  EXPECT_THAT(text_of(prepared[0]), HasSubstr("Preview (first 801 chars):\n" +
                                              std::string(800, 'a') + "\n\n...\n"));
  EXPECT_THAT(text_of(prepared[1]), HasSubstr("Preview (first 1500 chars):\n"));
}

TEST_F(SavedResults, PersistedResultIsNeverSavedAgain) {
  // With its 18-character opening tag the text has 120018 characters, more than results that other
  // tests see saved. The tag at its start is what keeps it from being wrapped a second time.
  std::string text = "<persisted-output>" + std::string(120000, 'z');
  auto prepared = prepare_tool_results_for_history({call("a", "x")}, {text_result("a", text)});
  EXPECT_EQ(text_of(prepared[0]), text);
}

TEST_F(SavedResults, RefusesADirectoryOpenToOthersOrALink) {
  fs::path dir = tool_results_dir();
  for (int variant = 0; variant < 2; ++variant) {
    // Clears what the round before left at this path, since the directory or link can only be made
    // where nothing stands. On a link, remove_all removes the link and not its target.
    fs::remove_all(dir);
    if (variant == 0) {
      fs::create_directory(dir);
      // Set explicitly, because the umask may take bits away from a newly created directory.
      fs::permissions(dir, fs::perms::all);
    } else {
      fs::create_directory(temp_ / "elsewhere");
      fs::create_directory_symlink(temp_ / "elsewhere", dir);
    }
    auto prepared = prepare_tool_results_for_history({call("a", "x")},
                                                     {text_result("a", std::string(120000, 'q'))});
    // A refused directory does not fail the turn: the result is still shortened to a note with its
    // preview, which now gives the reason instead of a path.
    EXPECT_THAT(text_of(prepared[0]), HasSubstr("but saving the full output failed: ")) << variant;
    EXPECT_THAT(text_of(prepared[0]), HasSubstr("Preview (first 1500 chars):"));
    // Nothing may have been written through the link into the directory it points to.
    if (variant == 1) EXPECT_TRUE(fs::is_empty(temp_ / "elsewhere"));
  }
}

TEST_F(SavedResults, FileNamesAreUnique) {
  auto prepared = prepare_tool_results_for_history(
      {call("", "x"), call("", "x")},
      {text_result("", std::string(120000, '1')), text_result("", std::string(120000, '2'))});
  std::vector<fs::path> files{fs::directory_iterator(tool_results_dir()), fs::directory_iterator()};
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0], files[1]);
  EXPECT_THAT(files[0].filename().string(), HasSubstr("-tool-result-"));
}

}  // namespace
}  // namespace vorandel_agent::agent_loop
