#pragma once

// How the permission rules read what a process call will run, before it runs.
//
// A shell line is read as bash reads it: split into its simple commands at
// ";", "&&", "||", "|", "&" and newlines, through subshells, groups, if,
// while, until, for, select, case, functions, [[ ]] and (( )), never inside
// quotes, here-documents, comments or arithmetic. The commands inside
// command substitutions ($(...), `...`, <(...)), inside the strings of
// "sh -c" and its kin, eval, trap, flock -c, su -c and parallel, and inside
// "find -exec" count too. Each command is given as the base name of its
// program followed by its arguments, quotes and escapes removed, past the
// assignments before it and past the wrappers that only start another
// program (env, sudo, nice, timeout, xargs, stdbuf, setsid, ...: see
// wrapper_table.h); so "/bin/rm", "\rm", "'rm'" and "env X=1 rm" all read
// "rm".
//
// The files a line writes through output redirections (">", ">>", ">|",
// "<>", "&>", "2>", ...) and through tee are collected where they may land,
// each once: "~" is followed, and a relative place lands below every
// directory any "cd" or "pushd" of the line may lead to, wherever it stands
// (loops and traps run out of text order). "/dev/null" and the other stream
// devices write no file.
//
// Whatever the reader cannot read to its end with certainty is flagged
// instead of guessed (the line is opaque): a construct left open or closed
// where none is open, a here-document whose end never comes or whose
// delimiter is not literal, a program named by an expansion ($X, $(...), a
// glob, "{a,b}", "{a..b}", xargs' or find's "{}"), a shell fed its commands
// on its input however spelled ("/dev//stdin", "/proc/self/fd/0"), xargs
// with nothing to start but what its input names, an option of a wrapper
// that the reader does not know, a write to a place named by an expansion or
// below a directory that cannot be known, a write below "~" where HOME may
// change (also through a name spliced when the line runs), a "cd" along a
// CDPATH or one that repeats, a script the line both writes and runs, an
// alias defined where aliases expand, too many directories or places
// written to follow.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorandel_tools::policy::shell_line {

// Which shell reads a line.
enum class Dialect {
  // bash, not in POSIX mode.
  Bash,
  // A POSIX shell such as dash: bash's own constructs ($'...', [[ ]], (( )),
  // arrays, <(...), "&>", ...) read otherwise there, and are not read.
  Posix,
};

// Where the reading starts.
struct Start {
  // The directory the line runs in, against which relative places land.
  std::filesystem::path directory;
  // What "~" stands for; none when it cannot be known.
  std::optional<std::filesystem::path> home;
  // Whether "cd" with a plain relative directory is searched for along a
  // CDPATH, so that where it leads cannot be known.
  bool cd_searches = false;
  // The variables the call sets for the line, by name (a shell imports
  // functions from some, runs the scripts or prompts others name).
  std::vector<std::pair<std::string, std::string>> environment = {};
  // How the shell that runs the line reads it; none for a shell whose
  // syntax the reader does not read (fish, nu, PowerShell, ...).
  std::optional<Dialect> dialect = Dialect::Bash;
  // How "sh" reads a line on this system: dash on Debian, bash on macOS.
  Dialect sh_dialect = Dialect::Posix;
};

// One simple command the line runs.
struct Command {
  // "name arg ...": the program's base name and the arguments joined with
  // single spaces, then each output redirection as " {operator} {target}".
  std::string text;
  // Read from a shell line (else from a program's own argument list).
  bool in_shell_line = false;

  friend bool operator==(const Command&, const Command&) = default;
};

struct Reading {
  std::vector<Command> commands;
  // The files the line writes, joined with the directory they are written
  // from (not normalised).
  std::vector<std::filesystem::path> written;
  // Some command, or some place written, cannot be known before the line runs.
  bool opaque = false;
};

// A command line as a POSIX shell reads it.
Reading read_shell_line(std::string_view line, const Start& start);

// A program and its arguments as they are handed to it, without a shell
// (the first word is the program).
Reading read_argument_list(const std::vector<std::string>& words, const Start& start);

}  // namespace vorandel_tools::policy::shell_line
