// What awk's and sed's programs do, taken into the reading of the line that
// runs them.

#include "policy/shell_line/text_programs.h"

#include <algorithm>
#include <set>

#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {

// Turns what a program's words and name show into facts about the shell line that runs it. The
// option readers match words against a table the caller supplies, and the name lookups give a set
// of implementations as bits, so each one can be read by its own rules. The separate readings are
// merged into a single ProgramActions, which take_program_actions then feeds into the shared
// LineState. That last step is the one that changes the state; the others work on their arguments
// alone, apart from a flag read from it for "sed".
const ProgramOption* long_option_named(std::span<const ProgramOption> table,
                                       std::string_view name) {
  const ProgramOption* found = nullptr;
  for (const ProgramOption& option : table) {
    // Without the empty check, an empty `name` would equal the missing long name of an option that
    // has a letter alone.
    if (option.name.empty() || !option.name.starts_with(name)) continue;
    if (option.name == name) return &option;
    if (found != nullptr) return nullptr;
    found = &option;
  }
  return found;
}

ProgramOptionWord read_options(std::span<const ProgramOption> table, std::span<const Word> words,
                               std::size_t& at, bool long_names) {
  ProgramOptionWord out;
  const Word& word = words[at];
  const std::string& text = word.text;
  // Moves the caller's `at` only when a word is really taken, so after a missing value it still
  // stands on the option's own word.
  const auto next_word = [&]() -> std::optional<Word> {
    if (at + 1 >= words.size()) return std::nullopt;
    return words[++at];
  };
  if (text.starts_with("--")) {
    const std::size_t equals = text.find('=');
    // In "--file=x" the "=" is at 6, so the name is the 4 characters from 2. Without "=", the
    // count computed from npos is huge and substr cuts it to the rest of the word.
    const ProgramOption* option =
        long_names ? long_option_named(table, std::string_view(text).substr(2, equals - 2))
                   : nullptr;
    if (option == nullptr) {
      out.stop = ProgramOptionWord::Stop::Unknown;
    } else if (equals != std::string::npos) {
      if (option->arity == Arity::None) {
        out.stop = ProgramOptionWord::Stop::UnneededValue;
      } else {
        out.given.push_back({option, part_of(word, equals + 1)});
      }
    } else if (option->arity != Arity::Required) {
      // An optional value counts only after "=", so the next word stays unread.
      out.given.push_back({option, std::nullopt});
    } else if (auto value = next_word()) {
      out.given.push_back({option, std::move(value)});
    } else {
      out.stop = ProgramOptionWord::Stop::MissingValue;
    }
    return out;
  }
  // With n taking no value and f needing one, "-nfx" gives n, then f with "x" from offset 3. A
  // lone "-" gives no options and no stop.
  for (std::size_t letter = 1; letter < text.size(); ++letter) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const ProgramOption& option) {
      return option.letter != '\0' && option.letter == text[letter];
    });
    if (found == table.end()) {
      out.stop = ProgramOptionWord::Stop::Unknown;
      return out;
    }
    if (found->arity == Arity::None) {
      // The entry points into `table`, which must outlive the result.
      out.given.push_back({&*found, std::nullopt});
      continue;
    }
    std::optional<Word> value;
    if (letter + 1 < text.size()) {
      value = part_of(word, letter + 1);
    } else if (found->arity == Arity::Required) {
      value = next_word();
      if (!value) {
        out.stop = ProgramOptionWord::Stop::MissingValue;
        return out;
      }
    }
    out.given.push_back({&*found, std::move(value)});
    break;
  }
  return out;
}

ProgramActions agreed_actions(std::span<const ProgramActions> readings) {
  ProgramActions all;
  // Compared as sets, so order and repeats do not make two readings differ. `unknown` is left out
  // here because add() carries it over anyway.
  const auto what = [](const ProgramActions& reading) {
    return std::pair{std::set<std::string>(reading.commands.begin(), reading.commands.end()),
                     std::set<std::string>(reading.files.begin(), reading.files.end())};
  };
  if (readings.empty()) return all;
  const auto first = what(readings.front());
  for (const ProgramActions& reading : readings) {
    all.add(reading);
    // Readings that disagree are still all kept in the result, which is only marked unknown
    // besides.
    if (&reading != &readings.front() && what(reading) != first) all.unknown = true;
  }
  return all;
}

namespace {

// Whether a program is `name`, or `name` by a versioned name it installs
// itself under too ("gawk-5.3.1", "mawk-1.3.4-20240123").
bool is_named_or_versioned(std::string_view program, std::string_view name) {
  if (!program.starts_with(name)) return false;
  const std::string_view version = program.substr(name.size());
  // The check of every character starts at the leading "-", so "gawk-5.3.1" passes, while "gawk-"
  // and "gawk5" do not.
  return version.empty() ||
         (version.size() >= 2 && version.front() == '-' &&
          vorandel_platform::is_ascii_digit(static_cast<unsigned char>(version[1])) &&
          std::all_of(version.begin(), version.end(), [](char c) {
            return c == '.' || c == '-' ||
                   vorandel_platform::is_ascii_digit(static_cast<unsigned char>(c));
          }));
}

}  // namespace

std::optional<Awks> awks_named(std::string_view program) {
  if (util::is_one_of(program, {"awk", "nawk"})) {
    return static_cast<Awks>(Awk::Mawk) | static_cast<Awks>(Awk::Gawk) |
           static_cast<Awks>(Awk::OneTrue) | static_cast<Awks>(Awk::Busybox);
  }
  if (is_named_or_versioned(program, "mawk")) return static_cast<Awks>(Awk::Mawk);
  if (is_named_or_versioned(program, "gawk")) return static_cast<Awks>(Awk::Gawk);
  if (program == "original-awk") return static_cast<Awks>(Awk::OneTrue);
  return std::nullopt;
}

std::optional<Seds> seds_named(const LineState& state, std::string_view program) {
  if (program == "gsed") return static_cast<Seds>(Sed::Gnu);
  if (program != "sed") return std::nullopt;
  // The values are single bits: 1 | 2 gives 3, and BSD's 4 makes it 7.
  Seds seds = static_cast<Seds>(Sed::Gnu) | static_cast<Seds>(Sed::Busybox);
  if (state.bsd_sed) seds |= static_cast<Seds>(Sed::Bsd);
  return seds;
}

std::optional<std::size_t> bracket_expression_end(std::string_view text, std::size_t at,
                                                  BracketSyntax syntax, char refused,
                                                  std::size_t* first_close) {
  const auto peek = [&](std::size_t ahead) {
    return at + ahead < text.size() ? text[at + ahead] : '\0';
  };
  ++at;
  if (peek(0) == '^') ++at;
  // Only a "]" in first place is skipped: "[]a]" ends at 4, not 2.
  if (peek(0) == ']') ++at;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\n' || c == refused) return std::nullopt;
    if (c == '\\' && syntax.escapes) {
      const char next = peek(1);
      // The length is tested apart because peek gives NUL past the end, as it would for a real
      // NUL. An escaped `refused` character is skipped without ending the search.
      if (at + 1 >= text.size() || next == '\n') return std::nullopt;
      at += 2;
    } else if (c == '[' && syntax.classes && contains(":.=", peek(1))) {
      const char kind = peek(1);
      at += 2;
      // Only the opening kind followed by "]" closes the class. In "[[:alpha:]x]" the scan stops
      // at 8, `first_close` becomes 10, and the whole expression ends at 12.
      while (at < text.size() && !(text[at] == kind && peek(1) == ']')) {
        if (text[at] == '\n' || text[at] == refused) return std::nullopt;
        // Zero means not yet set, so the caller must pass it in as 0. It may be set even when no
        // end is found.
        if (text[at] == ']' && first_close != nullptr && *first_close == 0) *first_close = at + 1;
        ++at;
      }
      if (at >= text.size()) return std::nullopt;
      if (first_close != nullptr && *first_close == 0) *first_close = at + 2;
      at += 2;
    } else if (c == ']') {
      if (first_close != nullptr && *first_close == 0) *first_close = at + 1;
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
    // Reading goes on after this, so the files and commands that are known still get recorded.
    state.opaque();
  }
  // Each once: the readings of a program may find the same.
  const std::set<std::string> files(actions.files.begin(), actions.files.end());
  // The set hands the commands on in sorted order, not the program's own.
  const std::set<std::string> commands(actions.commands.begin(), actions.commands.end());
  for (const std::string& file : files) {
    // A file of no name is never opened.
    if (!file.empty() && !holds_nul(file)) record_write(state, literal_word(file), run_in);
  }
  // system() and popen() start /bin/sh by its path, the line its "-c"
  // string, as a program's argument list.
  CommandPlace inner = place;
  inner.nesting = place.nesting + 1;
  // A borrowed pointer: `run_in` must stay alive while the inner commands are read.
  inner.run_in = &run_in;
  inner.shell_syntax = false;
  for (const std::string& command : commands) {
    if (holds_nul(command)) continue;
    take_command(state, {literal_word("/bin/sh"), literal_word("-c"), literal_word(command)}, {},
                 inner);
  }
}

}  // namespace vorandel_tools::policy::shell_line
