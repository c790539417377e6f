// Mail clients, read as they read their options, the message they are given
// and their startup files: escapes, recipients and variables that run
// commands.

#include "program_lines.h"

namespace vorandel_tools::policy::shell_line::testing {
namespace {

TEST(MailLines, RunTheShellLinesOfEscapesRecipientsAndVariables) {
  expect_read_in_both_shells({
      // Escapes of a message the line gives.
      {"printf 'hi\\n~!rm -f v\\n' | mail -s x a@b",
       {"printf hi\\n~!rm -f v\\n", "mail -s x a@b", "rm -f v"}},
      {"mail -s x a@b <<'EOF'\nhi\n~| rm -f v\nEOF", {"mail -s x a@b", "rm -f v"}},
      {"mail -s x a@b <<< '~<!rm -f v'", {"mail -s x a@b", "rm -f v"}},
      {"mail -s x a@b <<< '~e'", {"mail -s x a@b"}, {}, true},
      // A recipient of "|CMD".
      {"mail -s x '|rm -f v' < /dev/null", {"mail -s x |rm -f v", "rm -f v"}},
      {"mail -s x -c '|rm -f v' a@b < /dev/null", {"mail -s x -c |rm -f v a@b", "rm -f v"}},
      // The program that sends; variables and commands not followed.
      {"mail -S sendmail='rm -f v' -s x a@b < /dev/null",
       {"mail -S sendmail=rm -f v -s x a@b", "rm -f v $(…)", "*"},
       {},
       true},
      {"mail -S PAGER=x -s x a@b < /dev/null", {"mail -S PAGER=x -s x a@b"}, {}, true},
      {"mail -X '!rm -f v' -s x a@b < /dev/null", {"mail -X !rm -f v -s x a@b", "rm -f v"}},
      {"s-nail -Y 'shell' -s x a@b < /dev/null", {"s-nail -Y shell -s x a@b"}, {}, true},
      // Reading a mailbox, its input is commands.
      {"mail -f mbox <<< '!rm -f v'", {"mail -f mbox", "rm -f v"}},
      // Plain messages; a message not known, whose escapes mail heeds only
      // on a terminal.
      {"mail -s x a@b < /dev/null; echo hi | mail -s x a@b; mail -S from=me@x -s x a@b < /dev/null",
       {"mail -s x a@b", "echo hi", "mail -s x a@b", "mail -S from=me@x -s x a@b"}},
      {"mail -s x a@b; cat body | mail -s x a@b", {"mail -s x a@b", "cat body"}},
      {"cat body | s-nail -~ -s x a@b", {"cat body", "s-nail -~ -s x a@b"}, {}, true},
      {"echo 'set sendmail=x' > ~/.mailrc; mail -s x a@b < /dev/null",
       {"echo set sendmail=x > /h/.mailrc", "mail -s x a@b"},
       {"/h/.mailrc"},
       true},
  });
}

TEST(MuttLines, RunWhatTheirCommandsAndEditorName) {
  expect_read_in_both_shells({
      {"mutt -e 'set sendmail=\"rm -f v\"' -s x a@b < /dev/null",
       {"mutt -e set sendmail=\"rm -f v\" -s x a@b"},
       {},
       true},
      {"mutt -e 'set editor=`rm -f v`' -s x a@b < /dev/null",
       {"mutt -e set editor=`rm -f v` -s x a@b"},
       {},
       true},
      {"EDITOR='rm -f v' mutt -s x a@b < /dev/null", {"mutt -s x a@b", "rm -f v"}},
      {"mutt -s x -a a.txt -- a@b < /dev/null; mutt -e 'set from=me@x' -s x a@b < /dev/null",
       {"mutt -s x -a a.txt -- a@b", "mutt -e set from=me@x -s x a@b"}},
      {"echo x > ~/.muttrc; mutt -s x a@b < /dev/null",
       {"echo x > /h/.muttrc", "mutt -s x a@b"},
       {"/h/.muttrc"},
       true},
  });
}

// mail is several programs by one name (bsd-mailx, s-nail, GNU mail,
// macOS's): read by the options of them all, and asked about where they
// disagree in a way that may start a command.
TEST(MailLines, AreReadByTheOptionsOfEveryMail) {
  expect_read_in_both_shells({
      // GNU mail's -E (--exec) runs a mail command.
      {"mail -E'!rm -f v'", {"mail -E!rm -f v", "mail -E !rm -f v", "rm -f v"}},
      {"mail --exec='!rm -f v' -f mbox < /dev/null", {"mail --exec=!rm -f v -f mbox", "rm -f v"}},
      {"mail.mailutils --exe '!rm -f v' -f mbox < /dev/null",
       {"mail.mailutils --exe !rm -f v -f mbox", "mail.mailutils --exec=!rm -f v -f mbox",
        "rm -f v"}},
      // For the others -E takes no value: the word after it may be an
      // option, or options glued to it, that the others take.
      {"mail -E -s x a@b < /dev/null", {"mail -E -s x a@b"}, {}, true},
      {"mail -Ef mbox <<< '!rm -f v'", {"mail -Ef mbox", "mail -E f mbox"}, {}, true},
      // s-nail's -q and -M take a value, GNU mail's none.
      {"mail -q -E '!rm -f v' a@b < /dev/null", {"mail -q -E !rm -f v a@b"}, {}, true},
      {"mail -M text/html -s x a@b < /dev/null; mail -q quote.txt -s x a@b < /dev/null",
       {"mail -M text/html -s x a@b", "mail -q quote.txt -s x a@b"}},
      // s-nail's -T names a header and its recipient; a list of recipients
      // holding a command.
      {"mail -T 'to: |rm -f v' -s x < /dev/null", {"mail -T to: |rm -f v -s x", "rm -f v"}},
      {"mail -c 'a@b, |rm -f v' -s x c@d < /dev/null",
       {"mail -c a@b, |rm -f v -s x c@d"},
       {},
       true},
      // Everyday messages, GNU mail's settings file, an option none takes.
      {"echo body | mail -s subject a@b.c; echo b | mail -a 'X-Tag: 1' -r me@x -s s a@b",
       {"echo body", "mail -s subject a@b.c", "echo b", "mail -a X-Tag: 1 -r me@x -s s a@b"}},
      {"echo x > c; mail --config-file=c -s x a@b < /dev/null",
       {"echo x > c", "mail --config-file=c -s x a@b"},
       {"/w/c"},
       true},
      {"mail --no-such-option -s x a@b < /dev/null", {"mail --no-such-option -s x a@b"}, {}, true},
      {"mutt -C -s x a@b < /dev/null", {"mutt -C -s x a@b"}, {}, true},
  });
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line::testing
