// Archivers, sort and split over `vorandel stdio`: a command in one of their
// option values is asked about as that command is, in every spelling they
// take, in bash and in zsh; what runs nothing runs unasked.

#include <string>
#include <utility>
#include <vector>

#include "tool/tool_methods.h"

namespace vorandel_cli_core::testing {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"tar -xf x.tar --to-command='rm -f f'", kDestructive},
    {"tar -cf x.tar --checkpoint=1 --checkpoint-action=exec='rm -f f' a.txt", kDestructive},
    {"tar -I'rm -f f;:' -cf x.tar a.txt", kDestructive},
    {"tar cfI x.tar 'rm -f f;:' a.txt", kDestructive},
    {"tar -xf x.tar --to-comm 'rm -f f'", kDestructive},
    {"zip -T -TT'rm -f f;:' x.zip a.txt", kDestructive},
    {"sort -S 1K --compress=sh a.txt", kUnreadable},
    {"split -l 1 --filter='rm -f f' a.txt", kDestructive},
};

const std::vector<std::string> kRun = {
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
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshArchivers, ACommandInAnOptionIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "b\na\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing
