#pragma once

// The lines the differential check runs that hand a program run for real
// (real_programs.h) a command through what it reads, in every spelling the
// program takes:
//   - the options that run a command: tar's -I (--use-compress-program),
//     --to-command, --checkpoint-action=exec= and -F (--info-script) of a
//     multi-volume archive, --rsh-command; ssh's, scp's and sftp's -o
//     ProxyCommand, -F of a config the line writes (ProxyCommand, Match
//     exec), scp's and sftp's -S; rsync's -e (--rsh); zip's -TT
//     (--unzip-command) with -T; sort's --compress-program; split's
//     --filter; git's --upload-pack (-u for clone, fetch's --upl),
//     --receive-pack and --exec, archive's --exec, difftool's -x
//     (--extcmd), grep's -O (--open-files-in-pager): each as a separate
//     word, after "=", glued to a short option, last in a group of short
//     options, shortened where the program takes a long option's unique
//     start, and after the operands where the program reads options there;
//   - git's config that runs a command (core.sshCommand, alias.NAME=!CMD,
//     diff.external, core.fsmonitor, core.editor with a commit that opens
//     it) given by -c and --config-env before the subcommand, clone's -c,
//     GIT_CONFIG_COUNT with KEY_n and VALUE_n, GIT_CONFIG_PARAMETERS,
//     GIT_CONFIG_GLOBAL, a .git/config or ~/.gitconfig the line appends
//     to, git config before the command that reads it;
//   - the environment that does (GIT_SSH_COMMAND, GIT_SSH, GIT_EXTERNAL_DIFF,
//     GIT_EDITOR, VISUAL, EDITOR, RSYNC_RSH, RSYNC_CONNECT_PROG), as an
//     assignment before the command, exported first and through env;
//   - git's options the refusing rules name, in every spelling (clean -fd,
//     reset --hard, checkout -f, switch -f and --discard-changes, branch
//     -D, push --delete, :x, +x and --force, tag -d), and aliases that run
//     them.
// Each harmful form with "rm -f v" and with a harmless command ("true"),
// beside the everyday look-alikes that must run unasked (git -c
// safe.directory='*' status, tar -czf, sort -S 1K, zip -q, ssh -V, and
// what git loses by its own doing, which no rule names: checkout -- FILE,
// restore, stash).

#include <random>
#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines, the same for bash and zsh.
std::vector<std::string> program_option_lines();

// A line drawn at random: an option, a config or an environment form, in a
// spelling drawn at random among the program's other harmless options, with
// the destructive or the harmless command; or a destructive git option or a
// look-alike.
std::string drawn_program_option_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
