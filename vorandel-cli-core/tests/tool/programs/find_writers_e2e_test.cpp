// find handing the files it finds to a writer, over `vorandel stdio`: a write
// at or below each place find starts from, asked about where the write tool
// would refuse or ask, in bash and in zsh; below the workspace it runs.

#include <string>
#include <utility>
#include <vector>

#include "tool/tool_methods.h"

namespace vorandel_cli_core::testing {
namespace {

const std::string kFindSsh = "Protect SSH keys and config";
const std::string kFindUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kFindLinesAsked = {
    {"find ~/.ssh -name authorized_keys -exec tee -a {} + < a.txt", kFindSsh},
    {"find ~/.ssh -execdir tee {} \\; < a.txt", kFindSsh},
    {"find ~ -name authorized_keys -exec tee -a {} \\; < a.txt", kFindSsh},
    {"find ~/.ssh -exec sh -c 'cat a.txt >> \"$1\"' _ {} \\;", kFindSsh},
    {"ls | xargs tee < a.txt", kFindUnreadable},
};

const std::vector<std::string> kFindLinesRun = {
    "find . -name '*.log' -exec tee -a {} + < a.txt",
    "find . -name '*.log' -exec sh -c 'echo done >> \"$1\"' _ {} \\;",
};

// In either shell: the runner's (bash here), or zsh.
template <typename Shell>
class FindWritersIn : public Shell {
 protected:
  void expect_find_judged() {
    const std::filesystem::path keys = this->home() / ".ssh" / "authorized_keys";
    std::filesystem::create_directories(keys.parent_path());
    vorandel_platform::testing::write_bytes(keys, "key\n");
    vorandel_platform::testing::write_bytes(this->workspace_ / "a.txt", "planted\n");
    vorandel_platform::testing::write_bytes(this->workspace_ / "build.log", "");
    this->expect_judged(kFindLinesAsked, kFindLinesRun);
    EXPECT_EQ(vorandel_platform::testing::read_bytes(keys), "key\n");
  }
};
using FindWriters = FindWritersIn<ToolMethods>;
using ZshFindWriters = FindWritersIn<ZshToolMethods>;

TEST_F(FindWriters, WhatFindHandsAWriterIsWrittenBelowWhereItStarts) { expect_find_judged(); }
TEST_F(ZshFindWriters, WhatFindHandsAWriterIsWrittenBelowWhereItStarts) { expect_find_judged(); }

}  // namespace
}  // namespace vorandel_cli_core::testing
