/*
 * Checks how paths are joined to a working directory and how the per-user directory is found from
 * the environment, with scoped overrides of HOME and USERPROFILE around each lookup.
 */
#include "vorandel_tools/util/path.h"

#include <gtest/gtest.h>

#include <optional>

#include "scoped_env.h"

namespace vorandel_tools::util::path {
namespace {

using testing::ScopedEnv;

// The ".." and "." parts stay in the result; an absolute path ignores the directory.
TEST(ResolvePath, JoinsRelativeWithoutNormalising) {
  EXPECT_EQ(resolve_path("../a", "/w"), "/w/../a");
  EXPECT_EQ(resolve_path("/abs/x", "/w"), "/abs/x");
  EXPECT_EQ(resolve_path("./b", "/w"), "/w/./b");
}

TEST(VorandelUserDir, HomeThenUserProfile) {
  {
    ScopedEnv home("HOME", "/home/u");
    ScopedEnv profile("USERPROFILE", "/profile");
    EXPECT_EQ(vorandel_user_dir("checkpoints"), "/home/u/.vorandel/checkpoints");
  }
  {
    ScopedEnv home("HOME", nullptr);
    ScopedEnv profile("USERPROFILE", "/profile");
    EXPECT_EQ(vorandel_user_dir("checkpoints"), "/profile/.vorandel/checkpoints");
  }
  {
    ScopedEnv home("HOME", nullptr);
    ScopedEnv profile("USERPROFILE", nullptr);
    EXPECT_EQ(vorandel_user_dir("checkpoints"), std::nullopt);
  }
  {
    // An empty HOME still counts as set and yields a relative path.
    ScopedEnv home("HOME", "");
    EXPECT_EQ(vorandel_user_dir("uv-cache"), ".vorandel/uv-cache");
  }
}

}  // namespace
}  // namespace vorandel_tools::util::path
