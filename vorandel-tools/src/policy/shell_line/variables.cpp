// The variables a line sets that change how the rest of it is read: HOME
// (what "~" and a bare "cd" mean), CDPATH (where "cd" searches), the scripts
// a shell runs on its own (BASH_ENV, ENV) and the code it runs as a prompt.

#include <algorithm>

#include "policy/shell_line/reading.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

void note_name(LineState& state, std::string_view name) {
  if (name == "HOME") state.home_may_change = true;
  // CDPATH leads cd elsewhere; DIRSTACK, popd.
  if (name == "CDPATH" || name == "DIRSTACK") state.cd_path_may_change = true;
}

}  // namespace

void note_assignment(LineState& state, const Word& word, int nesting) {
  const std::string_view name = assigned_name(word.text);
  if (name.empty()) return;
  note_name(state, name);
  const Word value = part_of(word, word.text.find('=') + 1);
  if (name == "BASH_ENV" || name == "ENV") {
    // The shell expands the value when it starts, then runs the file it names.
    read_substitutions(state, value.text, nesting + 1);
    if (!state.judging()) return;
    const auto places = value.text.find_first_of("$`") == std::string::npos
                            ? places_of(state, value, state.directories)
                            : std::nullopt;
    const bool reads_input = places && std::any_of(places->begin(), places->end(),
                                                   [](const std::filesystem::path& place) {
                                                     return is_input_stream(place);
                                                   });
    if (places && !reads_input) {
      state.scripts.insert(state.scripts.end(), places->begin(), places->end());
    } else {
      state.opaque();  // a script named only when the line runs
    }
  } else if (name == "PS4") {
    // Expanded before every command that "set -x" traces.
    read_substitutions(state, value.text, nesting + 1);
  } else if (name == "PROMPT_COMMAND") {
    read_line(state, value.text, nesting + 1, true);
  }
}

void note_variable_set(LineState& state, const Word& name) {
  if (!is_literal(name)) {
    // A name spliced together when the line runs may be any of them.
    state.home_may_change = true;
    state.cd_path_may_change = true;
    return;
  }
  note_name(state, name.text);
}

void note_arithmetic(LineState& state, std::string_view text) {
  state.evaluates_arithmetic = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto is_name_character = [&](std::size_t at) {
      const auto c = static_cast<unsigned char>(text[at]);
      return vorandel_platform::is_ascii_alnum(c) || c == '_';
    };
    if (!is_name_character(i)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_name_character(i)) ++i;
    note_name(state, text.substr(start, i - start));
  }
}

}  // namespace vorandel_tools::policy::shell_line
