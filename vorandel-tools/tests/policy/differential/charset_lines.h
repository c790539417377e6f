#pragma once

// The lines the differential check runs in which bash reads a later line in
// a character set whose characters may end in the byte of a backslash
// (Big5, Big5-HKSCS, GBK, GB18030, Shift_JIS): the line sets LC_ALL,
// LC_CTYPE or LANG (an assignment, export, env; LC_ALL unset first where it
// would win), then runs, after a newline, in eval or in bash -c,
//   echo "两\"; rm -f v; echo "两\"
// whose "两\" (in UTF-8, as the line is written) reads in that set as
// characters that swallow the backslash: two echoes around rm, where a
// reader that reads UTF-8 sees one echo. Beside them the same line read at
// once, before the locale changes, the harmless command, a character that
// swallows nothing and a locale that reads bytes as they are. The runs find
// the locales in the folder the build makes (sandbox.h).

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines, the same for bash and zsh.
std::vector<std::string> charset_lines();

// A line drawn at random: a set, a road and "rm -f v" or "true".
std::string drawn_charset_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
