#pragma once

// How the permission rules read what a process call will run, before it runs.
//
// A shell line is split into its simple commands: at ";", "&&", "||", "|",
// "&", newlines and parentheses, never inside quotes, here-documents or
// comments; a case's patterns are no commands. The commands inside command
// substitutions ($(...), `...`, <(...)), inside the string of
// "sh|bash|zsh|dash|fish -c", of eval and of trap, and inside "find -exec"
// count too. Each command is given as the base name of its program followed
// by its arguments, quotes and escapes removed, past the reserved words,
// coproc and variable assignments before it and past the wrappers that only
// start another program (env, sudo, nice, timeout, xargs, ...: see
// find_wrapper_command in wrapper_commands.h); so "/bin/rm", "\rm", "'rm'" and
// "env X=1 rm" all read "rm".
//
// The files a line writes through output redirections (">", ">>", ">|",
// "<>", "&>", "2>", ...) and through tee are collected where they may land,
// each once: "~" is followed, and a relative place lands below every
// directory the line may be in by then (where it starts and every directory
// a "cd" before it leads to, whether that "cd" runs or not). "/dev/null"
// and the other stream devices write no file.
//
// Whatever cannot be known before the line runs is flagged instead of
// guessed: a program named by an expansion ($X, $(...), a glob), a shell
// fed its commands on standard input or from a pipe or expansion, "env -S",
// "sudo -e", an unclosed quote or substitution, a write to a place named by
// an expansion or below a directory that cannot be known, a line after a
// change to HOME or CDPATH that writes below "~" or follows a "cd" along a
// search, too many directories or places written to follow.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::shell_line {

// Where the reading starts.
struct Start {
  // The directory the line runs in, against which relative places land.
  std::filesystem::path directory;
  // What "~" stands for; none when it cannot be known.
  std::optional<std::filesystem::path> home;
  // Whether "cd" with a plain relative directory is searched for along a
  // CDPATH, so that where it leads cannot be known.
  bool cd_searches = false;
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
