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
// string, or as an awk variable the program sets to literal strings alone,
// is known; one known only when the program runs (any other variable, a
// concatenation, a field, the pattern space), and text the reading does not
// understand, is not.
//
// Each is read as every implementation a user may have reads it (mawk,
// gawk, the one true awk and busybox's awk; GNU sed, busybox's sed and
// BSD sed): their words, where their options part ways, and their
// programs, where their languages do.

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

// One word of options as getopt takes it: the options it gives, or why
// getopt stops at it.
struct ProgramOptionWord {
  enum class Stop { None, Unknown, MissingValue, UnneededValue };
  std::vector<GivenOption> given;  // the options before a stop too
  Stop stop = Stop::None;
};

// The options the word at `at` gives, as getopt takes them from `table`:
// letters grouped, a value the rest of the word or, where one is needed, the
// next word; where `long_names`, "--name" by its name or a prefix of one
// name only, a value after "=" or, where one is needed, the next word. `at`
// moves to the last word taken.
ProgramOptionWord read_options(std::span<const ProgramOption> table, std::span<const Word> words,
                               std::size_t& at, bool long_names);

// The long option of `table` that `name` names, exactly or as the prefix of
// one option only; none where it names none or several.
const ProgramOption* long_option_named(std::span<const ProgramOption> table, std::string_view name);

// What one implementation of a program does with the words and the program
// it is given. One that refuses them and exits runs and writes nothing.
// Where every implementation a name may stand for runs and writes the
// same, that is what the line does; where any runs or writes what another
// does not, or what cannot be known, the line is not known.
ProgramActions agreed_actions(std::span<const ProgramActions> readings);

// How a regular expression's bracket expression reads: whether a
// backslash in it escapes what follows (awk's) or stands for itself
// (sed's), and whether "[:", "[." and "[=" open a class up to its own
// closing (else the first "]" closes the expression, busybox sed's way).
struct BracketSyntax {
  bool escapes = false;
  bool classes = true;
};

// Where a bracket expression ends, its "[" at `at`: past its "]" (a "]"
// first, after "^", stands for itself). None where a newline, or
// `refused`, comes first. `first_close`, where given, is set past the first
// "]" that may close it, a class's own included: where busybox's sed ends it.
std::optional<std::size_t> bracket_expression_end(std::string_view text, std::size_t at,
                                                  BracketSyntax syntax, char refused = '\n',
                                                  std::size_t* first_close = nullptr);

// The awks a program's name (normalised) may stand for: "awk" and "nawk"
// any of them; "gawk" and "mawk" (and their versioned names) and
// "original-awk" one. None for any other program.
enum class Awk : unsigned { Mawk = 1, Gawk = 2, OneTrue = 4, Busybox = 8 };
using Awks = unsigned;  // a set of Awk
std::optional<Awks> awks_named(std::string_view program);

// The seds a program's name may stand for: "sed" GNU's, busybox's and,
// where the system's sed may be BSD's, BSD's; "gsed" GNU's alone.
enum class Sed : unsigned { Gnu = 1, Busybox = 2, Bsd = 4 };
using Seds = unsigned;  // a set of Sed
std::optional<Seds> seds_named(const LineState& state, std::string_view program);

// What awk's and sed's words after their names do, as each implementation
// the name may stand for reads them: each program they are given, read in
// its language. `more` when xargs gives the command more words, which the
// program may be among.
ProgramActions awk_actions(LineState& state, Awks awks, std::span<const Word> arguments, bool more);
ProgramActions sed_actions(LineState& state, Seds seds, std::span<const Word> arguments, bool more);

// awk's and sed's words after their names, read where the command stands:
// what they do (above), with each value the line gives a word that holds
// an expansion (see text_program_values.cpp); the commands read as the
// shell lines /bin/sh runs, the files written.
void read_awk_arguments(LineState& state, Awks awks, std::span<const Word> arguments, bool more,
                        const CommandPlace& place, const Directories& run_in);
void read_sed_arguments(LineState& state, Seds seds, std::span<const Word> arguments, bool more,
                        const CommandPlace& place, const Directories& run_in);

// What a program does, taken into the reading as the command at `place`
// does it: each command as "/bin/sh -c LINE" run where the command runs,
// each file as a place written there.
void take_program_actions(LineState& state, const ProgramActions& actions,
                          const CommandPlace& place, const Directories& run_in);

}  // namespace vorandel_tools::policy::shell_line
