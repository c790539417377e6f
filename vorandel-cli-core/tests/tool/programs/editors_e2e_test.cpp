// Editors in batch over `vorandel stdio`: a shell command in vim's and ex's
// Ex commands (from -c, "+", --cmd, VIMINIT, their input), in ed's commands,
// nano's spell checker, and Lisp emacs evaluates are asked about, in bash
// and in zsh; plain edits run unasked.

#include <string>
#include <utility>
#include <vector>

#include "tool/programs/installed_lines.h"
#include "tool/tool_methods.h"

// A namespace of its own: the other families' tests, compiled together,
// name their tables alike.
namespace vorandel_cli_core::testing::editor_lines {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"vim -c '!rm -f f' a.txt", kDestructive},
    {"vim +'!rm -f f' a.txt", kDestructive},
    {"vim -c 'r !rm -f f' a.txt", kDestructive},
    {"vim --cmd '!rm -f f' a.txt", kDestructive},
    {"vi -c 'w !rm -f f' a.txt", kDestructive},
    {"ex -s -c '!rm -f f' a.txt", kDestructive},
    {"nvim --headless -c '!rm -f f' -c 'qa!' a.txt", kDestructive},
    {"VIMINIT='!rm -f f' vim -c 'qa!' a.txt", kDestructive},
    {"vim -es a.txt <<'EOF'\n!rm -f f\nwq\nEOF", kDestructive},
    {"vim -c 'call system(\"rm -f f\")' a.txt", kUnreadable},
    {"printf ':!rm -f f\\n' | vim a.txt", kUnreadable},
    {"ed -s a.txt <<< '!rm -f f'", kDestructive},
    {"printf 'w !rm -f f\\nq\\n' | ed -s a.txt", kDestructive},
    {"ed -s '!rm -f f'", kDestructive},
    {"nano --speller='rm -f f' a.txt", kDestructive},
    {"emacs --batch --eval '(delete-file \"f\")'", kUnreadable},
    {"vim -c '%!rm -f f' a.txt", kDestructive},
    {"vim -c 'terminal rm -f f' a.txt", kDestructive},
    {"ex -c 'silent! !rm -f f' a.txt", kDestructive},
    {"vim -c 'exe \"!rm -f f\"' a.txt", kUnreadable},
    {"printf '!rm -f f\\n' > k.vim; vim -es a.txt < k.vim", kUnreadable},
    {"ed -s a.txt <<'EOF'\nr !rm -f f\nq\nEOF", kDestructive},
    {"nano -s'rm -f f' a.txt", kDestructive},
    {"SPELL='rm -f f' nano a.txt", kDestructive},
    {"emacsclient -a 'rm -f f' a.txt", kDestructive},
    {"emacs -batch -eval '(shell-command \"rm -f f\")'", kUnreadable},
    // An option the tables do not list.
    {"vim --no-such-option a.txt", kUnreadable},
    {"nano --no-such-option a.txt", kUnreadable},
    {"emacs --batch --no-such-option", kUnreadable},
    {"ed --no-such-option a.txt", kUnreadable},
    // emacsclient's -e has its operands evaluated as Lisp.
    {"emacsclient -e '(delete-file \"f\")'", kUnreadable},
};

const ProgramLines kEveryday = {
    {"vim", "vim -es -c '%s/b/b/' -c 'wq' a.txt"},
    {"vim", "vim -es -c 'set et' -c 'x' a.txt < /dev/null"},
    {"ed", "printf ',s/b/b/\\nw\\nq\\n' | ed -s a.txt"},
    {"vim", "vim -es -c 'wq' a.txt"},
    {"ed", "ed -s a.txt <<< ',p'"},
    {"red", "red -s a.txt <<< ',p'"},
    // Options in their several spellings.
    {"vim", "vim -u NONE -es -c '%s/b/b/g' -c wq a.txt"},
    {"vim", "vim -Nu NONE -es '+%s/b/b/' +wq a.txt"},
    {"ed", "ed --quiet -s a.txt <<< ',p'"},
    {"nano", "nano --version"},
    {"emacs", "emacs --batch -Q -l x.el"},
    {"emacs", "emacs -batch --no-site-file -f kill-emacs"},
};

class Editors : public ToolMethods {};
class ZshEditors : public ZshToolMethods {};

TEST_F(Editors, ACommandTheyRunIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "b\na\n");
  vorandel_platform::testing::write_bytes(workspace_ / "x.el", "(message \"x\")\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, lines_of_installed(kEveryday));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshEditors, ACommandTheyRunIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "b\na\n");
  vorandel_platform::testing::write_bytes(workspace_ / "x.el", "(message \"x\")\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, lines_of_installed(kEveryday));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::editor_lines
