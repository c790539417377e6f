/*
 * Loads the option lists kept as .txt files under VORANDEL_OPTION_LISTS and checks a command's
 * argument words against them, looking for the first option word the program's list does not hold.
 * The lists are parsed once, on first use, and shared by the lookups and the check. The check
 * walks the words from left to right and sends dashed ones to a reader for long or short
 * spellings; the program's grammar settles how options and operands may mix. It gives up with no
 * answer as soon as a word leaves the rest open to doubt.
 */
#include "policy/differential/listed_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::differential {
namespace {

using shell_line::testing::Arity;
using shell_line::testing::ListedOption;
using shell_line::testing::OptionSection;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Lists {
  std::map<std::string, OptionList, std::less<>> by_program;
  // Points into by_program, whose nodes keep their addresses when the struct is moved out of the
  // loader; a copy would leave these pointers aimed at the old map.
  std::vector<const OptionList*> all;
};

// A list that does not parse is option_lists_test's to report: what parsed
// of it is used.
const Lists& lists() {
  static const Lists loaded = [] {
    Lists lists;
    std::vector<std::filesystem::path> files;
    // With an error code, a directory that cannot be opened gives no entries instead of throwing,
    // so the lists come out empty.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(VORANDEL_OPTION_LISTS, error)) {
      if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      const std::string program = file.stem().string();
      const shell_line::ProgramGrammar* grammar = shell_line::find_program_grammar(program);
      if (grammar == nullptr || !shell_line::starts_commands(*grammar)) continue;
      lists.by_program[program] =
          shell_line::testing::parse_option_list(program, read_file(file)).list;
    }
    // Taken only once the map is full, and in order of program name, so a seeded draw does not
    // depend on the directory's order.
    for (const auto& [program, list] : lists.by_program) lists.all.push_back(&list);
    return lists;
  }();
  return loaded;
}

const ListedOption* listed(const OptionSection& section, std::string_view name) {
  const auto found = std::find_if(section.options.begin(), section.options.end(),
                                  [&](const ListedOption& option) { return option.name == name; });
  return found == section.options.end() ? nullptr : &*found;
}

// A character a list can spell in an option's name (see option_list.h).
bool spellable(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
         c == '?' || c == '#' || c == '@' || c == '+';
}

// How one option word was read.
enum class Read {
  Listed,
  Unlisted,
  // The program refuses it (an ambiguous start), or the list cannot tell
  // (a letter no list spells): the words after it are not judged.
  Unjudged,
};

struct WordRead {
  Read read = Read::Listed;
  // The word after it is the option's value.
  bool takes_next = false;
};

// An exact name wins over a longer one that begins with it; only then is the word tried as a
// start. A value after "=" is already in the word, so the next word is taken only without it.
WordRead read_long(const OptionSection& section, std::string_view word) {
  const std::size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  const ListedOption* option = listed(section, name);
  if (option == nullptr) {
    // Any start of one long name, as getopt_long and git's parse-options
    // take it.
    for (const ListedOption& candidate : section.options) {
      if (!candidate.name.starts_with("--") || !candidate.name.starts_with(name)) continue;
      // A second name with the same start makes the word ambiguous.
      if (option != nullptr) return {Read::Unjudged};
      option = &candidate;
    }
  }
  if (option == nullptr) return {Read::Unlisted};
  return {Read::Listed, equals == std::string_view::npos && option->arity == Arity::Value};
}

// A word of one dash and more than a letter.
WordRead read_short(const OptionSection& section, std::string_view word) {
  const std::size_t equals = word.find('=');
  // A one-dash name longer than a letter is tried before the word is split into letters. The size
  // test leaves "-x=1" to the loop below.
  if (const ListedOption* whole = listed(section, word.substr(0, equals));
      whole != nullptr && whole->name.size() > 2) {
    return {Read::Listed, equals == std::string_view::npos && whole->arity == Arity::Value};
  }
  const bool digits = word.size() > 1 && std::all_of(word.begin() + 1, word.end(), [](char c) {
                        return std::isdigit(static_cast<unsigned char>(c)) != 0;
                      });
  // A number such as "-20" passes as listed, unless its first digit is an option of its own.
  if (digits && listed(section, word.substr(0, 2)) == nullptr) return {Read::Listed};
  for (std::size_t at = 1; at < word.size(); ++at) {
    if (!spellable(word[at])) return {Read::Unjudged};
    const ListedOption* letter = listed(section, std::string("-") + word[at]);
    if (letter == nullptr) return {Read::Unlisted};
    if (letter->arity == Arity::Flag) continue;
    // The first letter that takes a value ends the group: with x a flag and f taking a value,
    // "-xf" takes the next word, while in "-fx" the x is the value.
    return {Read::Listed, letter->arity == Arity::Value && at + 1 == word.size()};
  }
  return {Read::Listed};
}

const shell_line::OptionGrammar* section_shape(const shell_line::ProgramGrammar& grammar,
                                               std::string_view section) {
  if (section.empty()) return &grammar.options;
  for (const shell_line::SubcommandGrammar& subcommand : grammar.subcommands) {
    if (subcommand.name == section) return &subcommand.options;
  }
  return nullptr;
}

}  // namespace

const std::vector<const OptionList*>& closed_program_lists() { return lists().all; }

const OptionList* closed_program_list(std::string_view program) {
  const auto& by_program = lists().by_program;
  if (const auto found = by_program.find(program); found != by_program.end()) {
    return &found->second;
  }
  const shell_line::ProgramGrammar* grammar = shell_line::find_program_grammar(program);
  if (grammar == nullptr) return nullptr;
  // A program asked for by another name than its grammar's shares the list kept under the
  // grammar's name.
  const auto found = by_program.find(grammar->name);
  return found == by_program.end() ? nullptr : &found->second;
}

// The arguments come without the program's name. No value means nothing unlisted was met before
// judging stopped, not that the whole line was read.
std::optional<std::string> unlisted_option(const OptionList& list,
                                           const std::vector<std::string>& arguments) {
  const shell_line::ProgramGrammar* grammar = shell_line::find_program_grammar(list.program);
  const auto own = list.sections.find("");
  if (grammar == nullptr || own == list.sections.end()) return std::nullopt;
  const OptionSection* section = &own->second;
  const shell_line::OptionGrammar* shape = &grammar->options;
  const bool has_subcommands = list.sections.size() > 1;
  bool in_subcommand = false;
  std::size_t operands = 0;
  std::size_t at = 0;
  // tar's old style: "cfI x.tar CMD", each value the next word in turn.
  if (shape->bundled_first_word && !arguments.empty() && !arguments.front().empty() &&
      arguments.front().front() != '-') {
    at = 1;
    for (const char letter : arguments.front()) {
      const ListedOption* option = listed(*section, std::string("-") + letter);
      if (!spellable(letter)) return std::nullopt;
      if (option == nullptr) return "-" + std::string(1, letter);
      if (option->arity == Arity::Value) ++at;
    }
  }
  for (; at < arguments.size(); ++at) {
    const std::string& word = arguments[at];
    if (word == "--") return std::nullopt;
    const bool plus = word.size() > 1 && word.front() == '+' && shape->plus_options;
    const bool option = plus || (word.size() > 1 && word.front() == '-');
    if (!option) {
      if (has_subcommands && !in_subcommand) {
        const auto named = list.sections.find(word);
        // An empty word would otherwise match the program's own section, whose key is "".
        if (named == list.sections.end() || word.empty()) return std::nullopt;
        shape = section_shape(*grammar, word);
        if (shape == nullptr) return std::nullopt;
        section = &named->second;
        in_subcommand = true;
        continue;
      }
      ++operands;
      // With options_after_first_operand alone, "a -x b -y" has -x judged, and b stops the walk
      // before -y.
      if (shape->permutes || (shape->options_after_first_operand && operands == 1)) continue;
      return std::nullopt;
    }
    if (plus) continue;
    const WordRead read = word.starts_with("--") ? read_long(*section, word)
                                                 : read_short(*section, word);
    if (read.read == Read::Unlisted) return word;
    if (read.read == Read::Unjudged) return std::nullopt;
    // Steps over the value, so that one starting with a dash is not read as an option.
    if (read.takes_next) ++at;
  }
  return std::nullopt;
}

}  // namespace vorandel_tools::policy::differential
