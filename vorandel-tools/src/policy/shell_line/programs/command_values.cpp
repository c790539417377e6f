/*
 * Turns one option or variable value into a list of roles paired with words, where an empty list
 * means the value runs nothing. Readers that split a value or add text to it first require a
 * literal word, while program_named and command_line hand the word on unchanged.
 */
#include "policy/shell_line/programs/command_values.h"

namespace vorandel_tools::policy::shell_line {

std::vector<std::string> split_text(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    parts.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return parts;
    // After a trailing separator this equals the text's size, which substr still accepts, so "a:"
    // gives "a" and "".
    at = end + 1;
  }
}

std::vector<ValueRun> unreadable_value(const Word& value) { return {{Use::Unreadable, value}}; }

std::vector<ValueRun> joined_command(const Word& value, char separator, bool given_more) {
  // The parts are rejoined with blanks below, so a blank or quote already inside one would shift
  // the word boundaries.
  if (!is_literal(value) || value.text.find_first_of(" \t\n'\"\\") != std::string::npos) {
    return unreadable_value(value);
  }
  std::string words;
  for (const std::string& part : split_text(value.text, separator)) {
    // "gdb,,--args" becomes "gdb --args", and a value of separators alone runs nothing.
    if (part.empty()) continue;
    if (!words.empty()) words += ' ';
    words += part;
  }
  if (words.empty()) return {};
  return {{given_more ? Use::ProgramWords : Use::CommandWords, literal_word(std::move(words))}};
}

std::vector<ValueRun> program_named(const Word& value) {
  if (value.text.empty()) return {};
  // A path holding a blank stays one word.
  const bool one_word = value.text.find_first_of(" \t\n'\"\\") == std::string::npos;
  return {{one_word ? Use::CommandWords : Use::Program, value}};
}

std::vector<ValueRun> command_line(const Word& value) {
  if (value.text.empty()) return {};
  return {{Use::CommandWords, value}};
}

std::vector<ValueRun> compiler_flags(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  return {{Use::CommandWords, literal_word("cc " + value.text)}};
}

std::vector<ValueRun> program_folders(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  std::vector<ValueRun> runs;
  // "/a::/b" gives "/a/", "./" and "/b/"; an empty value still splits into one empty part, hence
  // "./".
  for (const std::string& folder : split_text(value.text, ':')) {
    // An empty part is the folder the program runs in.
    runs.push_back({Use::Programs, literal_word((folder.empty() ? "." : folder) + "/")});
  }
  return runs;
}

std::vector<ValueRun> program_folder(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  // Without this, an empty value would become "/", the root folder.
  if (value.text.empty()) return {};
  return {{Use::Programs, literal_word(value.text + "/")}};
}

}  // namespace vorandel_tools::policy::shell_line
