// Archivers, sort and split over `vorandel stdio`: a command in one of their
// option values is asked about as that command is, in every spelling they
// take, in bash and in zsh; what runs nothing runs unasked.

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
};

const std::vector<std::string> kArchiverLinesRun = {
    "tar -czf x.tgz a.txt && tar -tzf x.tgz",
    "sort -S 1K -u a.txt",
    "zip -q x.zip a.txt",
    "split -l 1 a.txt part-",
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
