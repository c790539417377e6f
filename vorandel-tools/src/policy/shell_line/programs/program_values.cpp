/*
 * Turns a value into the runs its text gives. An option string is split into words, put behind the
 * program's name and read by that program's own grammar, and the runs found there are handed back.
 * A failure at any of these steps gives a single unreadable run that holds the whole value.
 */
#include "policy/shell_line/programs/program_values.h"

namespace vorandel_tools::policy::shell_line {

std::vector<ValueRun> unreadable(const Word& value) { return {{Use::Unreadable, value}}; }

ValueRun shell_line_from(const Word& value, std::size_t from) {
  return {Use::ShellLine, part_of(value, from)};
}

std::vector<ValueRun> runs_of_options(std::string_view program, const Word& value,
                                      std::vector<std::string> words) {
  const ProgramGrammar* grammar = find_program_grammar(program);
  if (grammar == nullptr) return unreadable(value);
  // The name goes first, so that the words are laid out as on a command line.
  std::vector<Word> read = {literal_word(std::string(program))};
  for (std::string& word : words) read.push_back(literal_word(std::move(word)));
  ProgramReading reading = read_program_words(*grammar, program, read, 0);
  // Given as options alone: an operand among them is read as a file, which
  // some programs take it for, or is not followed.
  if (reading.unknown || !reading.operands.empty()) return unreadable(value);
  return std::move(reading.runs);
}

std::vector<ValueRun> runs_of_option_words(std::string_view program, const Word& value) {
  auto words = split_command_words(value.text);
  if (!words) return unreadable(value);
  return runs_of_options(program, value, std::move(*words));
}

bool holds_substitution(std::string_view text) {
  // Only the opening marks are sought, so an unclosed "$(" counts, and so does the arithmetic
  // "$((1+2))".
  return text.find('`') != std::string_view::npos || text.find("$(") != std::string_view::npos;
}

}  // namespace vorandel_tools::policy::shell_line
