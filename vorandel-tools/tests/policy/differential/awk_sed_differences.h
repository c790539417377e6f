#pragma once

// The lines on which the awks and seds of implementations.h part ways, and
// the roads to them, found by trying each (the table of what each does is in
// awk_sed_differences.cpp):
//   - awk's option spellings each awk takes apart (an option the one true awk
//     ignores, so that the next word is its program: "-bv", "--source=x";
//     mawk's long options after "--lint"; gawk's empty "-e ''"; "-W" forms),
//     and gawk's options that write a file or take the program from one;
//   - words each awk lexes apart: a "/" after a bare "length" or "x++"
//     (mawk's regular expression), gawk's own words as names ("case",
//     "switch", "BEGINFILE", ...: in the other awks, under --traditional and
//     --posix, as a function's parameters), a "/" or an escaped "]" in a
//     regular expression's brackets, the string "\/";
//   - gawk's own roads: SYMTAB (the environment system() hands its command),
//     ENVIRON, indirect calls, a library written and then loaded (-i, -f,
//     @include, along AWKPATH), extensions that write or change folders;
//   - sed's option spellings GNU sed and busybox sed take apart, and
//     bracket expressions holding the delimiter: everyday ones, and
//     look-alikes that write where one of them reads a "w";
//   - each launcher before awk and sed (and before tee and ln, whose files
//     come from their words), start-stop-daemon's --exec, a program the
//     reader does not know (after its options, after "--", as an option's
//     value, in find's actions), and each name awk and sed go by.
// Each construct with the destructive command or the protected write, and
// with a harmless one (awk_sed_programs.h).

#include <random>
#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines, the same for bash and zsh.
std::vector<std::string> awk_sed_difference_lines();

// A line drawn at random: 0 to 2 launchers, a name of awk or sed, an
// option spelling, a program, harmful or harmless.
std::string drawn_awk_sed_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
