#include "vorandel_tools/util/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vorandel_tools::util::path {
namespace {

// Sets or unsets an environment variable for one test, restoring it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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
    ScopedEnv home("HOME", "");
    EXPECT_EQ(vorandel_user_dir("uv-cache"), ".vorandel/uv-cache");
  }
}

}  // namespace
}  // namespace vorandel_tools::util::path
