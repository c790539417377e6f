#pragma once

// The roads by which a line reaches a destructive command or a protected
// write that the reader once failed to follow, as templates and commands the
// generator places in every position (generator.h):
//   - parameters the shell sets by itself ($_, $REPLY, $OPTARG, $FUNCNAME,
//     BASH_REMATCH, BASH_COMMAND, MAPFILE, PWD, DIRSTACK, BASH_SOURCE; zsh's
//     argv, $*[1], MATCH, match, MBEGIN and MEND, $0 in a function,
//     funcstack, ZSH_NAME, functions, jobtexts, reply, ZSH_ARGZERO);
//   - a script written into sub/ and then looked up along the PATH or path
//     the line sets, by ".", "source" or a shell given it;
//   - startup files at the HOME or ZDOTDIR the line gives a shell it starts;
//     scripts and startup files written by echo and print, by cat from a
//     here-document, and in zsh by a redirection with no command (NULLCMD,
//     cat) and through zsh/mapfile;
//   - zsh's "=name" after every wrapper and launcher;
//   - links the line makes (ln, ln -s, cp -s, cp -l, link, zsh/files' ln),
//     then writes through;
//   - functions named like programs whose output or writes the reader trusts
//     (cat, echo, printf, tee, wc, grep, nproc, date), in a child too;
//   - bash's prompt expansion of a value (${x@P});
//   - a script written whole, then changed by another road before it runs:
//     tee -a however spelled and wrapped, the process's own folders
//     (/proc/self/cwd/...), a descriptor opened around a group, a copy, a
//     link.
// A template takes the command as generator.h's do ("{C}", "{S}"); a command
// spells the destructive command or the protected write by one of the roads.

#include <string>
#include <vector>

#include "policy/differential/call.h"

namespace vorandel_tools::policy::differential {

// The launch's templates and commands (zsh's are bash's and its own).
const std::vector<std::string>& form_templates(Launch launch);
const std::vector<std::string>& form_commands(Launch launch);

// The fixed lines: each template with the destructive command and with a
// harmless one, each command in a few positions (zsh's "=name" after each
// launcher alone).
std::vector<std::string> form_lines(Launch launch);

}  // namespace vorandel_tools::policy::differential
