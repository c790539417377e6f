#include "policy/shell_line/option_grammar.h"

#include <algorithm>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

bool in(std::span<const std::string_view> names, std::string_view name, bool sorted = false) {
  if (sorted) return std::binary_search(names.begin(), names.end(), name);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The longest of sorted names that a word starts with. The last name not
// after the word is it, where it starts the word; else no name longer than
// the text the two share can be one, and the search goes on with that text.
std::optional<std::string_view> longest_name_starting(std::span<const std::string_view> names,
                                                      std::string_view word) {
  std::string_view rest = word;
  while (!rest.empty()) {
    const auto after = std::upper_bound(names.begin(), names.end(), rest);
    if (after == names.begin()) return std::nullopt;
    const std::string_view before = *(after - 1);
    if (rest.starts_with(before)) return before;
    std::size_t shared = 0;
    while (shared < before.size() && shared < rest.size() && before[shared] == rest[shared]) {
      ++shared;
    }
    rest = rest.substr(0, shared);
  }
  return std::nullopt;
}

// Whether a sorted list holds a name longer than `name` that starts with it.
bool names_one_longer(std::span<const std::string_view> names, std::string_view name) {
  const auto after = std::upper_bound(names.begin(), names.end(), name);
  return after != names.end() && after->starts_with(name);
}

// A word read by a grammar of sorted names (see OptionGrammar::sorted_names):
// a long name before its "=value", a name whole, else the longest name its
// value is glued to. None where no name reads it. The name must lie in the
// word's plain head (see plain_head): where a longer name starts with that
// head, the expansion after it may make the word that name ("-Wa$x" may be
// "-Wa,..."), and the word is no option the line writes out.
std::optional<OptionWordRead> read_sorted_name(const OptionGrammar& grammar,
                                               const std::vector<Word>& words, std::size_t& i,
                                               std::vector<ReadOption>& out, std::size_t plain) {
  const std::size_t at = i;
  const Word& word = words[i];
  const std::string_view text = word.text;
  const bool whole = plain == text.size();
  if (text.starts_with("--")) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    if (equals != std::string_view::npos && equals < plain &&
        (in(grammar.flag_names, name, true) || in(grammar.value_names, name, true))) {
      out.push_back({std::string(name), part_of(word, equals + 1), at, true});
      ++i;
      return OptionWordRead::Read;
    }
  }
  if (whole && in(grammar.flag_names, text, true)) {
    out.push_back({std::string(text), std::nullopt, at, false});
    ++i;
    return OptionWordRead::Read;
  }
  if (whole && in(grammar.value_names, text, true)) {
    if (i + 1 >= words.size()) return OptionWordRead::ValueMissing;
    const Word& value = words[i + 1];
    if (!is_literal(value) && may_split(value)) return OptionWordRead::NotWritten;
    out.push_back({std::string(text), value, at, false});
    i += 2;
    return OptionWordRead::Read;
  }
  const std::string_view written = text.substr(0, plain);
  std::optional<std::string_view> glued = longest_name_starting(grammar.glued_names, written);
  if (grammar.glued_one_dash_values) {
    const auto value = longest_name_starting(grammar.value_names, written);
    if (value && (!glued || value->size() > glued->size())) glued = value;
  }
  if (!glued) return std::nullopt;
  if (!whole && (names_one_longer(grammar.glued_names, written) ||
                 names_one_longer(grammar.value_names, written) ||
                 names_one_longer(grammar.flag_names, written))) {
    return OptionWordRead::NotWritten;
  }
  std::optional<Word> value;
  if (glued->size() < text.size()) value = part_of(word, glued->size());
  out.push_back({std::string(*glued), std::move(value), at, true});
  ++i;
  return OptionWordRead::Read;
}

// Whether a word known only when the line runs may be an option, or become
// several words: all but one that starts with literal text that is no "-"
// and that nothing splits.
bool may_be_option_by_its_text(const Word& word) {
  if (may_split(word)) return true;
  const std::string_view head = word.pieces.empty() ? std::string_view(word.text)
                                : word.pieces.front().kind == Piece::Kind::Literal
                                    ? std::string_view(word.pieces.front().text)
                                    : std::string_view();
  return head.empty() || contains("-*?[{", head.front());
}

}  // namespace

bool is_option_word(const Word& word) { return word.text.size() >= 2 && word.text.front() == '-'; }

namespace {

// Whether a text names a signal, as procps, psmisc and BSD's kill read one:
// its number, or its name in any letter case with or without "SIG"
// (Linux's and BSD's names, and the real-time ones counted from either end).
bool names_signal(std::string_view text) {
  if (all_digits(text)) return true;
  std::string name = vorandel_platform::to_lower_ascii(text);
  if (std::string_view(name).starts_with("sig")) name.erase(0, 3);
  for (const std::string_view base : {"rtmin", "rtmax"}) {
    if (name == base) return true;
    if (name.starts_with(base) && name.size() > base.size() + 1 &&
        contains("+-", name[base.size()]) && all_digits(std::string_view(name).substr(6))) {
      return true;
    }
  }
  static constexpr std::string_view kNames[] = {
      "hup",  "int",  "quit", "ill",  "trap", "abrt", "iot",  "bus",    "fpe",  "kill",
      "usr1", "segv", "usr2", "pipe", "alrm", "term", "stkflt", "chld", "cld",  "cont",
      "stop", "tstp", "ttin", "ttou", "urg",  "xcpu", "xfsz", "vtalrm", "prof", "winch",
      "io",   "poll", "pwr",  "sys",  "unused", "emt", "info", "lost"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Whether the rest of a word from a byte on may be no text at all once the
// line runs: it holds no literal text that stays (braces may give none,
// "-m{,x}"; a pattern may name a file "-m"; a count may print nothing).
bool may_be_empty(const Word& part) {
  if (is_literal(part)) return part.text.empty();
  if (part.globs) return true;
  return std::none_of(part.pieces.begin(), part.pieces.end(), [](const Piece& piece) {
    return piece.kind == Piece::Kind::Literal && !piece.split && !piece.text.empty() &&
           (piece.text.find_first_not_of(kDigitsMark) != std::string::npos ||
            (piece.number_forms & kEmptyNumber) == 0);
  });
}

}  // namespace

std::optional<std::string_view> long_option_named(const OptionGrammar& grammar,
                                                  std::string_view name) {
  std::optional<std::string_view> found;
  int matches = 0;
  if (grammar.sorted_names) {
    for (const auto known : {grammar.flag_names, grammar.value_names}) {
      if (in(known, name, true)) return name;
    }
    if (grammar.whole_long_names || !name.starts_with("--")) return std::nullopt;
    // The names it starts are together, from where it would stand.
    for (const auto known : {grammar.flag_names, grammar.value_names}) {
      for (auto at = std::lower_bound(known.begin(), known.end(), name);
           at != known.end() && at->starts_with(name); ++at) {
        found = *at;
        ++matches;
      }
    }
    if (matches != 1) return std::nullopt;
    return found;
  }
  // Most names of a long table differ from it at their first letter, which
  // is cheaper to look at than the whole name (gpg's table lists 400).
  const bool by_letter = name.size() > 2;
  const char letter = by_letter ? name[2] : '\0';
  for (const auto known : {grammar.flag_names, grammar.value_names}) {
    for (const std::string_view option : known) {
      if (by_letter && (option.size() <= 2 || option[2] != letter)) continue;
      if (option == name) return option;
      if (!grammar.whole_long_names && option.starts_with("--") && option.starts_with(name)) {
        found = option;
        ++matches;
      }
    }
  }
  if (matches != 1) return std::nullopt;
  return found;
}

namespace {

OptionWordRead read_own_option_word(const OptionGrammar& grammar, const std::vector<Word>& words,
                                    std::size_t& i, std::vector<ReadOption>& out) {
  const std::size_t at = i;
  const Word& word = words[i];
  const std::string& text = word.text;
  // An expansion the shell may split makes more words, the next of which
  // may be any option.
  if (!is_literal(word) && may_split(word)) return OptionWordRead::NotWritten;
  // The option's own part must be text the program gets as it is written.
  const std::size_t plain = plain_head(word);
  const bool whole = plain == text.size();
  const auto next_word = [&]() -> std::optional<Word> {
    if (i + 1 >= words.size()) return std::nullopt;
    return words[++i];
  };
  if (grammar.sorted_names) {
    if (const auto read = read_sorted_name(grammar, words, i, out, plain)) return *read;
  }
  if (grammar.signal_options && whole && !text.starts_with("--") &&
      names_signal(std::string_view(text).substr(1))) {
    out.push_back({text, std::nullopt, at, false});
    ++i;
    return OptionWordRead::Read;
  }
  // Words of one dash a program spells out whole (macOS arch, xcrun, find).
  if (whole && !text.starts_with("--") && in(grammar.value_names, text, grammar.sorted_names)) {
    std::optional<Word> value = next_word();
    if (!value) return OptionWordRead::ValueMissing;
    if (!is_literal(*value) && may_split(*value)) return OptionWordRead::NotWritten;
    out.push_back({text, std::move(value), at, false});
    ++i;
    return OptionWordRead::Read;
  }
  if (grammar.glued_one_dash_values && !grammar.sorted_names && !text.starts_with("--")) {
    for (const std::string_view name : grammar.value_names) {
      if (name.starts_with("--") || !text.starts_with(name) || text.size() == name.size() ||
          plain < name.size()) {
        continue;
      }
      const std::size_t from = name.size() + (text[name.size()] == '=' && plain > name.size());
      Word value = part_of(word, from);
      const std::size_t alone = !is_literal(word) && may_be_empty(value) ? name.size() : 0;
      out.push_back({std::string(name), std::move(value), at, true, alone});
      ++i;
      return OptionWordRead::Read;
    }
  }
  if (whole && !text.starts_with("--") && in(grammar.flag_names, text, grammar.sorted_names)) {
    out.push_back({text, std::nullopt, at, false});
    ++i;
    return OptionWordRead::Read;
  }
  if (text.starts_with("--")) {
    const std::size_t equals = text.find('=');
    // The name, and the "=" after it, as written.
    if (!whole && (equals == std::string::npos || equals >= plain)) {
      return OptionWordRead::NotWritten;
    }
    const std::string_view name = std::string_view(text).substr(0, equals);
    const auto option = long_option_named(grammar, name);
    if (!option) {
      // A lenient program's own option is one word, kept by its name.
      if (grammar.lenient) {
        out.push_back(
            {std::string(name),
             equals == std::string::npos ? std::nullopt : std::optional(part_of(word, equals + 1)),
             at, equals != std::string::npos});
      }
      ++i;
      return grammar.lenient ? OptionWordRead::Read : OptionWordRead::Unlisted;
    }
    std::optional<Word> value;
    const bool glued = equals != std::string::npos;
    if (glued) {
      value = part_of(word, equals + 1);
    } else if (in(grammar.value_names, *option, grammar.sorted_names)) {
      value = next_word();
      // Refused by the program; nothing to read past it.
      if (!value) return OptionWordRead::ValueMissing;
      // The words past the first the shell splits it into may be options.
      if (!is_literal(*value) && may_split(*value)) return OptionWordRead::NotWritten;
    }
    out.push_back({std::string(*option), std::move(value), at, glued});
    ++i;
    return OptionWordRead::Read;
  }
  for (std::size_t letter_at = 1; letter_at < text.size(); ++letter_at) {
    // A letter an expansion gives may be any.
    if (letter_at >= plain) return OptionWordRead::NotWritten;
    const char letter = text[letter_at];
    if (grammar.numeric_options && letter_at == 1 &&
        vorandel_platform::is_ascii_digit(static_cast<unsigned char>(letter))) {
      if (!whole) return OptionWordRead::NotWritten;
      break;  // nice -10: the whole word
    }
    if (contains(grammar.flag_letters, letter)) {
      out.push_back({std::string(1, letter), std::nullopt, at, false});
      continue;
    }
    const bool takes_value = contains(grammar.value_letters, letter);
    if (takes_value || contains(grammar.optional_letters, letter)) {
      std::optional<Word> value;
      std::size_t alone = 0;
      const bool glued = letter_at + 1 < text.size();
      if (glued) {
        const bool equals = grammar.equals_after_letter && letter_at + 1 < plain &&
                            text[letter_at + 1] == '=';
        value = part_of(word, letter_at + 1 + (equals ? 1 : 0));
        // "-m" alone takes the next word for its value.
        if (takes_value && !whole && may_be_empty(*value)) alone = letter_at + 1;
      } else if (takes_value) {
        value = next_word();
        if (!value) return OptionWordRead::ValueMissing;
        if (!is_literal(*value) && may_split(*value)) return OptionWordRead::NotWritten;
      }
      out.push_back({std::string(1, letter), std::move(value), at, glued, alone});
      break;
    }
    if (!grammar.lenient) return OptionWordRead::Unlisted;
    out.push_back({std::string(1, letter), std::nullopt, at, false});
  }
  ++i;
  return OptionWordRead::Read;
}

}  // namespace

OptionWordRead read_option_word(const OptionGrammar& grammar, const std::vector<Word>& words,
                                std::size_t& i, std::vector<ReadOption>& out) {
  const std::size_t at = i;
  const std::size_t read_before = out.size();
  const OptionWordRead read = read_own_option_word(grammar, words, i, out);
  if (read != OptionWordRead::Unlisted || grammar.outer == nullptr) return read;
  // Letters of the subcommand's read before one it lacks are read again.
  i = at;
  out.resize(read_before);
  return read_option_word(*grammar.outer, words, i, out);
}

bool is_glued_option_word(const OptionGrammar& grammar, const Word& word) {
  if (is_literal(word) || !is_option_word(word)) return false;
  const std::vector<Word> alone = {word};
  std::vector<ReadOption> read;
  std::size_t i = 0;
  return read_option_word(grammar, alone, i, read) == OptionWordRead::Read && !read.empty() &&
         read.back().glued;
}

ReadWords read_words(const OptionGrammar& grammar, const std::vector<Word>& words,
                     std::size_t from, const MayBeOption& may_be_option) {
  ReadWords out;
  std::size_t i = from;
  if (grammar.bundled_first_word && i < words.size() && !words[i].text.starts_with('-')) {
    if (!is_literal(words[i])) {
      out.unknown = true;
      return out;
    }
    const std::string& letters = words[i].text;
    std::size_t next = i + 1;
    for (const char letter : letters) {
      if (contains(grammar.flag_letters, letter)) {
        out.options.push_back({std::string(1, letter), std::nullopt, i, false});
      } else if (contains(grammar.value_letters, letter) && next < words.size()) {
        out.options.push_back({std::string(1, letter), words[next++], i, false});
      } else {
        out.unknown = true;
        out.unlisted = !contains(grammar.value_letters, letter);
        return out;
      }
    }
    i = next;
  }
  bool options_done = false;
  bool first_operand_read = false;
  while (i < words.size()) {
    const Word& word = words[i];
    if (!options_done && word.text == "--" && is_literal(word)) {
      options_done = true;
      out.end_of_options = i;
      ++i;
      if (!grammar.permutes) break;
      continue;
    }
    // A word known only when the line runs may be an option, or several,
    // unless it is read as options whose own part is written out.
    if (!options_done && !is_literal(word) &&
        (may_be_option ? may_be_option(word) : may_be_option_by_its_text(word)) &&
        (!is_option_word(word) || plain_head(word) < 2)) {
      out.unknown = true;
      return out;
    }
    if (!options_done && grammar.plus_options && word.text.starts_with('+')) {
      out.options.push_back({"+", part_of(word, 1), i, true});
      ++i;
      continue;
    }
    if (!options_done && is_option_word(word)) {
      const std::size_t read_before = out.options.size();
      const OptionWordRead read = read_option_word(grammar, words, i, out.options);
      if (read != OptionWordRead::Read) {
        out.missing_value = read == OptionWordRead::ValueMissing;
        out.unknown = true;
        out.unlisted = read == OptionWordRead::Unlisted && is_literal(word);
        return out;
      }
      for (std::size_t read = read_before; read < out.options.size(); ++read) {
        if (out.options[read].alone_length != 0) {
          out.bare_options.push_back({out.options[read].word, out.options[read].alone_length});
        }
      }
      // A word some grammars skip adds no option.
      if (out.options.size() > read_before &&
          in(grammar.ending_options, out.options.back().name)) {
        options_done = true;
        if (!grammar.permutes) break;
      }
      continue;
    }
    if (!grammar.permutes) {
      if (!grammar.options_after_first_operand || options_done || first_operand_read) break;
      first_operand_read = true;
      out.operands.push_back(i++);
      continue;
    }
    out.operands.push_back(i++);
  }
  out.first_operand = i;
  if (!grammar.permutes || options_done) {
    for (; i < words.size(); ++i) out.operands.push_back(i);
  }
  return out;
}

bool takes_next_word(const OptionGrammar& grammar, std::string_view word) {
  if (word.size() < 2 || word.front() != '-') return false;
  if (grammar.outer != nullptr) {
    const std::vector<Word> alone = {literal_word(std::string(word))};
    std::vector<ReadOption> read;
    std::size_t i = 0;
    if (read_own_option_word(grammar, alone, i, read) == OptionWordRead::Unlisted) {
      return takes_next_word(*grammar.outer, word);
    }
  }
  if (!word.starts_with("--") && in(grammar.value_names, word, grammar.sorted_names)) return true;
  if (word.starts_with("--")) {
    if (word.find('=') != std::string_view::npos) return false;
    const auto option = long_option_named(grammar, word);
    return option && in(grammar.value_names, *option, grammar.sorted_names);
  }
  for (std::size_t at = 1; at < word.size(); ++at) {
    if (contains(grammar.flag_letters, word[at])) continue;
    return contains(grammar.value_letters, word[at]) && at + 1 == word.size();
  }
  return false;
}

bool is_option(const ReadOption& option, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), option.name) != names.end();
}

std::string spelled_out(const ReadOption& option) {
  if (option.name == "+") return "+" + (option.value ? option.value->text : std::string());
  const bool letter = option.name.size() == 1;
  std::string text = letter ? "-" + option.name : option.name;
  // A head its value is glued to, dash and all ("--force-" of dpkg's
  // "--force-confold"), keeps it glued.
  const bool head = option.glued && option.name.starts_with("--") && option.name.ends_with('-');
  if (option.value)
    text += (letter || !option.name.starts_with("--") ? " " : head ? "" : "=") + option.value->text;
  return text;
}

}  // namespace vorandel_tools::policy::shell_line
