#pragma once

// The commands editors take in their own languages, read for what they
// run: vim's Ex command lines (from -c, "+", --cmd, VIMINIT, and in Ex mode
// its input), the keys vim reads from its input otherwise, ed's commands.

#include <vector>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {

// One Ex command line, "|" and newlines between its commands: "!CMD",
// ":r !CMD", ":w !CMD", a range's filter, ":make", ":grep" and ":terminal"
// run shell lines; ":source FILE" reads a file of commands; the plain
// commands that write, quit, substitute, delete, move and set harmless
// options run nothing. Every other command is unreadable (":call",
// ":execute", ":let", ":py", ":lua", a substitution's "\=" expression,
// ":normal" keys that may start a command, an option that names a program
// or an expression).
std::vector<ValueRun> vim_command_line(const Word& value);

// Ex mode's input: a command line a line, the text ":append", ":insert"
// and ":change" take running up to a line of ".".
std::vector<ValueRun> vim_ex_input(const Word& value);

// The keys vim reads from its input in Normal mode: keys that cannot start
// a command line, a filter, a macro or another program run nothing; any
// other are unreadable.
std::vector<ValueRun> vim_keys(const Word& value);

// Whether an Ex command line surely quits vim (":qa!", ":cq"), so that it
// reads nothing after it.
bool vim_surely_quits(std::string_view line);

// ed's commands, a line each: "!CMD", and "e", "E", "r", "w" and "W" of
// "!CMD", run a shell line; the text "a", "i" and "c" take runs up to a
// line of "."; a global command's commands are read as commands.
std::vector<ValueRun> ed_commands(const Word& value);

}  // namespace vorandel_tools::policy::shell_line
