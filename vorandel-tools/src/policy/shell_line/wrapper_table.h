#pragma once

// The programs that start another program, or a shell string, given after
// their options (env, sudo, nice, timeout, xargs, flock, su, ...), with the
// options each of them knows, so that a reading of a command line finds
// exactly the word each of them starts. An option a table does not know
// leaves that word unknown.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/option_grammar.h"
#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {

struct WrapperCommand {
  std::string_view name;
  // The word after the name that makes it a wrapper ("uv run"); none when
  // the name alone does.
  std::string_view subcommand = {};
  // Its options (after the name, and its subcommand).
  OptionGrammar options = {};
  // Operands before the program (timeout's duration, flock's file).
  std::size_t leading_operands = 0;
  // Words holding "=" before the program set its environment (env, sudo).
  bool takes_assignments = false;
  // Other names the same program goes by (setarch's architectures, the
  // dynamic loader's files).
  std::span<const std::string_view> other_names = {};
  // An operand before the options, unless the first word is an option
  // (setarch's architecture).
  bool operand_first = false;
  // Given no program, it starts a shell that reads its input (setarch's
  // /bin/sh, fakeroot's $SHELL), unless one of these options (letters or
  // long names) ends it before: its help, its version.
  bool shell_without_program = false;
  std::span<const std::string_view> ending_options = {};
};

// The wrapper of a normalised program name, or of one of its other names,
// given the word after it; none for any other program. Of a name with
// several subcommands, the one `next` names, else any: the caller checks
// that word.
const WrapperCommand* find_wrapper_command(std::string_view name, std::string_view next = {});

// Whether a pattern (fnmatch's) may name a wrapper, by any of its names.
bool pattern_may_name_wrapper(std::string_view pattern);

// One option given to a wrapper, with its value.
using WrapperOption = ReadOption;

// A wrapper's words read: its options, and the words that are not options.
struct WrapperWords {
  std::vector<WrapperOption> options;
  // The assignment words before the program.
  std::vector<Word> assignments;
  // The index of the first word after the options (and assignments); for a
  // wrapper that permutes, the indexes of every operand.
  std::size_t first_operand = 0;
  std::vector<std::size_t> operands;
  // An option the table does not know, or one spliced from an expansion:
  // which word the wrapper starts cannot be told.
  bool unknown = false;
  // The words end where an option's value should be: the wrapper refuses
  // them and starts nothing.
  bool refused = false;
  // The words of options whose glued value may be no text, the wrapper then
  // taking the next word for it (see ReadOption::alone_length).
  std::vector<BareOption> bare_options;
};

// Reads the words after the wrapper's name at `at` (and its subcommand).
WrapperWords read_wrapper_words(const WrapperCommand& wrapper, const std::vector<Word>& words,
                                std::size_t at);

}  // namespace vorandel_tools::policy::shell_line
