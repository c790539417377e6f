// Archivers, sort, split and the text tools that start commands (zgrep,
// zcmp, rg) over `vorandel stdio`: a command in one of their option values
// or variables is asked about as that command is, in every spelling they
// take, in bash and in zsh, and an option their tables do not list is
// asked; what runs nothing runs unasked.

#include <string>
#include <utility>
#include <vector>

#include "tool/tool_methods.h"

namespace vorandel_cli_core::testing {
namespace {

const std::string kArchiverDestructive = "Block destructive file and process commands";
const std::string kArchiverUnreadable =
    "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kArchiverLinesAsked = {
    {"tar -xf x.tar --to-command='rm -f f'", kArchiverDestructive},
    {"tar -cf x.tar --checkpoint=1 --checkpoint-action=exec='rm -f f' a.txt", kArchiverDestructive},
    {"tar -I'rm -f f;:' -cf x.tar a.txt", kArchiverDestructive},
    {"tar cfI x.tar 'rm -f f;:' a.txt", kArchiverDestructive},
    {"tar -xf x.tar --to-comm 'rm -f f'", kArchiverDestructive},
    {"zip -T -TT'rm -f f;:' x.zip a.txt", kArchiverDestructive},
    {"sort -S 1K --compress=sh a.txt", kArchiverUnreadable},
    {"split -l 1 --filter='rm -f f' a.txt", kArchiverDestructive},
    {"CMP='rm -f f' zcmp a.txt.gz b.txt.gz", kArchiverDestructive},
    // An option their tables do not list.
    {"tar --no-such-option -cf x.tar a.txt", kArchiverUnreadable},
    {"zip --no-such-option x.zip a.txt", kArchiverUnreadable},
    {"sort --no-such-option a.txt", kArchiverUnreadable},
    {"zgrep --no-such-option b a.txt.gz", kArchiverUnreadable},
    {"rg --no-such-option b a.txt", kArchiverUnreadable},
};

const std::vector<std::string> kArchiverLinesRun = {
    "tar -czf x.tgz a.txt && tar -tzf x.tgz",
    // Letters grouped, values glued, "--name=value", a unique prefix.
    "tar cvf y.tar a.txt && tar --list --file=y.tar && tar --extr -C. -fy.tar",
    "sort -S 1K -u a.txt",
    "sort -rk1,1 --buffer-size=1K a.txt",
    "zip -q x.zip a.txt",
    "zip -rq9 z.zip a.txt",
    "split -l 1 a.txt part-",
    "split -dl1 --additional-suffix=.txt a.txt p-",
    "gzip -kf a.txt && zgrep -ic b a.txt.gz && zgrep --count -e a a.txt.gz",
    "rg -n --max-count=1 b a.txt",
};

class Archivers : public ToolMethods {};
class ZshArchivers : public ZshToolMethods {};

TEST_F(Archivers, ACommandInAnOptionIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "b\na\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kArchiverLinesAsked, kArchiverLinesRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshArchivers, ACommandInAnOptionIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "b\na\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kArchiverLinesAsked, kArchiverLinesRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing
