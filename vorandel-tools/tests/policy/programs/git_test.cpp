// git read as git reads its words: its own options, every subcommand's
// options however spelled, what its options, operands, settings,
// environment and files run, and the everyday lines that run nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "policy/shell_line.h"
#include "policy/shell_line/program_table.h"

// A namespace of its own: the tests are compiled together with the other
// shell-line tests, which have helpers of the same names.
namespace vorandel_tools::policy::shell_line::git_test {
namespace {

using Texts = std::vector<std::string>;

// Lines start in "/w"; "~" is "/h".
const Start kStart{"/w", std::filesystem::path("/h"), false};

// Keeps only the text of each command, in the order the reading lists them and with repeats left
// in. The opaque flag is not carried along, so a caller that cares about it has to look at the
// reading itself, as expect_read does.
Texts command_texts(const Reading& reading) {
  Texts texts;
  for (const auto& command : reading.commands) texts.push_back(command.text);
  return texts;
}

// Whether the line is asked about as dangerous: unreadable, or a command
// of it one a refusing rule names.
bool asked(const Reading& reading) {
  // Either condition is enough. A readable line with an empty command list gives false, because
  // any_of over nothing is false. So expect_run says only that nothing was refused, and the exact
  // list of commands found is pinned by expect_read.
  return reading.opaque ||
         std::any_of(reading.commands.begin(), reading.commands.end(),
                     [](const Command& command) { return is_refused_command(command.text); });
}

// Gives two readings, Bash first and then Zsh. Each expect_ helper loops over both, so an
// expectation holds only when the two dialects agree on it.
std::vector<Reading> read_in_both_shells(const std::string& line) {
  std::vector<Reading> readings;
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    // kStart is const and shared by the whole file, so each round works on a copy. Only the
    // dialect differs between the two readings. The directory and home stay fixed, so relative
    // paths and "~" in a line mean the same in both.
    Start start = kStart;
    start.dialect = dialect;
    // The whole line goes through one call, so what an earlier command of it does can bear on a
    // later one. That is what cases such as "git config alias.x '!rm -f v'; git x" depend on.
    readings.push_back(read_shell_line(line, start));
  }
  return readings;
}

// Passes for either way of being asked, and does not tell which one applied. A line whose reading
// changes from a refused command to opaque still passes here. Where the difference matters, use
// expect_unreadable for the flag or expect_read for the exact commands.
void expect_asked(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    for (const Reading& reading : read_in_both_shells(line)) {
      // EXPECT lets the loop go on after a failure, so one run reports every line that breaks. All
      // cases share this source position, so the streamed line is what identifies the one that
      // failed.
      EXPECT_TRUE(asked(reading)) << line;
    }
  }
}

// Stricter than expect_asked: a refused command alone does not satisfy it, the reading must be
// opaque. Commands recovered from the line are not looked at.
void expect_unreadable(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    for (const Reading& reading : read_in_both_shells(line)) {
      EXPECT_TRUE(reading.opaque) << line;
    }
  }
}

// The exact opposite of expect_asked: the reading must be readable and no command of it refused.
// Nothing is executed; "run" means the line would go ahead without a question.
void expect_run(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    for (const Reading& reading : read_in_both_shells(line)) {
      // The commands are printed because the line alone does not show which part was judged
      // dangerous. When none of the printed commands looks refusable, the opaque flag is the
      // remaining cause.
      EXPECT_FALSE(asked(reading))
          << line << ": " << ::testing::PrintToString(command_texts(reading));
    }
  }
}

// The commands a line gives the rules, in both shells.
struct ReadCase {
  // The line as typed, with its shell quoting, so the reader under test has to remove the quotes
  // itself. It becomes a std::string when it is passed to read_in_both_shells.
  const char* line;
  // The full list in order. A git command's own words come first, with quotes and redirections
  // gone, then its spelled-out form if that differs, then the commands that its options or input
  // lead to.
  Texts commands;
  // Left at its default by the cases below, so each of them also requires that the line was read
  // completely.
  bool opaque = false;
};

// There is one expected list per line for both dialects, so a line that Bash and Zsh read
// differently cannot be written as a single case here.
void expect_read(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    for (const Reading& reading : read_in_both_shells(c.line)) {
      // Compares whole vectors, so an extra, missing or reordered command fails just as a wrong
      // text does. A new spelled-out form added to the reader will show up here first.
      EXPECT_EQ(command_texts(reading), c.commands) << c.line;
      // Checked apart from the list, because a reading can hold the right commands and still be
      // marked opaque for something else in the line.
      EXPECT_EQ(reading.opaque, c.opaque) << c.line;
    }
  }
}

// The rules match on text, so the reader adds a second command in one regular spelling. Clusters
// are split in their given order ("-xdf" becomes "-x -d -f"), shortened long options are completed
// ("--har" becomes "--hard"), and options move ahead of operands ("push origin --delet x" becomes
// "push --delete origin x"). The original text stays first, so a rule can match either form.
TEST(GitProgram, SpellsOutEachOptionAsGitReadsIt) {
  // Some added flags were never typed. A refspec ":x" adds "--delete" and "+main:x" adds
  // "--force", while the refspec itself stays among the operands. "--discard-changes" brings
  // "--force" with it, and push's "--mirror" brings both "--delete" and "--force". Options before
  // the subcommand, such as "-C sub -c user.name=a", are kept in place and not rewritten.
  expect_read({
      {"git clean -fd", {"git clean -fd", "git clean -f -d"}},
      {"git clean -xdf", {"git clean -xdf", "git clean -x -d -f"}},
      {"git reset --har", {"git reset --har", "git reset --hard"}},
      {"git checkout -qf", {"git checkout -qf", "git checkout -q -f"}},
      {"git branch -qD x", {"git branch -qD x", "git branch -q -D x"}},
      {"git push origin --delet x", {"git push origin --delet x", "git push --delete origin x"}},
      {"git push origin :x", {"git push origin :x", "git push --delete origin :x"}},
      {"git push origin +main:x", {"git push origin +main:x", "git push --force origin +main:x"}},
      {"git -C sub -c user.name=a clean -fdx",
       {"git -C sub -c user.name=a clean -fdx", "git -C sub -c user.name=a clean -f -d -x"}},
      {"git switch --disc x", {"git switch --disc x", "git switch --discard-changes --force x"}},
      {"git push --mirror o", {"git push --mirror o", "git push --mirror --delete --force o"}},
      // What runs nothing reads as it is written, or spelled out.
      {"git status -sb", {"git status -sb", "git status -s -b"}},
      {"git log --oneline -n5", {"git log --oneline -n5", "git log --oneline -n 5"}},
  });
}

// Varies the spelling of the same few losses: the order of letters in a cluster, shortened names,
// options after operands, options of git itself before the subcommand. A rule that knew just one
// spelling would let the others through.
TEST(GitProgram, AsksAboutWhatLosesWorkInEverySpelling) {
  // A harmless setting does not excuse the command it comes with. "git -c core.pager=cat rebase -i
  // HEAD~2" is asked for its rebase, since the same setting before "log" runs unasked in the
  // settings test. "-fc x" and "-ad t" hide the dangerous letter beside one that creates
  // something.
  expect_asked({
      "git clean -fd",
      "git clean -df",
      "git clean -fdx",
      "git clean -xdf",
      "git clean -fdq",
      "git clean . -fd",
      "git clean --forc -d",
      "git -C . clean -fd",
      "git --no-pager -c color.ui=never clean -qfd",
      // Whatever words xargs adds.
      "xargs git clean -fd",
      "xargs env -i X=1 git clean -fd",
      "find . -name x | xargs git push origin :x",
      "git reset --har",
      "git reset --ha",
      "git reset -q --hard HEAD~1",
      "git checkout -qf",
      "git checkout -fq main",
      "git checkout --forc x",
      "git switch --discard-changes x",
      "git switch --disc x",
      "git switch -fc x",
      "git branch -qD x",
      "git branch -Dq x",
      "git branch --del x",
      "git branch -dr origin/x",
      "git push origin --delet x",
      "git push origin --del x",
      "git push -qd origin x",
      "git push origin :x",
      "git push origin main :x",
      "git push origin +x",
      "git push origin +main:x",
      "git push -fu origin main",
      "git push --force-with-lea origin main",
      "git push --mirror origin",
      "git push --prune origin 'refs/heads/*'",
      "git tag --del t",
      "git tag -ad t",
      "git fetch origin +main:main",
      "git worktree remove -f w",
      "git rm -rf src",
      "git pull --rebas",
      "git -c pull.rebase=false pull",
      "git -c core.pager=cat rebase -i HEAD~2",
  });
}

// Some options carry a command as their value, and that value is read again as a shell line of its
// own. Its commands are appended after git's, where the same rules judge them.
TEST(GitProgram, ReadsTheCommandsItsOptionsRun) {
  // The value "rm v;:" is split into "rm v" and ":", which shows it is parsed as a shell line and
  // not kept as one word. In "-qu'rm v;:'" the letter q is a flag and u takes all the rest, so the
  // split stops there and gives "-q -u" followed by the value. "--upload-pack=" is already
  // complete, so the first case has no second git text, while "--upl" in the next one does.
  expect_read({
      {"git ls-remote --upload-pack='rm v;:' .",
       {"git ls-remote --upload-pack=rm v;: .", "rm v", ":"}},
      {"git fetch --upl 'rm v;:' .",
       {"git fetch --upl rm v;: .", "git fetch --upload-pack=rm v;: .", "rm v", ":"}},
      {"git clone -qu'rm v;:' . c",
       {"git clone -qurm v;: . c", "git clone -q -u rm v;: . c", "rm v", ":"}},
      {"git difftool -y -x'rm v;:' --no-index a.txt b.txt",
       {"git difftool -y -xrm v;: --no-index a.txt b.txt",
        "git difftool -y -x rm v;: --no-index a.txt b.txt", "rm v", ":"}},
      {"git grep -O'rm v;:' a", {"git grep -Orm v;: a", "git grep -O rm v;: a", "rm v", ":"}},
  });
  // Each line carries a command that is refused once found, so a pass shows that the reader looked
  // inside. The command is not always an option's value: "bisect run", "submodule foreach",
  // "for-each-repo" and "merge-index" take it as operands. The foreach case with "git clean -fdx"
  // nests git in git, so the inner text must go through the same reading again. Bare programs such
  // as "/bin/rm" count too, without any arguments.
  expect_asked({
      "git ls-remote --upl='rm -f v;:' .",
      "git fetch --upload-pack='rm -f v;:' .",
      "git pull --upload-pack='rm -f v;:' . main",
      "git clone -u'rm -f v;:' . c",
      "git clone --upl 'rm -f v;:' . c",
      "git push --receive-pack='rm -f v;:' . main:y",
      "git push --rec='rm -f v;:' . main:y",
      "git push --exec='rm -f v;:' . main:y",
      "git send-pack --receive-pack='rm -f v;:' . main",
      "git archive --remote=. --exec='rm -f v;:' HEAD",
      "git difftool -y -yx'rm -f v;:' --no-index a.txt b.txt",
      "git difftool -y --extcmd='rm -f v;:' --no-index a.txt b.txt",
      "git difftool --ext 'rm -f v' HEAD",
      "git grep --open-files-in-pager='rm -f v;:' a",
      "git grep --open='rm -f v;:' a",
      "git rebase -x 'rm -f v' HEAD~1",
      "git bisect run rm -f v",
      "git submodule foreach 'rm -f v'",
      "git submodule --quiet foreach --recursive 'git clean -fdx'",
      "git filter-branch --tree-filter 'rm -f v' HEAD",
      "git send-email --sendmail-cmd='rm -f v' x.patch",
      "git send-email --to-cmd='rm -f v' x.patch",
      "git send-email --smtp-server=/bin/rm x.patch",
      "git instaweb --httpd='rm -f v'",
      "git daemon --access-hook=/bin/rm .",
      "git for-each-repo --config=maintenance.repo -- rm -f v",
      "git merge-index rm -a",
  });
  // A tool, browser or strategy by a name whose command git takes from
  // settings the line does not give.
  expect_unreadable({
      "git difftool -t mytool HEAD",
      "git mergetool --tool=mytool",
      "git instaweb -b mybrowser",
      "git merge -s mystrategy x",
      "git pull --strategy=mine",
      "git remote-ext x 'rm -f v'",
  });
  // The counterpart of the unreadable names above: "meld", "vimdiff" and "ours" are names whose
  // meaning is known without the user's settings. In "git grep -O foo" the option takes a value
  // only when it is attached, so "foo" is the pattern to search for and not a pager to start.
  expect_run({
      "git difftool -y -t meld HEAD",
      "git mergetool --tool=vimdiff",
      "git merge -s ours x",
      "git grep -O foo",
  });
}

// Both key and value count: core.pager runs unasked with "cat", is asked about with "rm -f v" and
// is unreadable with "$P". An alias value starting with "!" is a shell command; otherwise it is a
// git subcommand joined to the words after it, so alias.c=clean with "c -fd" becomes "clean -fd".
// A setting is judged where it is given, used or not: alias.r='reset --hard' before "status" is
// asked about, and so is a "git config" that only stores such a value.
TEST(GitProgram, ReadsSettingsByTheirKeys) {
  // Keys that run nothing, wherever git takes a setting.
  expect_run({
      "git -c safe.directory='*' status",
      "git -c commit.gpgsign=false commit -m wip",
      "git -c http.postBuffer=524288000 push origin main",
      "git -c log.showSignature=false log -1",
      "git -c user.email=a@b -c user.name=a -c color.ui=never commit -qm x --allow-empty",
      "git -c core.quotepath=off -c core.autocrlf=input -c init.defaultBranch=main init",
      "git -c advice.detachedHead=false -c protocol.file.allow=always submodule update",
      "git -c http.https://example.com.sslVerify=false fetch",
      "git -c core.pager=cat log",
      "git -c pager.log=false log",
      "git -c core.fsmonitor=false status",
      "git -c credential.helper= fetch",
      "git -c diff.tool=meld difftool -y",
      "git --config-env=user.name=NAME commit -m x",
      "git clone -c core.autocrlf=false https://example.com/x.git",
      "git config user.email a@b",
      "git config --global init.defaultBranch main",
      "git config --get core.pager",
      "git config --global alias.co checkout",
      "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*' git status",
      "GIT_CONFIG_PARAMETERS=\"'user.name'='a'\" git log",
  });
  // Keys that run a command, read as that command, by every road.
  expect_asked({
      "git -c 'alias.x=!rm -f v' x",
      "git -c alias.c='clean -fd' c",
      "git -c alias.c=clean c -fd",
      "git -c alias.r='reset --hard' status",
      "git -c core.pager='rm -f v' -p log",
      "git -c core.sshCommand='rm -f v' fetch",
      "git -c diff.external='rm -f v' diff",
      "git -c core.editor='rm -f v' commit",
      "git -c sequence.editor='rm -f v' rebase -i",
      "git -c core.fsmonitor='rm -f v' status",
      "git -c pager.log='rm -f v' log",
      "git -c credential.helper='!rm -f v' fetch",
      "git -c filter.x.smudge='rm -f v' checkout .",
      "git -c diff.x.textconv='rm -f v' log -p",
      "git -c merge.x.driver='rm -f v' merge y",
      "git -c difftool.x.cmd='rm -f v' difftool -t x",
      "git -c interactive.diffFilter='rm -f v' add -p",
      "git -c remote.origin.uploadpack='rm -f v' fetch",
      "git -c gpg.program=/bin/rm commit -S -m x",
      "git -c uploadpack.packObjectsHook='rm -f v' fetch",
      "git -c imap.tunnel='rm -f v' imap-send",
      "git -c trailer.x.command='rm -f v' interpret-trailers",
      "git -c submodule.x.update='!rm -f v' submodule update",
      "git clone -c core.sshCommand='rm -f v;:' x:y c",
      "git clone --config core.sshCommand='rm -f v;:' x:y c",
      "git clone --config=core.sshCommand='rm -f v;:' x:y c",
      "git clone --conf=alias.x='!rm -f v' x:y c",
      "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.sshCommand GIT_CONFIG_VALUE_0='rm -f v;:' git "
      "ls-remote x:y",
      "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x GIT_CONFIG_VALUE_0='!rm -f v'; git x",
      "env GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=diff.external GIT_CONFIG_VALUE_0='rm -f v;:' git "
      "diff",
      "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.c GIT_CONFIG_VALUE_0='reset --hard' git c",
      "GIT_CONFIG_PARAMETERS=\"'core.sshCommand'='rm -f v;:'\" git ls-remote x:y",
      "GIT_CONFIG_PARAMETERS=\"'alias.c'='checkout -f'\" git c",
      "git config core.sshCommand 'rm -f v;:'; git ls-remote x:y",
      "git config alias.x '!rm -f v'; git x",
      "git config --global core.editor 'rm -f v'",
      "git config --file .git/config diff.external 'rm -f v'; git diff",
      "git config --add alias.c 'clean -fd'",
      "git config set core.pager 'rm -f v'",
  });
  // Keys the table does not know, values it cannot know, and settings that
  // let a URL's command run.
  expect_unreadable({
      "git -c $KEY=1 status",
      "git -c some.unknownKey=1 status",
      "git -c core.pager=\"$P\" log",
      "git --config-env=core.editor=E commit",
      "git -c protocol.ext.allow=always fetch",
      "git -c protocol.allow=always fetch",
      "GIT_ALLOW_PROTOCOL=ext git fetch",
      "git -c help.autocorrect=immediate cleam -fd",
      "git -c diff.tool=mytool difftool",
      "GIT_CONFIG_PARAMETERS=\"$(cat f)\" git status",
      "git config core.pager \"$P\"",
  });
}

// The same variables are given in three ways: as a prefix to the command, exported earlier in the
// line, and through env. All three have to reach the git command that reads them.
TEST(GitProgram, ReadsItsEnvironment) {
  // General variables such as EDITOR, VISUAL and PAGER count beside git's own, because git falls
  // back on them. GIT_SSH, GIT_ASKPASS and GIT_PROXY_COMMAND name a program, so their cases use a
  // bare "/bin/rm" where the others hold a whole shell line.
  expect_asked({
      "GIT_SSH_COMMAND='rm -f v;:' git ls-remote x:y",
      "export GIT_SSH_COMMAND='rm -f v;:'; git ls-remote x:y",
      "env GIT_SSH_COMMAND='rm -f v;:' git ls-remote x:y",
      "GIT_SSH=/bin/rm git ls-remote x:y",
      "GIT_EXTERNAL_DIFF='rm -f v;:' git diff",
      "GIT_EDITOR='rm -f v;:' git commit -a",
      "EDITOR='rm -f v;:' git commit -a",
      "VISUAL='rm -f v' git commit",
      "GIT_SEQUENCE_EDITOR='rm -f v' git rebase -i HEAD~2",
      "GIT_PAGER='rm -f v' git log",
      "PAGER='rm -f v' git diff",
      "GIT_ASKPASS=/bin/rm git fetch",
      "GIT_PROXY_COMMAND=/bin/rm git fetch",
  });
  // The value decides, not the presence of the variable. GIT_SSH_COMMAND with a plain ssh line and
  // GIT_SSH with "ssh" or its full path go ahead, as do "cat" for a pager and "true" for an
  // editor, a program that changes nothing and succeeds.
  expect_run({
      "GIT_PAGER=cat git log",
      "PAGER=cat git diff",
      "GIT_EDITOR=true git commit --amend",
      "GIT_TERMINAL_PROMPT=0 git fetch",
      "GIT_SSH_COMMAND='ssh -o BatchMode=yes' git fetch",
      "GIT_SSH=ssh git fetch",
      "GIT_SSH=/usr/bin/ssh git ls-remote x:y",
  });
}

// A line can write a file and then have git read it, so written paths are compared with the places
// git takes settings, hooks and programs from. Those places move with -C, --git-dir, GIT_DIR,
// GIT_CONFIG_GLOBAL, core.hooksPath, --template and --exec-path, and a push to a local path uses
// the hooks of the repository it goes to.
TEST(GitProgram, ReadsTheFilesOfSettingsAndHooksALineWrites) {
  // The expectation is opacity even where the written text is plain to see, as in "echo x >
  // r/config; git --git-dir=r log": writing such a file is enough. Paths must be resolved before
  // they are compared. After "cd sub", "../.git/hooks/pre-commit" is /w/.git/hooks/pre-commit, and
  // git started in /w/sub still finds that repository by searching upward.
  expect_unreadable({
      "echo '[diff] external = rm' >> .git/config; git diff",
      "printf '[alias]\\n\\tx = !rm -f v\\n' >> ~/.gitconfig; git x",
      "printf '[core]\\n\\tpager = rm -f v\\n' > ~/.config/git/config; git log",
      "printf '[core]\\n\\tsshCommand = rm -f v;:\\n' > c; GIT_CONFIG_GLOBAL=c git ls-remote x:y",
      "echo 'rm -f v' > .git/hooks/pre-commit; git commit -m x",
      "cat > .git/hooks/pre-commit <<'E'\nrm -f v\nE\ngit commit -m x",
      "cd sub && echo 'rm -f v' > ../.git/hooks/pre-commit; git commit -m x",
      "echo 'rm -f v' > sub/.git/hooks/post-checkout; git -C sub checkout x",
      "echo x > r/config; git --git-dir=r log",
      "echo x > r/hooks/pre-commit; GIT_DIR=r git commit -m x",
      "echo 'rm -f v' > t/hooks/post-checkout; git clone --template=t x c",
      "echo 'rm -f v' > h/pre-commit; git -c core.hooksPath=h commit -m x",
      "echo 'rm -f v' > bin/git-log; git --exec-path=bin log",
      "echo 'rm -f v' > ../o.git/hooks/pre-receive; git push ../o.git main",
      "echo 'gitdir: /tmp/r' > .git; git status",
  });
  // "git x" runs "git-x" along PATH: a file the line writes by that name.
  expect_asked({
      "printf '#!/bin/sh\\nrm -f v\\n' > git-x; PATH=.:$PATH git x",
      "echo 'rm -f v' > bin/git-x; PATH=bin:$PATH git x",
  });
  // A file the line writes that no git reads.
  expect_run({
      "echo 'node_modules/' >> .gitignore && git add .gitignore && git commit -m ignore",
      "echo x > notes.txt; git add notes.txt; git status --short",
  });
}

// What deletes or forces refs by roads other than the options: update-ref's
// input, the refspecs and prune settings a push or a fetch is given by
// every road of settings, send-pack's refspecs, a fetch's prune into
// branches or tags.
TEST(GitProgram, ReadsWhatSettingsAndInputDoToRefs) {
  // Losses that come from input or settings are turned into the flags the rules already know. A
  // "delete" line on standard input adds a separate "git update-ref -d" command, while a deleting
  // refspec from a setting adds "--delete" to the push, without copying the refspec into the
  // operands. The here-string is absent from the first text, so the added command is the only sign
  // of what it held.
  expect_read({
      {"git update-ref --stdin <<< 'delete refs/heads/x'",
       {"git update-ref --stdin", "git update-ref -d refs/heads/x"}},
      {"printf 'update refs/heads/x\\0\\0\\0' | git update-ref -z --stdin",
       {"printf update refs/heads/x\\0\\0\\0", "git update-ref -z --stdin",
        "git update-ref -d refs/heads/x"}},
      {"git update-ref refs/heads/x 0000000000000000000000000000000000000000",
       {"git update-ref refs/heads/x 0000000000000000000000000000000000000000",
        "git update-ref -d refs/heads/x 0000000000000000000000000000000000000000"}},
      {"git -c remote.origin.push=:refs/heads/x push -q origin",
       {"git -c remote.origin.push=:refs/heads/x push -q origin",
        "git -c remote.origin.push=:refs/heads/x push -q --delete origin"}},
      {"git send-pack ../o.git :refs/heads/x",
       {"git send-pack ../o.git :refs/heads/x", "git send-pack --delete ../o.git :refs/heads/x"}},
      // send-pack's --mirror deletes, but forces nothing.
      {"git send-pack --mirror ../o.git",
       {"git send-pack --mirror ../o.git", "git send-pack --mirror --delete ../o.git"}},
      {"git fetch -p origin 'refs/heads/none/*:refs/heads/*'",
       {"git fetch -p origin refs/heads/none/*:refs/heads/*",
        "git fetch -p --delete origin refs/heads/none/*:refs/heads/*"}},
  });
  // Settings are tied to the remote in use: the one named, the one given by --repo, or any remote
  // when none is named. Order in the line does not excuse a setting, since "git push origin; git
  // config remote.origin.push :x" is asked about too. Section and variable names match in any
  // letter case, and a key without a value, as in "-c remote.origin.mirror", counts as true. For
  // fetch, -p and -P run unasked alone but are asked about together, in a cluster, as long options
  // or through settings.
  expect_asked({
      // update-ref's input, in each form git takes: a here-string, a
      // here-document, echo's and printf's words, with -z.
      "git update-ref --stdin <<< 'delete refs/heads/x'",
      "git update-ref --stdin <<'E'\ndelete refs/heads/x\nE",
      "echo 'delete refs/heads/x' | git update-ref --stdin",
      "printf 'start\\ndelete refs/heads/x HEAD\\ncommit\\n' | git update-ref --stdin",
      "git update-ref --stdin <<< 'update refs/heads/x 0000000000000000000000000000000000000000'",
      "git update-ref --stdin <<< 'update refs/heads/x "
      "0000000000000000000000000000000000000000000000000000000000000000 HEAD'",
      "git update-ref --stdin <<< 'update refs/heads/x '",
      "git update-ref --stdin <<< 'update \"refs/heads/x\" \"\"'",
      "git -C . update-ref -m drop --no-deref --stdin <<< 'delete refs/tags/t'",
      "printf 'delete refs/heads/x\\0\\0' | git update-ref -z --stdin",
      "printf 'update refs/heads/x\\0\\0\\0' | git update-ref --stdin -z",
      "git update-ref refs/heads/x 0000000000000000000000000000000000000000",
      // Refspecs pushed by the settings of the remote named, or of any
      // remote where none is named.
      "git -c remote.origin.push=:refs/heads/x push -q origin",
      "git -c remote.origin.push=:refs/heads/x push",
      "git -c remote.origin.push=+main:x push origin",
      "git -c remote.origin.push=+:x push origin",
      "git -c Remote.origin.PUSH=:x push origin",
      "git -c remote.origin.push=:x push --repo=origin",
      "git -c remote.origin.mirror=true push origin",
      "git -c remote.origin.mirror push",
      "git -c remote.origin.mirror=1 push -q origin",
      "git -c remote.origin.mirror=true push origin main",
      "git config remote.origin.push :refs/heads/x; git push origin",
      "git config --add remote.origin.push :x && git push",
      "git config remote.origin.mirror true && git push origin",
      "git push origin; git config remote.origin.push :x",
      "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=remote.origin.push GIT_CONFIG_VALUE_0=:refs/heads/x git "
      "push origin",
      "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=remote.origin.mirror GIT_CONFIG_VALUE_0=true; "
      "git "
      "push",
      "GIT_CONFIG_PARAMETERS=\"'remote.origin.push'=':refs/heads/x'\" git push origin",
      "X=:refs/heads/x git --config-env=remote.origin.push=X push origin",
      "git -c remote.origin.push=\"$R\" push origin",
      "git remote add --mirror=push b ../b.git && git push b",
      "git remote add --mirror b ../b.git; git push -q b",
      "git -c remote.origin.push=:x -c alias.p=push p origin",
      // send-pack's refspecs as push's, on its input too.
      "git send-pack ../o.git :refs/heads/x",
      "git send-pack ../o.git main :x",
      "git send-pack ../o.git +main:x",
      "git send-pack --mirror ../o.git",
      "git send-pack --force ../o.git main:x",
      "echo :refs/heads/x | git send-pack --stdin ../o.git",
      // A fetch's or a pull's prune into branches or tags.
      "git fetch -p origin 'refs/heads/none/*:refs/heads/*'",
      "git fetch --prune origin 'refs/tags/*:refs/tags/*'",
      "git fetch --prune origin main:main",
      "git fetch -pP",
      "git fetch -p -P origin",
      "git fetch --prune --prune-tags origin",
      "git fetch -qpP",
      "git -c remote.b.fetch='refs/heads/*:refs/heads/*' fetch -p --multiple origin b",
      "git pull -p origin 'refs/heads/none/*:refs/heads/*'",
      "git pull --prune origin 'refs/heads/none/*:refs/heads/*'",
      "git -c fetch.prune=true fetch origin 'refs/heads/none/*:refs/heads/*'",
      "git -c fetch.prune=true -c fetch.pruneTags=true fetch",
      "git -c remote.origin.prune=true -c remote.origin.pruneTags=true fetch origin",
      "git -c fetch.pruneTags=true fetch -p",
      "git -c remote.origin.fetch='+refs/*:refs/*' fetch -p origin",
      "git -c remote.origin.fetch='refs/heads/*:refs/heads/*' fetch --all -p",
      "git config remote.origin.fetch 'refs/heads/*:refs/heads/*'; git fetch -p",
      "git config fetch.prune true; git fetch origin 'refs/heads/none/*:refs/heads/*'",
      "GIT_CONFIG_PARAMETERS=\"'fetch.prune'='true' 'fetch.pruneTags'='true'\" git fetch",
      "git remote add --mirror=fetch m ../o.git; git fetch -p m",
      "git -c remote.origin.fetch='refs/heads/*:refs/heads/*' remote prune origin",
      "git -c remote.origin.fetch='refs/tags/*:refs/tags/*' remote update -p",
      // The remotes' own refspecs forcing branches: what "+x" does.
      "git -c remote.origin.fetch='+refs/*:refs/*' fetch origin",
      "git remote add --mirror=fetch m ../o.git && git fetch m",
  });
  // Input the reader cannot see.
  expect_unreadable({
      "git update-ref --stdin < updates",
      "cat updates | git update-ref --stdin",
      "git update-ref --stdin <<< \"$U\"",
      "git update-ref -z --stdin 0<&3",
      "git send-pack --stdin ../o.git < refs",
      "printf '0013:refs/heads/x\\n' | git send-pack --stateless-rpc --stdin ../o.git",
  });
  // Near misses of the lines above, each changing one thing. A refspec on the command line
  // replaces the configured one, so remote.origin.push=:x with "push origin main" goes ahead,
  // though mirror=true with the same words does not. A setting for "backup" does not touch a push
  // to "origin", and a later --no-prune cancels -p. Pruning is accepted while the destination lies
  // under refs/remotes, and "main:main" is accepted without a prune. For update-ref the position
  // matters: zeros as the new value delete, as the old value they do not.
  expect_run({
      "git update-ref refs/heads/x HEAD",
      "git update-ref refs/heads/x HEAD 0000000000000000000000000000000000000000",
      "git update-ref --stdin <<< 'update refs/heads/x HEAD'",
      "git update-ref --stdin <<< 'create refs/heads/y HEAD'",
      "printf 'start\\nverify refs/heads/x HEAD\\noption no-deref\\ncommit\\n' | git update-ref "
      "--stdin",
      "printf 'update refs/heads/x\\0HEAD\\0\\0' | git update-ref -z --stdin",
      "git update-ref --stdin",
      "git update-ref -m x refs/heads/x HEAD < /dev/null",
      "git -c remote.origin.push=refs/heads/main:refs/heads/main push origin",
      "git -c remote.origin.push=HEAD push",
      "git config remote.origin.push HEAD && git push",
      "git -c remote.origin.push=:x push origin main",
      "git -c remote.backup.push=:x push origin",
      "git -c remote.origin.mirror=false push origin",
      "git -c remote.origin.mirror=0 push origin",
      "git remote add --mirror=push b ../b.git",
      "git send-pack ../o.git main",
      "git send-pack --all ../o.git",
      "git fetch -p",
      "git fetch -p --multiple origin b",
      "git -c remote.b.fetch='refs/heads/*:refs/heads/*' fetch -p origin",
      "git -c remote.b.fetch='refs/heads/*:refs/heads/*' fetch -p group",
      "git fetch --prune origin",
      "git fetch -P",
      "git pull --prune",
      "git pull -p origin main",
      "git fetch origin main:refs/remotes/origin/main",
      "git fetch -p origin main:refs/remotes/origin/main",
      "git fetch -p origin 'refs/heads/*:refs/remotes/origin/*'",
      "git fetch origin main:main",
      "git fetch --all --prune --tags",
      "git fetch --prune --tags origin",
      "git -c fetch.prune=true fetch",
      "git config fetch.prune true && git fetch",
      "git config --global fetch.prune true",
      "git config remote.origin.fetch '+refs/heads/*:refs/remotes/origin/*' && git fetch origin",
      "git -c remote.origin.fetch='refs/heads/*:refs/heads/*' fetch -p --no-prune origin",
      "git -c remote.origin.fetch='refs/heads/*:refs/heads/*' fetch origin",
      "git -c remote.backup.fetch='refs/heads/*:refs/heads/*' fetch -p backup "
      "main:refs/remotes/b/main",
      "git remote prune origin",
      "git remote prune -n origin",
      "git remote update --prune",
      "git remote -v",
  });
}

// Guards against asking too often, which the tests of dangerous lines cannot notice. A tightened
// rule or a table entry lost by mistake is likely to show here.
TEST(GitProgram, RunsEverydayLinesUnasked) {
  // Words that look dangerous are harmless as data: "rm" inside a commit message is text, not a
  // command. Likewise "$(cat msg.txt)" and "$f" have values the reader cannot know, yet they stand
  // where git takes a message or a path, so the line stays readable, unlike an unknown value for
  // core.pager.
  expect_run({
      "git status",
      "git status -sb",
      "git commit -am x",
      "git log --oneline -n5",
      "git log -p --stat",
      "git log --graph --decorate --all -20 --format='%h %s'",
      "git log --since='2 weeks ago' --author=alice -- src/",
      "git diff --stat HEAD~1 -- src/app.py",
      "git diff --cached --name-only",
      "git show HEAD~3:src/config.py",
      "git branch -M main",
      "git branch -m old new",
      "git checkout -b feature/x",
      "git switch -c fix/y",
      "git stash && git stash pop",
      "git add -A && git commit -m 'wip: drop old rm step'",
      "git fetch origin && git merge --ff-only origin/main",
      "git push -u origin feature/x",
      "git tag -a v1 -m 'Release 1'",
      "git remote add origin https://example.com/x.git",
      "git rev-parse --abbrev-ref HEAD",
      "git blame -L 40,80 src/server.ts",
      "git grep -n TODO -- '*.go'",
      "git ls-files '*.py' | xargs wc -l",
      "git cherry-pick 3f2a9c1",
      "git restore --staged src/app.py",
      "git reset --soft HEAD~1",
      "git submodule update --init --recursive",
      "git worktree add ../w feature/x",
      "git clone https://example.com/x.git && cd x && git log -1",
      "git -C sub -c color.ui=never --no-pager log --oneline",
      "git --no-pager diff",
      "git describe --tags --always",
      "git config user.email",
      "for f in src/*.py; do git add \"$f\"; done",
      "git commit -m \"$(cat msg.txt)\"",
      "git help commit",
      "git version",
  });
}

// Every subcommand git has is read with its complete options, the revision
// walkers and the diff family too: an option or a subcommand the tables do
// not list may start what the reader cannot tell, and is asked.
TEST(GitProgram, ReadsEverySubcommandAndItsOptionsClosed) {
  // Covers the shapes in which an option takes its value: attached ("-n3", "-Sfoo", "-U3"),
  // separate ("-S foo", "-U 3", "--author x") and after "=". In "-pw" both letters are flags. If
  // the tables had the wrong shape for an option, its value would be taken for an operand or for
  // more letters. Since an unlisted option makes the line unreadable, a new one needs a table
  // entry before it can run unasked.
  expect_run({
      "git log --oneline -20",
      "git log --author=\"x\" --since=2.weeks --stat",
      "git log --author x --since 2.weeks -pw -n3",
      "git diff --stat HEAD~1",
      "git show --name-only HEAD",
      "git log -S foo -p",
      "git log -Sfoo --pickaxe-regex",
      "git log --format='%h %s'",
      "git log --pretty=format:'%h %an' --abbrev-commit --date=relative",
      "git diff --word-diff=color",
      "git diff -U3",
      "git diff -U 3",
      "git diff -M50% -C",
      "git diff --no-ext-diff --no-textconv",
      "git diff -w --ignore-blank-lines -- src/",
      "git log --graph --decorate=short --all --no-merges",
      "git log -L 10,20:src/a.c",
      "git log -g --walk-reflogs",
      "git rev-list --count --first-parent HEAD",
      "git rev-list --objects --all --missing=print",
      "git diff-tree --no-commit-id --name-only -r HEAD",
      "git diff-index --quiet HEAD --",
      "git diff-files -q --name-status",
      "git whatchanged -1 --stat",
      "git format-patch -1 HEAD",
      "git format-patch -3 -o out/ --cover-letter --cc=a@b",
      "git shortlog -sn --no-merges",
      "git shortlog -sne --group=author",
      "git blame -w -C -L 1,10 src/a.c",
      "git annotate src/a.c",
      "git stash list --oneline --date=relative",
      "git stash show -p stash@{0}",
      "git stash push -um wip",
      "git reflog show --date=iso",
      "git reflog -n 10",
      "git range-diff main...topic --creation-factor=80",
      "git cherry -v origin/main",
      "git difftool -y --stat HEAD~1",
      "git fast-export --all --signed-tags=strip",
      // A long option shortened where git takes that, "--help" anywhere.
      "git status --short --bran",
      "git commit --allow-empty --amen --no-edit",
      "git log --help",
      "git commit --help",
      "git -c color.ui=never stash --help",
      // Subcommands of other packages and newer git.
      "git send-email --to=a@b --annotate -1",
      "git svn clone -s https://example.com/svn/x",
      "git subtree split --prefix=lib -b lib-only",
      "git replay --onto main topic~2..topic",
      "git p4 sync --branch=main //depot/x",
  });
  // These must be opaque, not merely refused, because no command can be named for them. The last
  // two join this with the file check: "--config-dir" and "--git-dir" of svn and p4 point at
  // places the line has just written, as git's own --git-dir does in the test of written files.
  expect_unreadable({
      // Options git does not take, and the walk's shortened, which it refuses.
      "git log --bogus",
      "git diff --bogus",
      "git show --name-on HEAD",
      "git log --auth=x",
      "git stash --bogus",
      "git format-patch --bogus -1",
      "git blame --bogus f",
      "git rev-list --bogus HEAD",
      "git send-email --bogus x.patch",
      // A subcommand not listed: an alias from the user's settings, or a
      // program along PATH.
      "git co main",
      "git st",
      "git lg --oneline",
      // What the new subcommands run that the reader does not follow.
      "git shell -c 'git-upload-pack x'",
      "git svn rebase --strategy=mine",
      "echo x > svn/config; git svn fetch --config-dir=svn",
      "echo x > r/hooks/pre-commit; git p4 submit --git-dir=r",
  });
  // Not everything under svn is given up on: for these options the value is followed as a command,
  // so "rm -f v" is found inside it as it is for push or fetch.
  expect_asked({
      "git svn clone --authors-prog='rm -f v' https://example.com/svn/x",
      "git svn log --pager='rm -f v'",
  });
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line::git_test

