#include "vorandel_tools/process/program_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tool_test_support.h"

namespace vorandel_tools::run_process {
namespace {

// Sets PATH (or unsets it, for nothing) for one test and restores it after.
class ScopedPathVariable {
 public:
  explicit ScopedPathVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    if (value) {
      ::setenv("PATH", value->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ~ScopedPathVariable() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

class CommandExistsTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    write("bin/tool", "#!/bin/sh\n");
    std::filesystem::permissions(path("bin/tool"), std::filesystem::perms(0755));
    write("bin/plain", "not executable\n");
    std::filesystem::permissions(path("bin/plain"), std::filesystem::perms(0644));
    std::filesystem::create_directories(path("bin/folder"));
    std::filesystem::create_directories(path("links"));
    std::filesystem::create_symlink(path("bin/tool"), path("links/tool-link"));
  }
};

TEST_F(CommandExistsTest, WalksThePathLikeTheShell) {
  const std::string bin = path("bin").string();
  const std::string links = path("links").string();
  const std::string empty_dir = path("empty").string();
  std::filesystem::create_directories(empty_dir);
  struct Case {
    std::optional<std::string> path_variable;
    std::string name;
    bool found;
  };
  const Case cases[] = {
      {bin, "tool", true},
      {empty_dir + ":" + bin, "tool", true},  // later entries are searched too
      {empty_dir, "tool", false},
      {bin, "plain", false},       // not executable
      {bin, "folder", false},      // not a regular file
      {links, "tool-link", true},  // links are followed
      {bin, "", false},
      {std::nullopt, "tool", false},           // no PATH finds nothing
      {std::string(), "tool", false},          // nor does an empty one
      {bin, path("bin/tool").string(), true},  // a name with "/" is taken as it is
      {empty_dir, path("bin/plain").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.path_variable.value_or("<unset>"));
    ScopedPathVariable scoped(c.path_variable);
    EXPECT_EQ(command_exists(c.name), c.found);
  }
}

TEST_F(CommandExistsTest, AnEmptyEntryIsTheCurrentDirectory) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(path("bin"));
  for (const std::string entries : {":/nonexistent", "/nonexistent:", "/nonexistent::/x"}) {
    SCOPED_TRACE(entries);
    ScopedPathVariable scoped(entries);
    EXPECT_TRUE(command_exists("tool"));
  }
  ScopedPathVariable scoped(std::string("/nonexistent"));
  EXPECT_FALSE(command_exists("tool"));
  std::filesystem::current_path(previous);
}

TEST(InferBinDir, IsTheTestExecutablesDirectory) {
  const auto dir = infer_bin_dir();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(std::filesystem::exists(*dir / "vorandel-tools-tests"));
}

}  // namespace
}  // namespace vorandel_tools::run_process
