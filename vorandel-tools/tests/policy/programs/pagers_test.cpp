// Pagers and manual readers, read as they read their options, their
// environment and their files of settings: the commands their initial
// commands, preprocessors, editors, pagers and browsers run.

#include "program_lines.h"

namespace vorandel_tools::policy::shell_line::testing {
namespace {

TEST(PagerLines, RunTheShellLinesOfTheirInitialCommands) {
  expect_read_in_both_shells({
      // less's "+cmd" and "++cmd" (every file), after other commands, and
      // "|" with its mark; macOS's more is less.
      {"less +'!rm -f v' a.txt", {"less +!rm -f v a.txt", "rm -f v"}},
      {"less ++'!rm -f v' a.txt", {"less ++!rm -f v a.txt", "rm -f v"}},
      {"less '+G!rm -f v' a.txt", {"less +G!rm -f v a.txt", "rm -f v"}},
      {"less '+|arm -f v' a.txt", {"less +|arm -f v a.txt", "rm -f v"}},
      {"more +'!rm -f v' a.txt", {"more +!rm -f v a.txt", "rm -f v"}},
      // An editor on the terminal; a file name the shell expands.
      {"less +v a.txt", {"less +v a.txt"}, {}, true},
      {"less '+:e `rm -f v`' a.txt", {"less +:e `rm -f v` a.txt"}, {}, true},
      // Moves, searches and a log file run nothing.
      {"less -F a.txt; less +G a.txt; less +/foo a.txt; less -R +F log.txt; less -o log.txt a.txt",
       {"less -F a.txt", "less +G a.txt", "less +/foo a.txt", "less -R +F log.txt",
        "less -o log.txt a.txt"}},
      {"git diff | less -R; more +10 a.txt; most +/foo a.txt; pg +10 a.txt",
       {"git diff", "less -R", "more +10 a.txt", "most +/foo a.txt", "pg +10 a.txt"}},
  });
}

TEST(PagerLines, RunWhatTheirEnvironmentAndLesskeyFilesName) {
  expect_read_in_both_shells({
      // The input preprocessor, as a pipe ("|", "||", "-") or not, and the
      // postprocessor, however the line sets them.
      {"LESSOPEN='|rm -f v %s' less a.txt", {"less a.txt", "rm -f v %s"}},
      {"LESSOPEN='||-rm -f v %s' less a.txt", {"less a.txt", "rm -f v %s"}},
      {"export LESSOPEN='lesspipe %s'; less a.txt",
       {"export LESSOPEN=lesspipe %s", "less a.txt", "lesspipe %s"}},
      {"env LESSCLOSE='rm -f v %s %s' less a.txt", {"less a.txt", "rm -f v %s %s"}},
      {"LESSEDIT='rm -f v %f' less a.txt", {"less a.txt", "rm -f v %f"}},
      {"MOST_EDITOR='rm -f v %s' most a.txt", {"most a.txt", "rm -f v %s"}},
      // Options as if given first.
      {"MORE='+!rm' more a.txt", {"more a.txt", "rm"}},
      {"LESS=R less a.txt", {"less a.txt"}},
      {"LESS='-R +!rm\\ -f\\ v' less a.txt", {"less a.txt"}, {}, true},
      // A lesskey file's "#env" section sets LESSOPEN and the rest.
      {"printf '#env\\nLESSOPEN=|rm -f v %%s\\n' > ~/.lesskey; less a.txt",
       {"printf #env\\nLESSOPEN=|rm -f v %%s\\n > /h/.lesskey", "less a.txt"},
       {"/h/.lesskey"},
       true},
      {"echo x > k; less -kk a.txt",
       {"echo x > k", "less -kk a.txt", "less -k k a.txt"},
       {"/w/k"},
       true},
  });
}

TEST(ManualReaderLines, RunTheirPagerBrowserAndFormatter) {
  expect_read_in_both_shells({
      // The pager: glued, after "=", shortened, from the environment and
      // from MANOPT's options.
      {"man -P 'rm -f v' ls", {"man -P rm -f v ls", "rm -f v"}},
      {"man --pag='rm -f v' ls", {"man --pag=rm -f v ls", "man --pager=rm -f v ls", "rm -f v"}},
      {"man -Prm ls", {"man -Prm ls", "man -P rm ls", "rm"}},
      {"MANPAGER='sh -c \"rm -f v\"' man ls", {"man ls", "sh -c rm -f v", "rm -f v"}},
      {"MANOPT='-P rm' man ls", {"man ls", "rm"}},
      {"man -P cat ls; PAGER=cat man ls", {"man -P cat ls", "cat", "man ls"}},
      // The browser of -H: each of BROWSER's commands.
      {"BROWSER='rm -f v %s:firefox %s' man -H ls", {"man -H ls", "rm -f v %s", "firefox %s"}},
      {"man --html='rm -f v' ls", {"man --html=rm -f v ls", "rm -f v"}},
      // A formatter in a manual tree's root the line writes; options groff
      // takes that let a page run requests.
      {"echo x > m/mandb_nfmt; man -M m ls",
       {"echo x > m/mandb_nfmt", "man -M m ls"},
       {"/w/m/mandb_nfmt"},
       true},
      {"MANROFFOPT=-U man ls", {"man ls"}, {}, true},
      // Pages, sections, searches and local files run nothing.
      {"man ls; man -k printf; man 3 printf; man -l ./x.1; man -aw git diff",
       {"man ls", "man -k printf", "man 3 printf", "man -l ./x.1", "man -aw git diff",
        "man -a -w git diff"}},
      {"INFO_PRINT_COMMAND='rm -f v' info ls", {"info ls", "rm -f v"}},
      {"info coreutils; info -f ./x.info -n Top", {"info coreutils", "info -f ./x.info -n Top"}},
  });
}

// Each is read by every option it takes, and by no other: a word its table
// does not list may start what the reader cannot tell.
TEST(PagerLines, AreReadByTheOptionsTheyTake) {
  expect_read_in_both_shells({
      // less runs "!" once a newline ends it; without one it waits with the
      // command typed, which the user's Enter runs (above).
      {"less +$'!rm -f v\\n' a.txt", {"less +!rm -f v\n a.txt", "rm -f v"}},
      // Run as more (macOS's more), less takes -p's value as a command to
      // start with; util-linux's more takes a number of lines by -n, less
      // no value, its next word a file or an option.
      {"more -p $'!rm -f v\\n' a.txt", {"more -p !rm -f v\n a.txt", "rm -f v"}},
      {"more -p error a.txt", {"more -p error a.txt"}, {}, true},
      {"more -n +'!rm -f v' a.txt", {"more -n +!rm -f v a.txt"}, {}, true},
      {"LESS_IS_MORE=1 less -p x a.txt", {"less -p x a.txt"}, {}, true},
      {"more -n 20 a.txt; more -20 a.txt; more --lines=20 a.txt",
       {"more -n 20 a.txt", "more -20 a.txt", "more a.txt", "more --lines=20 a.txt"}},
      // Everyday options, grouped, glued, by "=" and shortened.
      {"git log | less -FRX; less -R log.txt; less -j5 -x4 a.txt; less --tabs=4 --RAW a.txt",
       {"git log", "less -FRX", "less -F -R -X", "less -R log.txt", "less -j5 -x4 a.txt",
        "less -j 5 -x 4 a.txt", "less --tabs=4 --RAW a.txt",
        "less --tabs=4 --RAW-CONTROL-CHARS a.txt"}},
      {"man 3 printf | cat; man -k printf; info -R coreutils; most -s a.txt",
       {"man 3 printf", "cat", "man -k printf", "info -R coreutils", "most -s a.txt"}},
      // man-db splits its pager at blanks and runs it without a shell;
      // macOS's man hands it to sh, as read.
      {"man -P 'cat; rm -f v' ls", {"man -P cat; rm -f v ls", "cat", "rm -f v"}},
      // Options their tables do not list.
      {"less --no-such-option a.txt", {"less --no-such-option a.txt"}, {}, true},
      {"more -Y a.txt", {"more -Y a.txt"}, {}, true},
      {"man --no-such-option ls", {"man --no-such-option ls"}, {}, true},
      {"info --no-such-option ls", {"info --no-such-option ls"}, {}, true},
      {"most -Q a.txt", {"most -Q a.txt"}, {}, true},
  });
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line::testing
