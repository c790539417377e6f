#pragma once

// The lines the differential check runs that give sed scripts whose text
// commands (a, i, c) end where the seds end them, and random sed scripts.
//
// GNU sed and busybox's sed take the character after the backslash of
// "a\" as the text's first, a second backslash too, and end the text at a
// newline or at the end of a -e piece that an odd run of backslashes does
// not escape; a text that goes on takes the next line, or the next -e
// piece. The fixed lines place each form of a text command before a "w"
// of a protected file or an "e" that runs rm (and before harmless ones):
// any run of backslashes at a line's or a piece's end, the one-line form,
// blanks before the backslashes, escapes in the text, "}" or ";" after it,
// an address range, empty text, -s and -i; beside the everyday ones.
//
// A drawn line gives sed a random script: a random sequence of commands
// (text commands with random runs of backslashes and newlines, s with
// random delimiters and flags, y, labels and branches, blocks, comments,
// addresses) split at random into -e pieces or given whole, under -n, -s,
// -E, -z or -i, ending in "w FILE" (a protected file, or a harmless one) or
// "e CMD" (rm of the victim, or true).

#include <random>
#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines, the same for bash and zsh.
std::vector<std::string> sed_text_command_lines();

// A line drawn at random: sed given a random script.
std::string drawn_sed_script_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
