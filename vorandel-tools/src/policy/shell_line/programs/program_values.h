#pragma once

// What the tables of programs/ share in reading a program's values: the
// runs a value gives where its text is a command, or cannot be read, and
// the options a variable gives a program as if given first (LESS, MANOPT).

#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {

// A reader of values in a program's own syntax for its tables: a value
// known only when the line runs is read once for each text the line may
// give it, where a reader given it as it is would find it unreadable.
template <ValueReader reader>
std::vector<ValueRun> read_once_known(const Word& value) {
  if (!is_literal(value)) return {{Use::Text, value, reader}};
  return reader(value);
}

// A value whose text the reader does not follow.
std::vector<ValueRun> unreadable(const Word& value);

// The line a value gives from `from` on, as "sh -c" reads it.
ValueRun shell_line_from(const Word& value, std::size_t from);

// The commands a program's options run where a variable gives them as if
// they came first: `words` read by the program's grammar (found by
// `program`); where they do not all read, the value is unreadable.
std::vector<ValueRun> runs_of_options(std::string_view program, const Word& value,
                                      std::vector<std::string> words);

// A value split into words at blanks as a program that splits its own
// options does ("-i -R"), quotes keeping blanks; unreadable where a quote
// is left open.
std::vector<ValueRun> runs_of_option_words(std::string_view program, const Word& value);

// Whether text holds what a shell would run if it evaluated it: "`", "$(".
bool holds_substitution(std::string_view text);

}  // namespace vorandel_tools::policy::shell_line
