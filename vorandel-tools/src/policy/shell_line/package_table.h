#pragma once

// The package managers an agent installs with (brew, apt-get, dnf, npm,
// pip, cargo, ...), with the subcommands whose operands are package names
// and the options each takes that start nothing of the caller's choosing.
// "brew install git" hands git to brew as a name to look up, never as a
// program to run, so such a name is not judged as a program a word may run
// (see program_table.h). An option the table does not list (apt's "-o
// DPkg::Pre-Invoke::=...", npm's "--script-shell=..."), or a word known only
// when the line runs, leaves the words judged as any unknown program's.

#include <span>
#include <string_view>

#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {

// Whether a package manager's words (after its normalised name) are only
// options the table lists, a subcommand that takes package names, and
// literal names.
bool names_only_packages(std::string_view program, std::span<const Word> arguments);

}  // namespace vorandel_tools::policy::shell_line
