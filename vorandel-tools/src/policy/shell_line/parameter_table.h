#pragma once

// The parameters each shell the reader reads sets by itself (bash 5.2, in
// POSIX mode too, dash 0.5.12 as POSIX sh, zsh 5.9 with the modules the
// reader follows): its special parameters and every variable its manual
// says it sets or uses, with what each holds before the line sets it. A
// variable the line reads is looked up here before anything else, so that
// one the shell fills (zsh's argv, a match's MATCH, "$_") is never read as
// unset.
//
// tests/policy/parameter_table_test.cpp holds the table to the shells and
// their manuals: every name a shell lists in a clean environment (at its
// start, interactive, and in a function after a match, read, mapfile,
// getopts, select and coproc) and every name its manual lists is here, with
// the shell's own integer and array attributes.

#include <cstdint>
#include <span>
#include <string_view>

#include "policy/shell_line.h"

namespace vorandel_tools::policy::shell_line {

// What a parameter holds before the line sets it.
enum class Held : std::uint8_t {
  // The positional parameters ("$@", "$*", zsh's argv): none until "set", a
  // function's caller or a shell's arguments give some.
  Positional,
  // Another parameter, under another name (`text` names it); setting either
  // sets both: bash's BASH_ARGV0 is "$0", zsh's path is PATH.
  Alias,
  // `text`, whatever the environment holds: a number ("0" stands for any
  // number, "-1" for a negative one), the shell's name, version or flags.
  Fixed,
  // What the environment holds, else `text` (the shell's default; empty
  // where it sets none).
  Inherited,
  // One of the directories the line may be in, or the one the environment
  // gives (PWD, OLDPWD, the directory stack).
  Directory,
  // Text the line cannot know: the last argument ("$_"), the text of the
  // line or of a command, the names of functions and scripts, the tables of
  // the shell's state.
  Any,
};

struct ShellParameter {
  std::string_view name;
  Held held;
  std::string_view text = {};
  // A value assigned to it is evaluated as arithmetic (bash's RANDOM, zsh's
  // HISTSIZE), subscripts and all: an integer the line may assign to (a
  // read-only one refuses the value first).
  bool integer = false;
  // An array, or an associative one.
  bool array = false;
};

// Every parameter a dialect's shell sets by itself, in the order of the table.
std::span<const ShellParameter> parameters_of(Dialect dialect);

// The shell's own parameter of that name; none for every other name.
const ShellParameter* find_parameter(Dialect dialect, std::string_view name);

// The name a variable's values are kept under: "@" for the positional
// parameters, whatever a dialect calls them ("1", "*", zsh's argv); the
// parameter an alias stands for; else the name itself.
std::string_view value_name(Dialect dialect, std::string_view name);

}  // namespace vorandel_tools::policy::shell_line
