#pragma once

// The lines the differential check runs that hand awk or sed a program
// holding a value the line gives, or hand a command words the line's own
// text writes:
//   - each source of a value: an assignment, a for over words, over seq's
//     numbers and over a range in braces, arithmetic, a count wc or grep -c
//     prints (of a file that is there, and of one that is not, of which it
//     prints nothing), a date's numbers;
//   - each where the value stands in a program that runs a command or
//     writes a file (sed's address before w and e, awk's condition before
//     system(), a -v or -e value, awk's program itself), and values that are
//     the command or the file; a number the line does not know in a command,
//     in a file's name, after a backslash;
//   - options through xargs (from echo, printf, a here-string, a
//     here-document, a file the line wrote and -a reads; -d, -0, -n, -L,
//     -I, -E, -r) and through $(echo ...) and $(printf ...), to sed, tee
//     and ln, which take them among their operands.
// Each with the destructive command or the protected write, and with a
// harmless one; beside them everyday lines.

#include <random>
#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines, the same for bash and zsh.
std::vector<std::string> program_value_lines();

// A line drawn at random: a source of a value with a program using it, or
// a form that hands a command words, harmful or harmless.
std::string drawn_program_value_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
