// awk's and sed's words holding values the line gives them ("i=2; sed -n
// \"${i}p\" f", "for i in $(seq 3); do awk \"NR==$i\" f; done"): read once
// with each text the shell may give them, each reading as one run of the
// program, what the runs do added up.
//
// A number the reader does not know (kDigitsMark: a count, a date's, what
// arithmetic gives) is read as digits that stand for any: a number as awk
// and sed read it, or digits within a string, a regular expression or a
// file's name, whatever digits they are. So the reading takes each such
// number as digits of its own, which no other text of the words holds,
// with every form the number may take beside them (blanks before it, a
// sign, no text at all); and a command that holds them, whose shell may
// read them otherwise ("$n>f"), is not known, while a file named with them
// is a file named with a number the line computes (see record_write). After
// a backslash (an octal escape, a back-reference) digits are no number, and
// such words are not known, nor is a number of any other form.

#include <algorithm>

#include "policy/shell_line/text_programs.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// Past this many readings of one command's words, the values are not
// followed: the words are read as they stand.
constexpr std::size_t kMaxReadings = 16;

// Every list of words the shell may make of one word.
using WordChoices = std::vector<std::vector<PossibleText>>;

// A word's choices; none, and the word read as it stands, where it is
// literal, or its texts are not known or hold what the reading does not
// follow. A word whose text a program gives it when it runs (find's "{}",
// which may be "c=rm -f v", an assignment to awk) is kept, whatever its
// letters.
std::optional<WordChoices> choices_of(const LineState& state, const Word& word) {
  if (is_literal(word) || word.globs || word.any_output) return std::nullopt;
  auto lists = known_field_lists(state, word);
  if (!lists) return std::nullopt;
  for (const auto& fields : *lists) {
    for (const PossibleText& field : fields) {
      // A number of a form not followed; a split field that globs.
      if ((field.number_forms & kOtherNumber) != 0 && contains(field.text, kDigitsMark)) {
        return std::nullopt;
      }
      if (may_split(word) && field.text.find_first_of("*?[") != std::string::npos) {
        return std::nullopt;
      }
    }
  }
  return lists;
}

// A word of one reading: text, its numbers' forms with it, or a word whose
// texts are not known, kept as it stands.
struct GivenWord {
  std::string text;
  std::uint8_t number_forms = 0;
  // Unquoted, from an expansion: with no text left it is no word at all
  // (bash splits it into none, zsh drops it).
  bool drops_empty = false;
  const Word* kept = nullptr;
};

// Whether some number in the words comes after a backslash, or after one
// and the letters and digits of its escape ("\1", "\x", "\0"): there the
// digits are no number but an escape's.
bool number_in_escape(const std::vector<GivenWord>& words) {
  return std::any_of(words.begin(), words.end(), [](const GivenWord& word) {
    const std::string& text = word.text;
    for (std::size_t at = text.find(kDigitsMark); at != std::string::npos;
         at = text.find(kDigitsMark, at + 1)) {
      std::size_t before = at;
      while (before > 0 &&
             (is_name_character(text[before - 1]) || text[before - 1] == kDigitsMark)) {
        --before;
      }
      if (before > 0 && text[before - 1] == '\\') return true;
    }
    return false;
  });
}

// Digits no word holds: they stand for each number in the words.
std::string own_digits(const std::vector<GivenWord>& words) {
  for (unsigned number = 1;; ++number) {
    std::string digits = std::to_string(number);
    if (std::none_of(words.begin(), words.end(), [&](const GivenWord& word) {
          return word.text.find(digits) != std::string::npos;
        })) {
      return digits;
    }
  }
}

// A file's name with kDigitsMark for each of `digits`.
std::string with_marks(const std::string& file, const std::string& digits) {
  std::string marked;
  for (std::size_t at = 0; at < file.size();) {
    if (file.compare(at, digits.size(), digits) == 0) {
      marked += kDigitsMark;
      at += digits.size();
    } else {
      marked += file[at++];
    }
  }
  return marked;
}

// What the words do, each number in them given each of its forms in turn
// (`digits` standing for its own digits): a command holding them is not
// known; a file named with them is named with kDigitsMark in their place,
// kept apart in `numbered`.
template <typename ActionsOf>
ProgramActions actions_with_numbers(const std::vector<GivenWord>& words, ActionsOf actions_of,
                                    std::vector<std::string>& numbered) {
  ProgramActions all;
  if (number_in_escape(words)) {
    all.unknown = true;
    return all;
  }
  const std::string digits = own_digits(words);
  // The forms of each number, in the words' order.
  std::vector<std::vector<std::string>> forms;
  std::size_t readings = 1;
  for (const GivenWord& word : words) {
    for (const char c : word.text) {
      if (c != kDigitsMark) continue;
      std::vector<std::string>& each = forms.emplace_back(1, digits);
      if ((word.number_forms & kPaddedNumber) != 0) each.push_back(" " + digits);
      if ((word.number_forms & kSignedNumber) != 0) each.push_back("-" + digits);
      if ((word.number_forms & kEmptyNumber) != 0) each.emplace_back();
      readings *= each.size();
      if (readings > kMaxReadings) {
        all.unknown = true;
        return all;
      }
    }
  }
  for (std::size_t reading = 0; reading < readings; ++reading) {
    std::vector<Word> given;
    std::size_t number = 0;
    std::size_t rest = reading;
    for (const GivenWord& word : words) {
      if (word.kept != nullptr) {
        given.push_back(*word.kept);
        continue;
      }
      std::string text;
      for (const char c : word.text) {
        if (c != kDigitsMark) {
          text += c;
          continue;
        }
        const std::vector<std::string>& each = forms[number++];
        text += each[rest % each.size()];
        rest /= each.size();
      }
      if (!(word.drops_empty && text.empty())) given.push_back(literal_word(std::move(text)));
    }
    ProgramActions actions = actions_of(std::span<const Word>(given));
    if (forms.empty()) return actions;
    for (const std::string& command : actions.commands) {
      if (command.find(digits) != std::string::npos) all.unknown = true;
    }
    all.commands.insert(all.commands.end(), actions.commands.begin(), actions.commands.end());
    for (std::string& file : actions.files) {
      // (A NUL an escape gave ends the name where the reading does not follow.)
      if (file.find(digits) == std::string::npos || contains(file, '\0')) {
        all.files.push_back(std::move(file));
      } else {
        numbered.push_back(with_marks(file, digits));
      }
    }
    all.unknown = all.unknown || actions.unknown;
  }
  return all;
}

// Reads the words as each text the line's values give them, and takes what
// each reading does where the command stands.
template <typename ActionsOf>
void read_with_values(LineState& state, std::span<const Word> arguments, const CommandPlace& place,
                      const Directories& run_in, ActionsOf actions_of) {
  std::vector<std::optional<WordChoices>> choices;
  std::size_t readings = 1;
  for (const Word& word : arguments) {
    choices.push_back(choices_of(state, word));
    if (choices.back()) readings *= choices.back()->size();
    if (readings > kMaxReadings) break;
  }
  if (readings > kMaxReadings ||
      std::none_of(choices.begin(), choices.end(),
                   [](const std::optional<WordChoices>& each) { return each.has_value(); })) {
    take_program_actions(state, actions_of(arguments), place, run_in);
    return;
  }
  std::vector<std::string> numbered;
  for (std::size_t reading = 0; reading < readings; ++reading) {
    // The words of this reading: each value's texts, literal words as they
    // are, the others kept as they stand.
    std::vector<GivenWord> given;
    std::size_t bytes = 0;
    std::size_t rest = reading;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const Word& word = arguments[i];
      if (!choices[i]) {
        given.push_back(is_literal(word) ? GivenWord{word.text} : GivenWord{{}, 0, false, &word});
        bytes += word.text.size() + 1;
        continue;
      }
      const auto& fields = (*choices[i])[rest % choices[i]->size()];
      rest /= choices[i]->size();
      for (const PossibleText& field : fields) {
        given.push_back({field.text, field.number_forms, !word.quoted});
        bytes += field.text.size() + 1;
      }
    }
    ProgramActions actions;
    if (state.spend(bytes)) {
      actions = actions_with_numbers(given, actions_of, numbered);
    } else {
      actions.unknown = true;
    }
    take_program_actions(state, actions, place, run_in);
  }
  for (const std::string& file : numbered) record_write(state, literal_word(file), run_in);
}

}  // namespace

void read_awk_arguments(LineState& state, Awks awks, std::span<const Word> arguments, bool more,
                        const CommandPlace& place, const Directories& run_in) {
  read_with_values(state, arguments, place, run_in, [&](std::span<const Word> words) {
    return awk_actions(state, awks, words, more);
  });
}

void read_sed_arguments(LineState& state, Seds seds, std::span<const Word> arguments, bool more,
                        const CommandPlace& place, const Directories& run_in) {
  read_with_values(state, arguments, place, run_in, [&](std::span<const Word> words) {
    return sed_actions(state, seds, words, more);
  });
}

}  // namespace vorandel_tools::policy::shell_line
