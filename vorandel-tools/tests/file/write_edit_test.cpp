/*
 * Checks the tools that write a whole file and that replace text within one, including how both
 * report to a checkpoint before changing anything on disk. Most tests run a tool in a temporary
 * directory, then compare the returned message and the file's content. A recording checkpoint
 * stands in for the real one and shows which paths were offered for saving. It can also be made to
 * fail, which must not stop the write.
 */
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>

#include "tool_test_support.h"
#include "vorandel_tools/file/edit.h"
#include "vorandel_tools/file/write.h"

namespace vorandel_tools {
namespace {

using testing::run;
using testing::text_of;

// Records the paths it is asked to save, optionally failing.
class RecordingCheckpoint : public backup::WriteCheckpoint {
 public:
  explicit RecordingCheckpoint(bool fail) : fail_(fail) {}
  // The path is recorded before the failure is returned, so a failing instance still shows that it
  // was called.
  vorandel_platform::Status save_before_write(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    saved.push_back(path);
    if (fail_) return vorandel_platform::Failure{"no turn has begun"};
    return {};
  }
  // Read by the tests without the lock, which is fine only once the tool call has returned.
  std::vector<std::filesystem::path> saved;

 private:
  bool fail_;
  std::mutex mutex_;
};

class WriteToolTest : public testing::TempDirTest {};

TEST_F(WriteToolTest, CreatesParentsAndCountsBytes) {
  // The content has five characters but six bytes, since the accented letter takes two. The
  // message gives the byte count even though it says characters.
  const auto result =
      run(write::WriteTool(dir_), {{"file_path", "a/b/c.txt"}, {"content", "h\xC3\xA9llo"}});
  EXPECT_FALSE(result.is_error);
  EXPECT_EQ(text_of(result),
            fmt::format("Successfully wrote 6 characters to {}", path("a/b/c.txt").string()));
  EXPECT_EQ(read("a/b/c.txt"), "h\xC3\xA9llo");

  // Empty content is a valid value, distinct from a missing one, and empties the existing file.
  EXPECT_FALSE(run(write::WriteTool(dir_), {{"file_path", "a/b/c.txt"}, {"content", ""}}).is_error);
  EXPECT_EQ(read("a/b/c.txt"), "");
}

TEST_F(WriteToolTest, ReplacesContentKeepingPermissions) {
  // The old text is longer than the new one, so a write that failed to truncate would leave a
  // visible tail.
  write("x.sh", "old old old");
  std::filesystem::permissions(path("x.sh"), std::filesystem::perms(0750));
  EXPECT_FALSE(
      run(write::WriteTool(dir_), {{"file_path", path("x.sh").string()}, {"content", "new"}})
          .is_error);
  EXPECT_EQ(read("x.sh"), "new");
  EXPECT_EQ(std::filesystem::status(path("x.sh")).permissions(), std::filesystem::perms(0750));
}

TEST_F(WriteToolTest, Errors) {
  std::filesystem::create_directory(path("dir"));
  write("file", "x");
  struct Case {
    nlohmann::json arguments;
    std::string expected;
  };
  // Content that is not a string counts as missing. The last two cases fail at different steps: a
  // directory as the target fails in the write itself, while a regular file used as a parent fails
  // earlier, when directories are created.
  const std::vector<Case> cases = {
      {{{"content", "x"}}, "Missing required parameter: file_path"},
      {{{"file_path", "y"}}, "Missing required parameter: content"},
      {{{"file_path", "y"}, {"content", 3}}, "Missing required parameter: content"},
      {{{"file_path", "dir"}, {"content", "x"}},
       "Error writing file: Is a directory (os error 21)"},
      {{{"file_path", "file/inner.txt"}, {"content", "x"}},
       "Error creating directories: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    const auto result = run(write::WriteTool(dir_), c.arguments);
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(text_of(result), c.expected);
  }
}

TEST_F(WriteToolTest, SavesBeforeWritingAndAFailedSaveDoesNotStopIt) {
  // The file does not exist in the first round and does in the second; the checkpoint is asked
  // exactly once in both, with the full path and not the relative argument.
  for (bool fail : {false, true}) {
    auto checkpoint = std::make_shared<RecordingCheckpoint>(fail);
    const auto result =
        run(write::WriteTool(dir_, checkpoint), {{"file_path", "saved.txt"}, {"content", "v"}});
    EXPECT_FALSE(result.is_error);
    EXPECT_EQ(checkpoint->saved, std::vector<std::filesystem::path>{path("saved.txt")});
  }
}

class EditToolTest : public testing::TempDirTest {
 protected:
  types::ToolResult edit(nlohmann::json arguments) const {
    return run(edit::EditTool(dir_), std::move(arguments));
  }
};

TEST_F(EditToolTest, ReplacesUniqueOrAll) {
  struct Case {
    std::string before;
    std::string old_string;
    std::string new_string;
    // Held as JSON so that a case can pass the string "true", which does not count as true.
    nlohmann::json replace_all;  // null: absent
    std::string after;           // the file afterwards
    std::string message;         // "{}" stands for the path
    bool is_error;
  };
  // Matches do not overlap, so "aa" occurs twice in "aaaa". The search is exact: a lone line feed
  // does not match CRLF, and "$1\n" in the replacement is plain text. An empty old_string matches
  // at each character boundary, giving 3 places in "ab" but only 2 around the two-byte letter,
  // which must not be split. An empty file has one such place, so it can be filled without
  // replace_all.
  const std::vector<Case> cases = {
      {"a b a", "a", "c", nullptr, "a b a",
       "Error: old_string found 2 times. Use replace_all: true or provide more context to make "
       "the match unique.",
       true},
      {"a b a", "a", "c", true, "c b c", "Replaced 2 occurrence(s) in {}", false},
      {"a b a", "a", "c", "true", "a b a",
       "Error: old_string found 2 times. Use replace_all: true or provide more context to make "
       "the match unique.",
       true},
      {"aaaa", "aa", "b", true, "bb", "Replaced 2 occurrence(s) in {}", false},
      {"one two", "two", "2", true, "one 2", "Replaced 1 occurrence(s) in {}", false},
      {"one two", "two", "$1\\n", nullptr, "one $1\\n", "Replaced 1 occurrence(s) in {}", false},
      {"x\r\ny", "x\ny", "z", nullptr, "x\r\ny", "Error: old_string not found in {}", true},
      {"", "", "new", nullptr, "new", "Replaced 1 occurrence(s) in {}", false},
      {"ab", "", "-", true, "-a-b-", "Replaced 3 occurrence(s) in {}", false},
      {"\xC3\xA9", "", "-", true, "-\xC3\xA9-", "Replaced 2 occurrence(s) in {}", false},
      {"same", "same", "same", nullptr, "same", "Error: old_string and new_string are identical",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + " / " + c.old_string);
    write("f.txt", c.before);
    nlohmann::json arguments = {
        {"file_path", "f.txt"}, {"old_string", c.old_string}, {"new_string", c.new_string}};
    // A null leaves the key out entirely, so these cases test the default and not an explicit
    // null.
    if (!c.replace_all.is_null()) arguments["replace_all"] = c.replace_all;
    const auto result = edit(arguments);
    EXPECT_EQ(result.is_error, c.is_error);
    // The pattern is only known at run time, hence fmt::runtime. Messages without a placeholder
    // simply ignore the path argument.
    EXPECT_EQ(text_of(result), fmt::format(fmt::runtime(c.message), path("f.txt").string()));
    EXPECT_EQ(read("f.txt"), c.after);
  }
}

TEST_F(EditToolTest, ArgumentAndReadErrorsInOrder) {
  write("bad.txt", "\xff");
  struct Case {
    nlohmann::json arguments;
    std::string expected;
  };
  // The unreadable path shows the order of the checks. Missing parameters are reported before the
  // file is touched, but the file is read before the two strings are compared, so identical
  // strings still give the read error.
  const std::vector<Case> cases = {
      {{{"old_string", "a"}, {"new_string", "b"}}, "Missing required parameter: file_path"},
      {{{"file_path", "missing"}, {"new_string", "b"}}, "Missing required parameter: old_string"},
      {{{"file_path", "missing"}, {"old_string", "a"}}, "Missing required parameter: new_string"},
      {{{"file_path", "missing"}, {"old_string", "a"}, {"new_string", "a"}},
       "Error editing file: No such file or directory (os error 2)"},
      {{{"file_path", "bad.txt"}, {"old_string", "a"}, {"new_string", "b"}},
       "Error editing file: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    const auto result = edit(c.arguments);
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(text_of(result), c.expected);
  }
  // A failed edit must not create the file it was asked to change.
  EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

TEST_F(EditToolTest, SavesOnlyWhenItWillWrite) {
  write("f.txt", "abc");
  // This checkpoint fails on every call, so the second edit also shows that a failed save does not
  // block editing.
  auto checkpoint = std::make_shared<RecordingCheckpoint>(true);
  edit::EditTool tool(dir_, checkpoint);
  EXPECT_TRUE(
      run(tool, {{"file_path", "f.txt"}, {"old_string", "zz"}, {"new_string", "y"}}).is_error);
  // A search without a match changes nothing, so no save may be requested.
  EXPECT_TRUE(checkpoint->saved.empty());
  EXPECT_FALSE(
      run(tool, {{"file_path", "f.txt"}, {"old_string", "b"}, {"new_string", "y"}}).is_error);
  // One entry after two calls: only the edit that found its text asked for a save.
  EXPECT_EQ(checkpoint->saved, std::vector<std::filesystem::path>{path("f.txt")});
  EXPECT_EQ(read("f.txt"), "ayc");
}

}  // namespace
}  // namespace vorandel_tools
