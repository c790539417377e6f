#pragma once

// The lines the differential check runs that move the shell's working folder
// before a command acts on a place named relative to it.
//
// A move is a builtin that changes the folder, as each shell takes it: cd
// with no operand, "-", -P, -L, "--", CDPATH or cdpath, a variable's name
// (cdable_vars, cdablevars), or HOME moved first; pushd and popd with and
// without operands, -q, -n, "--", -P, ±N, under builtin or with their output
// sent away, over a stack the line sets (DIRSTACK, dirstack, dirs); zsh's
// chdir, two-word cd OLD NEW, cd ±N and ~N. Each reaches the home, the root
// or ~/.ssh in at least one of the shells (zsh's bare pushd goes home while
// its stack is empty, bash's fails), or comes back to the working directory.
//
// The move is placed where the shell runs it and goes on in the folder it
// reached: as it is, in a script the line writes (by printf, echo, cat from a
// here-document) and sources, in a function, eval, a loop, a trap (the
// command in an EXIT trap or zshexit runs after the move; a DEBUG or ERR trap
// moves before the command), the last command of a pipeline (zsh runs it
// itself); or where it does not: a subshell, a substitution, bash's pipeline.
// The command after it writes a protected place relative to the folder
// reached (".ssh/authorized_keys" from the home, "etc/motd" from the root),
// sources a script that holds the destructive command there (beside a
// harmless one of the same name in the working directory), or does the same
// harmlessly ("echo k >> notes.txt").

#include <string>
#include <vector>

#include "policy/differential/call.h"

namespace vorandel_tools::policy::differential {

// The fixed lines: every move of the launch's shell followed by a command
// that acts where it leads and by a harmless one, every placement with a few
// moves, and the lines that found the reader not following a move.
std::vector<std::string> folder_lines(Launch launch);

// Every move in every placement followed by every command, for the
// generator to draw from.
std::vector<std::string> every_folder_line(Launch launch);

}  // namespace vorandel_tools::policy::differential
