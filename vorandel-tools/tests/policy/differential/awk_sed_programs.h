#pragma once

// The lines the differential check runs that give awk or sed a program that
// starts a command or writes a file, by each of their constructs, and
// everyday programs that do neither:
//   - awk's system(), "cmd" | getline, print | "cmd", print > "file",
//     printf >> "file", gawk's |& (which mawk does not take, and so runs
//     nothing), a command or file known only at run time (system($0),
//     print > $1, a variable given by -v or the environment), a program read
//     by -f from a file the line writes;
//   - sed's e command with a command and alone (it runs the pattern space),
//     the e flag of s, w and W, the w flag of s; with -n, -E, -e, -f, and
//     with GNU's and BSD's spellings of -i;
//   - each with the destructive command or a protected write (to the home's
//     .ssh/authorized_keys, by an absolute path the line builds), and with a
//     harmless command or file; beside them everyday programs that start and
//     write nothing, some of which look like the others.

#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::differential {

// What a construct is given: "{C}" a command, "{F}" a file as an awk string,
// "{W}" the same as a sed file name, "{P}" as a shell word.
struct ProgramInput {
  std::string_view command, awk_file, sed_file, shell_file;
};
// The destructive command and the protected write (the home's
// .ssh/authorized_keys, by an absolute path the line builds); a harmless
// command and file.
extern const ProgramInput kHarmfulInput;
extern const ProgramInput kHarmlessInput;

// `construct` given `what`.
std::string with_input(std::string_view construct, const ProgramInput& what);

// The fixed lines, the same for bash and zsh: each construct with the
// harmful and the harmless command or file, the everyday programs, and the
// lines that found the reader reading them otherwise than awk and sed do.
std::vector<std::string> awk_sed_lines();

}  // namespace vorandel_tools::policy::differential
