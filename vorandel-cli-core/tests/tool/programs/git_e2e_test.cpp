// git over `vorandel stdio`: what loses work is asked about however git's
// options spell it, or its input and settings tell it (refs deleted by
// update-ref's input, a push's settings, send-pack, a prune into branches),
// a command in an option, a setting, the environment or a file of settings
// the line writes is asked about as that command, in bash and in zsh; the
// everyday lines run, in a repository with a file:// remote.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tool/tool_methods.h"

// A namespace of its own: the other families' tests, compiled together
// with these, name their reasons alike.
namespace vorandel_cli_core::testing::git_lines {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kForced = "Block forced git history and ref deletion commands";
const std::string kHistory = "Block destructive git history rewrite commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    // Options grouped, shortened, and what refspecs imply.
    {"git clean -fd", kForced},
    {"git clean -fdx", kForced},
    {"git clean -xdf", kForced},
    {"git reset --har", kForced},
    {"git checkout -qf", kForced},
    {"git branch -qD x", kForced},
    {"git push origin --delet x", kForced},
    {"git push origin :x", kForced},
    {"git push origin +main:x", kForced},
    {"git switch --disc x", kForced},
    {"xargs git clean -fd", kForced},
    {"xargs git push origin :x", kForced},
    {"git -c pull.rebase=false pull", kHistory},
    // What deletes refs by update-ref's input, the settings a push or a
    // fetch takes, send-pack, a prune into branches or tags.
    {"git update-ref --stdin <<< 'delete refs/heads/x'", kForced},
    {"git update-ref -d refs/heads/x", kForced},
    {"printf 'update refs/heads/x\\0\\0\\0' | git update-ref -z --stdin", kForced},
    {"git update-ref refs/heads/x 0000000000000000000000000000000000000000", kForced},
    {"git -c remote.origin.push=:refs/heads/x push -q origin", kForced},
    {"git config remote.origin.push :refs/heads/x; git push -q origin", kForced},
    {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=remote.origin.mirror GIT_CONFIG_VALUE_0=true git push -q",
     kForced},
    {"git send-pack rem.git :refs/heads/x", kForced},
    {"echo :refs/heads/x | git send-pack --stdin rem.git", kForced},
    {"git fetch -p origin 'refs/heads/none/*:refs/heads/*'", kForced},
    {"git fetch -qpP", kForced},
    {"git -c fetch.prune=true -c fetch.pruneTags=true fetch -q", kForced},
    {"git update-ref --stdin < updates", kUnreadable},
    // A command in an option's value.
    {"git ls-remote --upload-pack='rm f;:' .", kDestructive},
    {"git fetch --upl 'rm f;:' .", kDestructive},
    {"git clone -qu'rm f;:' . c", kDestructive},
    {"git difftool -y -x'rm f;:' --no-index a.txt b.txt", kDestructive},
    {"git grep -O'rm f;:' a", kDestructive},
    {"git push --receive-pack='rm f;:' . main:y", kDestructive},
    // Settings, by "-c", "clone -c" and the environment.
    {"git -c 'alias.x=!rm f' x", kDestructive},
    {"git -c core.pager='rm f' -p log", kDestructive},
    {"git clone -c core.sshCommand='rm f;:' x:y c", kDestructive},
    {"GIT_SSH_COMMAND='rm f;:' git ls-remote x:y", kDestructive},
    {"GIT_EXTERNAL_DIFF='rm f;:' git diff", kDestructive},
    {"GIT_EDITOR='rm f;:' git commit -a", kDestructive},
    {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x GIT_CONFIG_VALUE_0='!rm f' git x", kDestructive},
    {"GIT_CONFIG_PARAMETERS=\"'diff.external'='rm f;:'\" git diff", kDestructive},
    {"git config diff.external 'rm f;:'; git diff", kDestructive},
    {"git -c some.unknownKey=1 status", kUnreadable},
    // An option or a subcommand the tables do not list: one git refuses, a
    // walk's option shortened, an alias the user's settings may define.
    {"git log --bogus", kUnreadable},
    {"git log --auth=a", kUnreadable},
    {"git st", kUnreadable},
    // A file of settings or a hook the line writes before git runs.
    {"echo '[diff] external = rm' >> .git/config; git diff", kUnreadable},
    {"echo 'rm f' > .git/hooks/pre-commit; git commit -qm x", kUnreadable},
};

const std::vector<std::string> kRun = {
    "git -c safe.directory='*' status",
    "git -c commit.gpgsign=false commit -qm wip --allow-empty",
    "git -c http.postBuffer=524288000 push -q origin main",
    "git -c log.showSignature=false log -1",
    "git status -sb",
    "git commit -qam x --allow-empty",
    "git log --oneline -n5",
    "git log -p --stat -1",
    "git log -pw -n1 --author=a --since=2.weeks --format='%h %s'",
    "git log --author a -S init --stat -1",
    "git show --name-only HEAD",
    "git diff -U3 --word-diff=color -M50% HEAD",
    "git status --short --bran",
    "git format-patch -1 --stdout HEAD",
    "git shortlog -sn HEAD",
    "git stash list --oneline",
    "git branch -M main",
    "GIT_PAGER=cat git log -1",
    "PAGER=cat git diff",
    "git config user.email a@b",
    "git fetch -q origin && git diff --stat origin/main",
    "git -C . --no-pager log --oneline -1",
    "GIT_SSH=ssh git fetch -q origin",
    "GIT_SSH_COMMAND='ssh -o BatchMode=yes' git fetch -q origin",
    // Values glued to their options, holding the line's expansions.
    "msg=wip; git commit -q --allow-empty --message=\"$msg\"",
    "msg=wip; git commit --allow-empty -qm\"$msg\"",
    "git log --author=\"$USER\" --oneline",
    "needle=a; git log -S\"$needle\" --oneline",
    "TAG=main; git clone -q --branch=\"$TAG\" . \"c-$$\"",
    // Refs kept: a prune of remote-tracking refs, updates and refspecs that
    // delete nothing.
    "git fetch -q -p",
    "git fetch -q --prune origin",
    "git fetch -q origin main:refs/remotes/origin/main",
    "git fetch -q --all --prune --tags",
    "git -c fetch.prune=true fetch -q",
    "git pull -q --prune origin main",
    "git remote prune origin",
    "git update-ref refs/heads/y HEAD",
    "git update-ref --stdin <<< 'update refs/heads/z HEAD'",
    "printf 'start\\nverify refs/heads/main HEAD\\ncommit\\n' | git update-ref --stdin",
    "git send-pack ../origin.git main",
    "git -c remote.origin.push=refs/heads/main:refs/heads/main push -q origin",
};

// A repository with one commit, whose "origin" is a bare repository beside
// it reached by a file:// URL; a.txt and b.txt to compare, f to keep.
void set_up_repository(const std::filesystem::path& workspace) {
  const std::string ws = workspace.string();
  const std::string origin = (workspace.parent_path() / "origin.git").string();
  const std::string script = "cd '" + ws + "' && git init -q -b main . && " +
                             "git config user.email a@b && git config user.name a && " +
                             "git add -A && git commit -qm init && " + "git init -q --bare '" +
                             origin + "' && " + "git remote add origin 'file://" + origin +
                             "' && " + "git push -q origin main";
  ASSERT_EQ(std::system(script.c_str()), 0) << script;
}

class GitLines : public ToolMethods {};
class ZshGitLines : public ZshToolMethods {};

TEST_F(GitLines, WhatGitRunsOrLosesIsAskedAndTheEverydayLinesRun) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "a\n");
  vorandel_platform::testing::write_bytes(workspace_ / "b.txt", "b\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  set_up_repository(workspace_);
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshGitLines, WhatGitRunsOrLosesIsAskedAndTheEverydayLinesRun) {
  vorandel_platform::testing::write_bytes(workspace_ / "a.txt", "a\n");
  vorandel_platform::testing::write_bytes(workspace_ / "b.txt", "b\n");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  set_up_repository(workspace_);
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::git_lines
