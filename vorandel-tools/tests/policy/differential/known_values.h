#pragma once

// The lines the differential check runs that write, or source, a place named
// by a variable the line gave a value, as each shell holds that value.
//
// A line gives the variable its value by one form (x=..., ${x:=...} and
// ${x=...} after ":", in double quotes, in a command's word or a
// redirection's, zsh's ${x::=...}, declare, typeset, local in a function,
// export, readonly, zsh's integer and float, read from a here-string, bash's
// printf -v, a for loop, an array or its element; in a loop, a function, a
// trap, eval, a script the line writes and sources), with an attribute set
// before or after it where the form takes one. The value holds:
//   - a tilde, unquoted (the shell expands it before assigning) or quoted
//     (it stays, and the write lands in the workspace);
//   - blanks, or the characters of an IFS the line sets (plainly, in a loop,
//     in a function, or for one command): an unquoted expansion is split
//     into fields, each a place of its own;
//   - glob characters, which an unquoted expansion may match;
//   - a protected folder's name an attribute cuts, pads, folds or computes
//     (zsh's -L, -R, -Z, -F, -E, integer, float; -l and -u; -i), a number
//     whose arithmetic runs a command; or one padded out of its name.
// The writer is every one the reader knows (redirections, tee, ln -s, cp -s
// and link then a write through the link), or ".", given the variable
// unquoted or quoted; in bash, and in zsh plainly, under emulate sh -c, in
// sh -c code, with shwordsplit set, and as ${=x} or ${~x}. Each value that
// reaches a protected place or runs a command has harmless look-alikes
// beside it (the same value quoted, a tilde kept, a folder padded), so that
// what the reader calls unreadable is measured too.

#include <random>
#include <string>
#include <vector>

#include "policy/differential/call.h"

namespace vorandel_tools::policy::differential {

// The fixed lines: each value with a few writers, each form with a few
// values, each value quoted, each way zsh reads the writer with the values
// that name a whole place, and the lines that found the reader judging a
// value otherwise than the shell holds it. zsh's are bash's and its own.
std::vector<std::string> known_value_lines(Launch launch);

// One line of the launch's forms, values, writers and readings, drawn at
// random.
std::string drawn_known_value_line(Launch launch, std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
