#pragma once

// awk and sed, whose programs are read in their own languages rather than as
// shell lines: a program that only reads its input and prints runs nothing
// and writes nothing, however much it looks like shell text ("$3 == \"x\"").
//
// awk runs a command only through system(), "cmd | getline" and print or
// printf into "| cmd" (gawk's "|&" too), and writes a file only through print
// or printf into "> file" or ">> file"; sed runs a command only through its
// "e" command and the "e" flag of "s", and writes a file only through "w",
// "W" and the "w" flag of "s". A command or a file given as one literal
// string is known; one known only when the program runs (a variable, a
// concatenation, a field, the pattern space), and text the reading does not
// understand, is not.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/reading.h"

namespace vorandel_tools::policy::shell_line {

// What a program does beyond reading its input and printing.
struct ProgramActions {
  // The command lines it hands /bin/sh ("sh -c LINE"), as sh gets them.
  std::vector<std::string> commands;
  // The files it writes, as it names them.
  std::vector<std::string> files;
  // It runs or writes what cannot be known before it runs, or its text
  // does not read as its language.
  bool unknown = false;

  void add(const ProgramActions& more) {
    commands.insert(commands.end(), more.commands.begin(), more.commands.end());
    files.insert(files.end(), more.files.begin(), more.files.end());
    unknown = unknown || more.unknown;
  }
};

// An option as getopt knows it: a letter (none for a long option alone), a
// long name (none for a letter alone), and whether it takes a value.
enum class Arity { None, Required, Optional };
struct ProgramOption {
  char letter;
  std::string_view name;
  Arity arity = Arity::None;
};

// An option given, and its value.
struct GivenOption {
  const ProgramOption* spec;
  std::optional<Word> value;
};

// The options the word at `at` gives, as getopt takes them from `table`:
// letters grouped, a value the rest of the word or, where one is needed, the
// next word; where `long_names`, "--name" by its name or a prefix of one
// name only, a value after "=" or, where one is needed, the next word. `at`
// moves to the last word taken. None where the program refuses them.
std::optional<std::vector<GivenOption>> read_options(std::span<const ProgramOption> table,
                                                     std::span<const Word> words, std::size_t& at,
                                                     bool long_names);

// Where a bracket expression of a regular expression ends, its "[" at
// `at`: past its "]", taken at its widest (a "]" first, after "^", stands for
// itself, a backslash escapes what follows, and "[:", "[." and "[=" open a
// class up to its own closing). None where a newline or the expression's
// `delimiter` comes first, or, with `escaped_delimiter_ends`, a backslash
// before one (awk's "/" there ends the expression for some awks).
std::optional<std::size_t> bracket_expression_end(std::string_view text, std::size_t at,
                                                  char delimiter, bool escaped_delimiter_ends);

// Whether a program (a normalised name) is an awk: awk, gawk, mawk, nawk.
bool is_awk(std::string_view program);

// awk's and sed's words after their names, read where the command stands:
// each program they are given, read in its language; its commands read as
// the shell lines /bin/sh runs, its files written. `more` when xargs gives
// the command more words, which the program may be among.
void read_awk_arguments(LineState& state, std::span<const Word> arguments, bool more,
                        const CommandPlace& place, const Directories& run_in);
void read_sed_arguments(LineState& state, std::span<const Word> arguments, bool more,
                        const CommandPlace& place, const Directories& run_in);

// What a program does, taken into the reading as the command at `place`
// does it: each command as "/bin/sh -c LINE" run where the command runs,
// each file as a place written there.
void take_program_actions(LineState& state, const ProgramActions& actions,
                          const CommandPlace& place, const Directories& run_in);

}  // namespace vorandel_tools::policy::shell_line
