#include "vorandel_tools/policy/path.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace vorandel_tools::policy::path {
namespace {

class NormalizeForMatching : public testing::TempDirTest {
 protected:
  void SetUp() override { root_ = std::filesystem::canonical(dir_); }
  std::string under(const std::string& relative) const { return (root_ / relative).string(); }
  void link(const std::string& target, const std::string& name) const {
    std::filesystem::create_symlink(target, root_ / name);
  }

  std::filesystem::path root_;
};

TEST_F(NormalizeForMatching, LexicalWhereNothingExists) {
  EXPECT_EQ(normalize_for_matching("../x.txt", "/no-such-dir/b"), "/no-such-dir/x.txt");
  EXPECT_EQ(normalize_for_matching("/../x", "/"), "/x");
  EXPECT_EQ(normalize_for_matching("/no-such-dir/./a/../b/", "/"), "/no-such-dir/b");
  // "~" is no home directory here: just a name below the working directory.
  EXPECT_EQ(normalize_for_matching("~/.ssh/id_rsa", "/no-such-dir"), "/no-such-dir/~/.ssh/id_rsa");
}

TEST_F(NormalizeForMatching, JudgesPathsWhereTheyReallyLead) {
  write("real/secret/existing.txt", "x");
  std::filesystem::create_directories(root_ / "real/elsewhere");
  link(under("real/secret"), "linked-dir");
  link(under("real/secret/existing.txt"), "linked-file");
  link(under("real/secret/new-target.txt"), "dangling");
  link("real/secret", "relative-link");
  link("loop-b", "loop-a");
  link("loop-a", "loop-b");

  const std::pair<std::string, std::string> cases[] = {
      {"real/secret/existing.txt", "real/secret/existing.txt"},
      {"linked-dir/existing.txt", "real/secret/existing.txt"},
      // A file that does not exist yet, below a linked directory, lands in
      // the link's target.
      {"linked-dir/new.txt", "real/secret/new.txt"},
      {"linked-dir/new-dir/deeper/new.txt", "real/secret/new-dir/deeper/new.txt"},
      {"relative-link/new.txt", "real/secret/new.txt"},
      {"linked-file", "real/secret/existing.txt"},
      // Writing through a link whose target is missing creates the target.
      {"dangling", "real/secret/new-target.txt"},
      // ".." applies to where the link leads, as the kernel does.
      {"linked-dir/../elsewhere/f", "real/elsewhere/f"},
      // Back out of a missing directory, resolution goes on.
      {"missing/../linked-dir/new.txt", "real/secret/new.txt"},
      {"loop-a/x", "loop-a/x"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(normalize_for_matching(given, root_).string(), under(expected)) << given;
  }
  EXPECT_EQ(normalize_for_matching(under("linked-dir/x"), "/elsewhere").string(),
            under("real/secret/x"));
}

TEST(FoldCase, KeepsCaseWhereTheFileSystemDoes) {
  if constexpr (kPathsFoldCase) {
    EXPECT_EQ(fold_case("/Users/Me/ΣΑ"), "/users/me/σα");
  } else {
    EXPECT_EQ(fold_case("/home/u/PROJ"), "/home/u/PROJ");
    EXPECT_EQ(normalize_for_matching("/No-Such/PROJ", "/"), "/No-Such/PROJ");
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::path
