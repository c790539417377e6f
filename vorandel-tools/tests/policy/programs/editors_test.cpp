// Editors in batch, read as they read their options, their input and their
// startup files: vim's and ex's Ex commands, ed's commands, nano's spell
// checker, emacs's Lisp.

#include "program_lines.h"

namespace vorandel_tools::policy::shell_line::testing {
namespace {

TEST(VimLines, RunTheShellLinesOfTheirExCommands) {
  expect_read_in_both_shells({
      // From -c, "+", --cmd and VIMINIT; "!", ":r !", ":w !", a range's
      // filter, behind modifiers, :global, :bufdo and an edit's "+cmd".
      {"vim -c '!rm -f v' a.txt", {"vim -c !rm -f v a.txt", "rm -f v"}},
      {"vim +'!rm -f v' a.txt", {"vim +!rm -f v a.txt", "rm -f v"}},
      {"vim -c 'r !rm -f v' a.txt", {"vim -c r !rm -f v a.txt", "rm -f v"}},
      {"vim -c 'w !rm -f v' a.txt", {"vim -c w !rm -f v a.txt", "rm -f v"}},
      {"vim -c '%!rm -f v' a.txt", {"vim -c %!rm -f v a.txt", "rm -f v"}},
      {"vim -c 'silent! !rm -f v' -c 'qa!' a.txt",
       {"vim -c silent! !rm -f v -c qa! a.txt", "rm -f v"}},
      {"vim -c 'g/x/!rm -f v' -c 'qa!' a.txt", {"vim -c g/x/!rm -f v -c qa! a.txt", "rm -f v"}},
      {"vim -c 'bufdo !rm -f v' -c 'qa!' a.txt", {"vim -c bufdo !rm -f v -c qa! a.txt", "rm -f v"}},
      {"vim -c 'e +!rm\\ -f\\ v b.txt' -c 'qa!' a.txt",
       {"vim -c e +!rm\\ -f\\ v b.txt -c qa! a.txt", "rm -f v"}},
      {"vim --cmd '!rm -f v' a.txt",
       {"vim --cmd !rm -f v a.txt", "vim --cmd=!rm -f v a.txt", "rm -f v"}},
      {"vim -c 'terminal rm -f v' a.txt", {"vim -c terminal rm -f v a.txt", "rm -f v"}},
      {"vim -c make -c 'qa!' a.txt", {"vim -c make -c qa! a.txt", "make"}},
      {"vi -c ':!rm -f v' a.txt", {"vi -c :!rm -f v a.txt", "rm -f v"}},
      {"ex -c '!rm -f v' a.txt", {"ex -c !rm -f v a.txt", "rm -f v"}},
      {"nvim --headless -c '!rm -f v' -c 'qa!' a.txt",
       {"nvim --headless -c !rm -f v -c qa! a.txt", "rm -f v"}},
      {"VIMINIT='!rm -f v' vim -c 'qa!' a.txt", {"vim -c qa! a.txt", "rm -f v"}},
      // Commands that may run anything are not followed.
      {"vim -c 'call system(\"rm -f v\")' a.txt",
       {"vim -c call system(\"rm -f v\") a.txt"},
       {},
       true},
      {"vim -c 'exe \"!rm -f v\"' a.txt", {"vim -c exe \"!rm -f v\" a.txt"}, {}, true},
      {"vim -c 'py3 import os' -c 'qa!' a.txt", {"vim -c py3 import os -c qa! a.txt"}, {}, true},
      {"vim -c 'set shell=/tmp/x' -c 'qa!' a.txt",
       {"vim -c set shell=/tmp/x -c qa! a.txt"},
       {},
       true},
      {"vim -c 's/x/\\=system(\"rm\")/' -c 'qa!' a.txt",
       {"vim -c s/x/\\=system(\"rm\")/ -c qa! a.txt"},
       {},
       true},
      {"vim -c 'e `rm -f v`' -c 'qa!' a.txt", {"vim -c e `rm -f v` -c qa! a.txt"}, {}, true},
      {"vim -c 'normal @a' -c 'qa!' a.txt", {"vim -c normal @a -c qa! a.txt"}, {}, true},
      {"vim -c '!!' a.txt", {"vim -c !! a.txt"}, {}, true},
      // Plain edits, writes, quits, options and moves run nothing.
      {"vim -es -c '%s/a/b/g' -c wq a.txt", {"vim -es -c %s/a/b/g -c wq a.txt"}},
      {"vim -c 'set et ts=4 sw=4' -c 'normal gg=G' -c x a.txt",
       {"vim -c set et ts=4 sw=4 -c normal gg=G -c x a.txt"}},
      {"vim +42 a.txt; vim +/foo a.txt; vim + a.txt; view a.txt",
       {"vim +42 a.txt", "vim +/foo a.txt", "vim + a.txt", "view a.txt"}},
      // Restricted, it runs no shell.
      {"rvim -c '!rm -f v' a.txt", {"rvim -c !rm -f v a.txt"}},
      {"vim -Z -c '!rm -f v' a.txt", {"vim -Z -c !rm -f v a.txt"}},
  });
}

TEST(VimLines, ReadTheCommandsOfTheirInputAndFiles) {
  expect_read_in_both_shells({
      // Ex mode's input, the text of ":append" aside; keys in Normal mode.
      {"vim -es a.txt <<'EOF'\n%s/a/b/g\nwq\nEOF", {"vim -es a.txt"}},
      {"vim -es a.txt <<'EOF'\n!rm -f v\nwq\nEOF", {"vim -es a.txt", "rm -f v"}},
      {"vim -es a.txt <<'EOF'\na\n!rm -f v\n.\nwq\nEOF", {"vim -es a.txt"}},
      {"printf ':!rm -f v\\n:qa!\\n' | vim a.txt",
       {"printf :!rm -f v\\n:qa!\\n", "vim a.txt"},
       {},
       true},
      {"cat keys | vim -es a.txt", {"cat keys", "vim -es a.txt"}, {}, true},
      // After a command that surely quits it reads nothing; with "-" its
      // input is the text to edit.
      {"printf '!rm -f v\\n' | vim -es -c 'qa!' a.txt",
       {"printf !rm -f v\\n", "vim -es -c qa! a.txt"}},
      {"echo x | vim - ", {"echo x", "vim -"}},
      // Files of commands, keys and sessions, and startup files and plugin
      // folders, run as they stand unless the line writes them.
      {"vim -es a.txt < cmds.vim", {"vim -es a.txt"}},
      {"vim -c 'so s.vim' a.txt; vim -u NONE a.txt",
       {"vim -c so s.vim a.txt", "vim -u NONE a.txt"}},
      {"printf '!rm -f v\\n' > k.vim; vim -es a.txt < k.vim",
       {"printf !rm -f v\\n > k.vim", "vim -es a.txt"},
       {"/w/k.vim"},
       true},
      {"printf ':!rm -f v\\n' > k; vim -s k a.txt",
       {"printf :!rm -f v\\n > k", "vim -s k a.txt"},
       {"/w/k"},
       true},
      {"echo '!rm -f v' > s.vim; vim -S s.vim a.txt",
       {"echo !rm -f v > s.vim", "vim -S s.vim a.txt"},
       {"/w/s.vim"},
       true},
      {"echo x > ~/.vimrc; vim a.txt", {"echo x > /h/.vimrc", "vim a.txt"}, {"/h/.vimrc"}, true},
      {"echo x > ~/.vim/plugin/x.vim; vim a.txt",
       {"echo x > /h/.vim/plugin/x.vim", "vim a.txt"},
       {"/h/.vim/plugin/x.vim"},
       true},
  });
}

TEST(EdLines, RunTheShellLinesOfTheirCommands) {
  expect_read_in_both_shells({
      // "!", "r !", "w !", a global command's list, a file "!CMD".
      {"ed -s a.txt <<'EOF'\n!rm -f v\nq\nEOF", {"ed -s a.txt", "rm -f v"}},
      {"ed -s a.txt <<< 'r !rm -f v'", {"ed -s a.txt", "rm -f v"}},
      {"printf 'w !rm -f v\\nq\\n' | ed -s a.txt",
       {"printf w !rm -f v\\nq\\n", "ed -s a.txt", "rm -f v"}},
      {"ed -s a.txt <<'EOF'\ng/x/s//y/\\\n!rm -f v\nq\nEOF", {"ed -s a.txt", "rm -f v"}},
      {"ed -s '!rm -f v'", {"ed -s !rm -f v", "rm -f v"}},
      // Substitutions, and text it appends, run nothing.
      {"ed -s a.txt <<'EOF'\n,s/a/b/g\nw\nq\nEOF", {"ed -s a.txt"}},
      {"ed -s a.txt <<'EOF'\na\n!rm -f v\n.\nw\nq\nEOF", {"ed -s a.txt"}},
      // Input not known; a file of commands; red runs no shell.
      {"cat cmds | ed -s a.txt", {"cat cmds", "ed -s a.txt"}, {}, true},
      {"ed -s a.txt < cmds.ed", {"ed -s a.txt"}},
      {"red -s a.txt <<< '!rm -f v'", {"red -s a.txt"}},
  });
}

TEST(EditorLines, RunTheSpellCheckersAndLispTheyAreGiven) {
  expect_read_in_both_shells({
      {"nano --speller='rm -f v' a.txt", {"nano --speller=rm -f v a.txt", "rm -f v $(…)"}},
      {"nano -s'rm -f v' a.txt", {"nano -srm -f v a.txt", "nano -s rm -f v a.txt", "rm -f v $(…)"}},
      {"SPELL='rm -f v' nano a.txt", {"nano a.txt", "rm -f v $(…)"}},
      {"nano +10 a.txt; nano -R a.txt", {"nano +10 a.txt", "nano -R a.txt"}},
      {"echo 'set speller \"rm -f v\"' >> ~/.nanorc; nano a.txt",
       {"echo set speller \"rm -f v\" >> /h/.nanorc", "nano a.txt"},
       {"/h/.nanorc"},
       true},
      // Lisp to evaluate, in any spelling; a function not known to be plain.
      {"emacs --batch --eval '(shell-command \"rm -f v\")'",
       {"emacs --batch --eval (shell-command \"rm -f v\")",
        "emacs --batch --eval=(shell-command \"rm -f v\")"},
       {},
       true},
      {"emacs -batch -eval '(x)'", {"emacs -batch -eval (x)"}, {}, true},
      {"emacs -Q --batch --ev '(x)'",
       {"emacs -Q --batch --ev (x)", "emacs -Q --batch --eval=(x)"},
       {},
       true},
      {"emacs --batch -f some-function", {"emacs --batch -f some-function"}, {}, true},
      {"emacs --batch a.org -f org-babel-tangle; emacs --batch -l ./build.el",
       {"emacs --batch a.org -f org-babel-tangle", "emacs --batch -f org-babel-tangle a.org",
        "emacs --batch -l ./build.el"}},
      {"echo '(shell-command \"rm -f v\")' > x.el; emacs --batch -l x.el",
       {"echo (shell-command \"rm -f v\") > x.el", "emacs --batch -l x.el"},
       {"/w/x.el"},
       true},
      {"emacsclient -a 'rm -f v' a.txt", {"emacsclient -a rm -f v a.txt", "rm -f v"}},
      {"emacsclient -e '(shell-command \"x\")'",
       {"emacsclient -e (shell-command \"x\")"},
       {},
       true},
  });
}

// Each is read by every option it takes, and by no other: a word its table
// does not list may start what the reader cannot tell.
TEST(EditorLines, AreReadByTheOptionsTheyTake) {
  expect_read_in_both_shells({
      {"vim -u NONE -es -c '%s/a/b/g' -c wq f", {"vim -u NONE -es -c %s/a/b/g -c wq f"}},
      {"vim -Nu NONE -q errors.txt; vi -R +10 f; view -nR f",
       {"vim -Nu NONE -q errors.txt", "vim -N -u NONE -q errors.txt", "vi -R +10 f", "view -nR f",
        "view -n -R f"}},
      {"nano -w f; nano --nowrap -T4 f; nano -ET 4 --linenum f",
       {"nano -w f", "nano --nowrap -T4 f", "nano --nowrap -T 4 f", "nano -ET 4 --linenum f",
        "nano -E -T 4 --linenumbers f"}},
      {"emacs --batch -l x.el; emacs -batch -e kill-emacs; emacs --bat -f batch-byte-compile x.el",
       {"emacs --batch -l x.el", "emacs -batch -e kill-emacs",
        "emacs --bat -f batch-byte-compile x.el", "emacs --batch -f batch-byte-compile x.el"}},
      {"emacsclient -n f; ed -s f <<< ',p'; red -s f <<< ',p'",
       {"emacsclient -n f", "ed -s f", "red -s f"}},
      // vim compares its long options by their start, in any case: taken
      // whole; -nb hands the editor to a NetBeans server.
      {"vim --CMD '!rm -f v' f", {"vim --CMD !rm -f v f"}, {}, true},
      {"vim -nb:h:1:p f", {"vim -nb:h:1:p f", "vim -nb :h:1:p f"}, {}, true},
      // emacsclient's -e has its operands evaluated as Lisp.
      {"emacsclient -e '(kill-emacs)'", {"emacsclient -e (kill-emacs)"}, {}, true},
      {"emacsclient -e -- '(kill-emacs)'", {"emacsclient -e -- (kill-emacs)"}, {}, true},
      // Options their tables do not list.
      {"vim --no-such-option f", {"vim --no-such-option f"}, {}, true},
      {"nvim -Z f", {"nvim -Z f"}, {}, true},
      {"nano --suspendable f", {"nano --suspendable f"}, {}, true},
      {"emacs --no-such-option f", {"emacs --no-such-option f"}, {}, true},
      {"ed --no-such-option f", {"ed --no-such-option f"}, {}, true},
  });
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line::testing
