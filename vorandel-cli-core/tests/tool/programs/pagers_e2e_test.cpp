// Pagers and manual readers over `vorandel stdio`: a command in an initial
// command, a preprocessor, a pager or a browser is asked about as that
// command is, in bash and in zsh; paging and reading pages run unasked.

#include <string>
#include <utility>
#include <vector>

#include "tool/programs/installed_lines.h"
#include "tool/tool_methods.h"

// A namespace of its own: the other families' tests, compiled together,
// name their tables alike.
namespace vorandel_cli_core::testing::pager_lines {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"less +'!rm -f f' a.txt", kDestructive},
    {"less ++'!rm -f f' a.txt", kDestructive},
    {"more +'!rm -f f' a.txt", kDestructive},
    {"LESSOPEN='|rm -f f %s' less a.txt", kDestructive},
    {"export LESSOPEN='||rm -f f %s'; less a.txt", kDestructive},
    {"env LESSCLOSE='rm -f f %s %s' less a.txt", kDestructive},
    {"less +v a.txt", kUnreadable},
    {"man -P 'rm -f f' ls", kDestructive},
    {"man --pager='rm -f f' ls", kDestructive},
    {"man --pag='rm -f f' ls", kDestructive},
    {"man -P'rm -f f' ls", kDestructive},
    {"MANPAGER='rm -f f' man ls", kDestructive},
    {"PAGER='rm -f f' man ls", kDestructive},
    {"MANOPT='-P rm' man ls", kDestructive},
    {"BROWSER='rm -f f %s' man -H ls", kDestructive},
    {"man -H'rm -f f' ls", kDestructive},
    {"INFO_PRINT_COMMAND='rm -f f' info ls", kDestructive},
    {"less '+G!rm -f f' a.txt", kDestructive},
    {"LESSEDIT='rm -f f' less a.txt", kDestructive},
    {"MORE='+!rm -f f' more a.txt", kDestructive},
    {"man --html='rm -f f' ls", kDestructive},
    {"MANOPT='--pager=rm' man ls", kDestructive},
    // less runs "!" once a newline ends it; without one it waits with the
    // command typed, which Enter runs (above): asked about either way.
    {"less +$'!rm -f f\\n' a.txt", kDestructive},
    // macOS's more (less run as more) takes -p's value as a command.
    {"more -p $'!rm -f f\\n' a.txt", kDestructive},
    // An option the tables do not list.
    {"less --no-such-option a.txt", kUnreadable},
    {"man --no-such-option ls", kUnreadable},
    {"info --no-such-option ls", kUnreadable},
};

const ProgramLines kEveryday = {
    {"less", "less -F a.txt"},
    {"less", "less +G a.txt"},
    {"less", "cat a.txt | less -R"},
    // Whether a page is installed is the machine's: the line is what counts.
    {"man", "man -P cat ls || true"},
    {"man", "PAGER=cat man ls || true"},
    {"man", "man -w ls || true"},
    // Options in their several spellings: grouped, glued, by "=" and
    // shortened.
    {"less", "less -R a.txt"},
    {"less", "cat a.txt | less -FRX"},
    {"less", "less -j5 --tabs=4 --RAW a.txt"},
    {"man", "man -k printf || true"},
    {"man", "man 3 printf | cat || true"},
    {"man", "man --whatis -s1 ls || true"},
    {"info", "info -w info || true"},
};

class Pagers : public ToolMethods {};
class ZshPagers : public ZshToolMethods {};

TEST_F(Pagers, ACommandTheyRunIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "b\na\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, lines_of_installed(kEveryday));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshPagers, ACommandTheyRunIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "b\na\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, lines_of_installed(kEveryday));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::pager_lines
