// Mail clients over `vorandel stdio`: a shell command in an escape of the
// message the line gives, a recipient that pipes the message to a command,
// and mutt's commands are asked about, in bash and in zsh. No everyday line
// sends mail from a test: checking for mail runs unasked.

#include <string>
#include <utility>
#include <vector>

#include "tool/programs/installed_lines.h"
#include "tool/tool_methods.h"

// A namespace of its own: the other families' tests, compiled together,
// name their tables alike.
namespace vorandel_cli_core::testing::mail_lines {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"printf 'hi\\n~!rm -f f\\n' | mail -s x a@b", kDestructive},
    {"mail -s x a@b <<< '~| rm -f f'", kDestructive},
    {"mail -s x '|rm -f f' < /dev/null", kDestructive},
    {"mailx -s x -c '|rm -f f' a@b < /dev/null", kDestructive},
    {"mail -X '!rm -f f' -s x a@b < /dev/null", kDestructive},
    {"mutt -e 'set sendmail=\"rm -f f\"' -s x a@b < /dev/null", kUnreadable},
    {"mail -s x a@b <<'EOF'\nhi\n~!rm -f f\nEOF", kDestructive},
    {"mailx -s x a@b <<< '~<!rm -f f'", kDestructive},
    {"mail -b '|rm -f f' -s x a@b < /dev/null", kDestructive},
    {"mail -S sendmail='rm -f f' -s x a@b < /dev/null", kDestructive},
    {"echo 'set sendmail=/bin/rm' > ~/.mailrc; mail -s x a@b < /dev/null", kUnreadable},
    // GNU mail's -E (--exec) runs a mail command; for the other mails it
    // takes no value, and the word after it may be their option.
    {"mail -E'!rm -f f'", kDestructive},
    {"mail --exec='!rm -f f' -f mbox < /dev/null", kDestructive},
    {"mail.mailutils --exe '!rm -f f' -f mbox < /dev/null", kDestructive},
    {"mail -E -s x a@b < /dev/null", kUnreadable},
    // An option none of them takes.
    {"mail --no-such-option -s x a@b < /dev/null", kUnreadable},
    {"mutt -C -s x a@b < /dev/null", kUnreadable},
};

const ProgramLines kEveryday = {
    {"mail", "mail -e || true"},
    {"mail", "mail -N -f /dev/null < /dev/null || true"},
    {"mail.mailutils", "mail.mailutils --exist --file=/dev/null || true"},
    {"s-nail", "s-nail -R -f /dev/null < /dev/null || true"},
};

class Mail : public ToolMethods {};
class ZshMail : public ZshToolMethods {};

TEST_F(Mail, ACommandTheyRunIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, lines_of_installed(kEveryday));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshMail, ACommandTheyRunIsAskedAsThatCommand) {
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAsked, lines_of_installed(kEveryday));
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::mail_lines
