#pragma once

// How the permission rules read what a process call will run, before it runs.
//
// A shell line is parsed by the grammar of the shell that runs it
// (shell_line/parser.h) into a syntax tree that holds only the constructs
// whose reading is written down; anything else stops the parse, and the line
// is opaque. The tree is then read as the shell would run it: every simple
// command it may run, inside substitutions, functions and loops too, and the
// strings it runs in turn ("sh -c", eval, trap, find -exec, xargs, ...); a
// builtin's words are read as the table of its shell's builtins says
// (shell_line/builtin_table.h). Each command is given as the base name of its
// program followed by its arguments, quotes and escapes removed, past the
// assignments before it and past the wrappers that only start another program
// (env, sudo, nice, timeout, ...: see shell_line/wrapper_table.h); so
// "/bin/rm", "\rm", "'rm'" and "env X=1 rm" all read "rm".
//
// The files a line writes through output redirections and tee, and the
// places its links are made under, are collected where they may land, each
// once: "~" is followed, a relative place lands below every directory any
// "cd" of the line may lead to, and a place below a link the line makes also
// at the link's target, wherever they stand (loops and traps run out of text
// order). Stream devices write no file. Names a disk that folds them joins
// ("S.SH", "s.sh") are taken as one wherever the line writes what it then
// runs, or writes through a link.
//
// Whatever the reader cannot read to its end with certainty makes the line
// opaque instead of being guessed: a construct the parser does not read, a
// program named by an expansion or a glob, a shell fed its commands on its
// input, a value bash evaluates that may be any text, a variable the shell
// reads as code set to one the reader cannot know, a script the line both
// writes and runs without giving its text, a word that may name a
// destructive program given to a program the reader does not know (see
// shell_line/program_table.h), ... The reader still reads on after that, so
// that a destructive command it can see is named.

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
  // zsh 5.9 with its own default options, as "zsh -c" runs a line (not
  // interactive, not emulating sh).
  Zsh,
  // bash in POSIX mode, as bash runs when started as sh (macOS's /bin/sh):
  // it reads as POSIX sh where the two differ, and still reads bash's own
  // constructs. A line is read both as Posix and as Bash, and each reading
  // counts.
  BashPosix,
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
  // The server's own environment, which the shell starts in with the call's
  // variables set on top. Its locale and message catalogs decide how bash
  // reads the line's text (see shell_line/locale.cpp): of it only the
  // variables locale_variable_names() names matter.
  std::vector<std::pair<std::string, std::string>> server_environment = {};
  // How the shell that runs the line reads it; none for a shell whose
  // syntax the reader does not read (fish, nu, PowerShell, ...).
  std::optional<Dialect> dialect = Dialect::Bash;
  // How "sh" reads a line on this system: dash on Debian, bash in POSIX
  // mode on macOS (see dialect_of_system_sh).
  Dialect sh_dialect = Dialect::Posix;
  // The system's sed may be BSD's (macOS's), which takes its words and
  // labels otherwise than GNU's ("sed -i 's/a/b/' f" takes the script for
  // -i's suffix and "f" for the script): each reading counts. Else sed is
  // GNU's, as on Linux.
  bool bsd_sed = true;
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

// A place the line makes a link at (ln, cp -s or -l, link): written there,
// though a link already standing there is replaced, not written through.
struct LinkPlace {
  // Joined with the directory it is made from (not normalised).
  std::filesystem::path place;
  // Made in the folder the link's name may be, by "ln -n", which makes it
  // there only where that folder is one of its own: a link standing at the
  // folder is replaced instead.
  bool folder_not_followed = false;
};

struct Reading {
  std::vector<Command> commands;
  // The files the line writes, joined with the directory they are written
  // from (not normalised).
  std::vector<std::filesystem::path> written;
  std::vector<LinkPlace> link_places;
  // Some command, or some place written, cannot be known before the line runs.
  bool opaque = false;
  // Places at or below which the line writes files it does not name (those
  // find finds and hands a writer): each is written, and so may be any file
  // below it.
  std::vector<std::filesystem::path> written_below;
};

// A command line as a POSIX shell reads it.
Reading read_shell_line(std::string_view line, const Start& start);

// A program and its arguments as they are handed to it, without a shell
// (the first word is the program).
Reading read_argument_list(const std::vector<std::string>& words, const Start& start);

// The variables of the environment that decide how bash reads a line's
// text: its locale, where it finds locales, its message catalogs.
std::vector<std::string_view> locale_variable_names();

// How the shell named `name` (without its folder) reads a line: bash as
// bash; zsh as zsh; "sh" as `sh_dialect`; dash and its kin as POSIX sh; none
// for every other shell (the ksh family, fish, ...), whose expansions and
// arithmetic differ from these in ways the reader does not follow.
std::optional<Dialect> dialect_of_shell(std::string_view name, Dialect sh_dialect);

// How "sh" reads a line where /bin/sh runs the program whose file is named
// `program`: bash, which runs as sh in POSIX mode (macOS), as BashPosix;
// dash (Debian) and any other as POSIX sh.
Dialect dialect_of_system_sh(std::string_view program);

}  // namespace vorandel_tools::policy::shell_line
