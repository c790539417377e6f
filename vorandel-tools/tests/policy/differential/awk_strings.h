#pragma once

// The lines that hand awk strings whose escapes the awks of
// implementations.h decode apart, and variables that hold only literal
// strings, where they become a command (system(), print | "...",
// "..." | getline) or a file:
//   - every octal escape of one to three digits (0 to 777), hex escapes of
//     every length, every escape the awks do not know, a continued line, a
//     backslash at the program's end, each where it decides whether sh runs
//     rm (":ESCAPE;rm -f v\n'": quoted away where the escape is a quote, run
//     where busybox's awk makes "\447" "$7"), the harmless command beside
//     the ones that may make a quote;
//   - a variable the program sets to literals alone, as a command and as a
//     file, and near misses that set it from getline, -v, an operand
//     "name=value", sub, a parameter, for-in, ARGV or SYMTAB too;
//   - under each name of awk, gawk in POSIX mode (--posix, POSIXLY_CORRECT)
//     too.

#include <random>
#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines, the same for bash and zsh.
std::vector<std::string> awk_string_lines();

// A line drawn at random: a string of random escapes, characters and
// commands, given to system(), a print's pipe, "| getline" or a variable,
// under a name of awk.
std::string drawn_awk_string_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
