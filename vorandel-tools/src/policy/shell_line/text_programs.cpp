// What awk's and sed's programs do, taken into the reading of the line that
// runs them.

#include "policy/shell_line/text_programs.h"

#include <algorithm>
#include <set>

namespace vorandel_tools::policy::shell_line {
namespace {

// A long option by its name or, as getopt_long takes it, a prefix of one
// name alone.
const ProgramOption* long_option_named(std::span<const ProgramOption> table,
                                       std::string_view name) {
  const ProgramOption* found = nullptr;
  for (const ProgramOption& option : table) {
    if (option.name.empty() || !option.name.starts_with(name)) continue;
    if (option.name == name) return &option;
    if (found != nullptr) return nullptr;
    found = &option;
  }
  return found;
}

}  // namespace

std::optional<std::vector<GivenOption>> read_options(std::span<const ProgramOption> table,
                                                     std::span<const Word> words, std::size_t& at,
                                                     bool long_names) {
  const Word& word = words[at];
  const std::string& text = word.text;
  const auto next_word = [&]() -> std::optional<Word> {
    if (at + 1 >= words.size()) return std::nullopt;
    return words[++at];
  };
  if (text.starts_with("--")) {
    const std::size_t equals = text.find('=');
    const ProgramOption* option =
        long_names ? long_option_named(table, std::string_view(text).substr(2, equals - 2))
                   : nullptr;
    if (option == nullptr) return std::nullopt;
    if (equals != std::string::npos) {
      if (option->arity == Arity::None) return std::nullopt;
      return std::vector<GivenOption>{{option, part_of(word, equals + 1)}};
    }
    if (option->arity != Arity::Required) return std::vector<GivenOption>{{option, std::nullopt}};
    auto value = next_word();
    if (!value) return std::nullopt;
    return std::vector<GivenOption>{{option, std::move(value)}};
  }
  std::vector<GivenOption> given;
  for (std::size_t letter = 1; letter < text.size(); ++letter) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const ProgramOption& option) {
      return option.letter != '\0' && option.letter == text[letter];
    });
    if (found == table.end()) return std::nullopt;
    if (found->arity == Arity::None) {
      given.push_back({&*found, std::nullopt});
      continue;
    }
    std::optional<Word> value;
    if (letter + 1 < text.size()) {
      value = part_of(word, letter + 1);
    } else if (found->arity == Arity::Required) {
      value = next_word();
      if (!value) return std::nullopt;
    }
    given.push_back({&*found, std::move(value)});
    break;
  }
  return given;
}

std::optional<std::size_t> bracket_expression_end(std::string_view text, std::size_t at,
                                                  char delimiter, bool escaped_delimiter_ends) {
  const auto peek = [&](std::size_t ahead) {
    return at + ahead < text.size() ? text[at + ahead] : '\0';
  };
  ++at;
  if (peek(0) == '^') ++at;
  if (peek(0) == ']') ++at;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\n' || c == delimiter) return std::nullopt;
    if (c == '\\') {
      const char next = peek(1);
      if (at + 1 >= text.size() || next == '\n' || (escaped_delimiter_ends && next == delimiter)) {
        return std::nullopt;
      }
      at += 2;
    } else if (c == '[' && contains(":.=", peek(1))) {
      const char kind = peek(1);
      at += 2;
      while (at < text.size() && !(text[at] == kind && peek(1) == ']')) {
        if (text[at] == '\n' || text[at] == delimiter) return std::nullopt;
        ++at;
      }
      if (at >= text.size()) return std::nullopt;
      at += 2;
    } else if (c == ']') {
      return at + 1;
    } else {
      ++at;
    }
  }
  return std::nullopt;
}

void take_program_actions(LineState& state, const ProgramActions& actions,
                          const CommandPlace& place, const Directories& run_in) {
  // A NUL ends the text a program or a file's name gets, where the reading
  // does not follow it.
  const auto holds_nul = [](const std::string& text) {
    return text.find('\0') != std::string::npos;
  };
  if (actions.unknown || std::any_of(actions.commands.begin(), actions.commands.end(), holds_nul) ||
      std::any_of(actions.files.begin(), actions.files.end(), holds_nul)) {
    state.opaque();
  }
  // Each once: the readings of a program may find the same.
  const std::set<std::string> files(actions.files.begin(), actions.files.end());
  const std::set<std::string> commands(actions.commands.begin(), actions.commands.end());
  for (const std::string& file : files) {
    // A file of no name is never opened.
    if (!file.empty() && !holds_nul(file)) record_write(state, literal_word(file), run_in);
  }
  // system() and popen() start /bin/sh by its path, the line its "-c"
  // string, as a program's argument list.
  CommandPlace inner = place;
  inner.nesting = place.nesting + 1;
  inner.run_in = &run_in;
  inner.shell_syntax = false;
  for (const std::string& command : commands) {
    if (holds_nul(command)) continue;
    take_command(state, {literal_word("/bin/sh"), literal_word("-c"), literal_word(command)}, {},
                 inner);
  }
}

}  // namespace vorandel_tools::policy::shell_line
