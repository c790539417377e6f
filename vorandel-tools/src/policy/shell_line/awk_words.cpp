// awk's words, as each awk takes them (see awk_words.h).

#include "policy/shell_line/awk_words.h"

#include <algorithm>
#include <cctype>

#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

bool is_option_word(const std::string& text) { return text.size() >= 2 && text.front() == '-'; }

bool is_long_option_word(const std::string& text) {
  return text.size() > 2 && text.starts_with("--");
}

// "name=value", where name is awk's: -v takes nothing else. gawk's names
// may be qualified by a namespace ("awk::name" is "name").
bool is_assignment(const Word& word, bool qualified = false) {
  if (!is_literal(word)) return true;  // known when the line runs; awk may take it
  const std::string& text = word.text;
  const std::size_t equals = text.find('=');
  if (equals == 0 || equals == std::string::npos) return false;
  const auto is_name = [](std::string_view name) {
    return !name.empty() && std::isdigit(static_cast<unsigned char>(name.front())) == 0 &&
           std::all_of(name.begin(), name.end(), [](char c) {
             return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
           });
  };
  const std::string_view name = std::string_view(text).substr(0, equals);
  const std::size_t colons = name.find("::");
  if (!qualified || colons == std::string_view::npos) return is_name(name);
  return is_name(name.substr(0, colons)) && is_name(name.substr(colons + 2));
}

// A word that may set a variable: -v's value, an operand. A name of
// another namespace is taken for the one of the program's by that name.
void note_assignment(AwkCall& call, const Word& word, bool qualified = false) {
  if (!is_assignment(word, qualified)) return;
  if (is_literal(word)) {
    const std::string name = word.text.substr(0, word.text.find('='));
    const std::size_t colons = name.find("::");
    call.assigned.push_back(colons == std::string::npos ? name : name.substr(colons + 2));
  } else {
    call.assigns_any = true;
  }
}

// The operands after the program, from `at`: files, and assignments.
void take_operands(AwkCall& call, std::span<const Word> words, std::size_t at, bool more,
                   bool qualified = false) {
  if (more) call.assigns_any = true;
  for (; at < words.size(); ++at) note_assignment(call, words[at], qualified);
}

// The word after the options: the program, where no option gave it.
void take_program(AwkCall& call, std::span<const Word> words, std::size_t at, bool more,
                  bool qualified = false) {
  if (at >= words.size()) {
    // xargs may give it; else there is none to run.
    (more ? call.unknown : call.refused) = true;
    return;
  }
  if (!is_literal(words[at])) {
    call.unknown = true;
    return;
  }
  call.sources.push_back(words[at].text);
  take_operands(call, words, at + 1, more, qualified);
}

// The value an option takes: the rest of its word, else the next word.
std::optional<Word> option_value(std::span<const Word> words, std::size_t& at, std::size_t from) {
  if (from < words[at].text.size()) return part_of(words[at], from);
  if (at + 1 >= words.size()) return std::nullopt;
  return words[++at];
}

// ---- the one true awk (macOS's) ----

AwkCall read_one_true_awk_words(std::span<const Word> words, bool more) {
  AwkCall call;
  std::size_t at = 0;
  for (; at < words.size(); ++at) {
    const Word& word = words[at];
    if (!is_literal(word)) {
      call.unknown = true;  // an option, or the program
      return call;
    }
    const std::string& text = word.text;
    if (!is_option_word(text)) break;
    if (text == "--") {
      ++at;
      break;
    }
    if (text == "-version" || text == "--version") {
      call.refused = true;
      return call;
    }
    const char letter = text[1];
    if (letter != 'f' && letter != 'F' && letter != 'v') continue;  // -d, -safe, and the rest
    const auto value = option_value(words, at, 2);
    if (!value) {
      (more ? call.unknown : call.refused) = true;
      return call;
    }
    if (letter == 'f') {
      call.unknown = true;  // the program in a file
      return call;
    }
    if (letter == 'v' && !is_assignment(*value)) {
      call.refused = true;
      return call;
    }
    if (letter == 'v') note_assignment(call, *value);
  }
  take_program(call, words, at, more);
  return call;
}

// ---- mawk (Debian's awk) ----

// What mawk's -W gives: its options, abbreviated, apart by ",".
void read_mawk_w_value(AwkCall& call, const Word& value) {
  if (!is_literal(value)) {
    call.unknown = true;  // -W exec, maybe
    return;
  }
  std::string_view rest = value.text;
  while (!rest.empty() && !call.refused && !call.unknown) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const std::size_t equals = item.find('=');
    const std::string_view name = item.substr(0, equals);
    if (name.empty()) continue;
    const auto abbreviates = [&](std::string_view option) {
      return name.size() <= option.size() &&
             std::equal(name.begin(), name.end(), option.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
             });
    };
    if (abbreviates("exec")) {
      call.unknown = true;  // the program in a file
    } else if (abbreviates("version") || abbreviates("help") || abbreviates("usage") ||
               abbreviates("dump")) {
      call.refused = true;  // it prints and exits
    } else if ((abbreviates("random") || abbreviates("sprintf")) &&
               (equals == std::string_view::npos || equals + 1 >= item.size() ||
                item[equals + 1] == '=')) {
      call.refused = true;  // a value it needs
    }
  }
}

AwkCall read_mawk_words(std::span<const Word> words, bool more, MawkLongOptions long_options) {
  constexpr std::string_view kForgiven[] = {"--lint", "--lint-old", "--posix", "--re-interval",
                                            "--traditional"};
  AwkCall call;
  bool long_options_passed = long_options == MawkLongOptions::Ignored;
  std::size_t at = 0;
  while (at < words.size()) {
    const Word& word = words[at];
    if (!is_literal(word)) {
      call.unknown = true;
      return call;
    }
    const std::string& text = word.text;
    if (text.empty() || text.front() != '-') break;
    if (text == "-") {
      call.refused = true;  // "-" before any program: no program at all
      return call;
    }
    if (is_long_option_word(text)) {
      const bool forgiven = is_one_of(text, kForgiven);
      if (long_options == MawkLongOptions::Allowed) {
        // Taken for "--": the options end, after a complaint that ends
        // mawk but for the forgiven.
        if (!forgiven) {
          call.refused = true;
          return call;
        }
        ++at;
        break;
      }
      if (!long_options_passed && !forgiven) {
        call.refused = true;
        return call;
      }
      long_options_passed = true;
      ++at;
      continue;
    }
    // Every option takes a value: the rest of its word, else the next one.
    const char letter = text[1];
    std::optional<Word> value;
    if (text.size() > 2) {
      value = part_of(word, 2);
    } else if (at + 1 < words.size()) {
      value = words[at + 1];
    } else if (letter != '-') {
      (more && contains("WFvf", letter) ? call.unknown : call.refused) = true;
      return call;
    }
    at += text.size() > 2 ? 1 : 2;
    switch (letter) {
      case '-':
        // "--": the program follows it.
        take_program(call, words, at - 1, more);
        return call;
      case 'W':
        read_mawk_w_value(call, *value);
        if (call.refused || call.unknown) return call;
        break;
      case 'v':
        if (!is_assignment(*value)) {
          call.refused = true;
          return call;
        }
        note_assignment(call, *value);
        break;
      case 'F':
        break;
      case 'f':
        call.unknown = true;  // the program in a file
        return call;
      default:
        call.refused = true;
        return call;
    }
  }
  take_program(call, words, at, more);
  return call;
}

// ---- gawk ----

constexpr ProgramOption kGawkOptions[] = {
    {'F', "field-separator", Arity::Required},
    {'f', "file", Arity::Required},
    {'v', "assign", Arity::Required},
    {'b', "characters-as-bytes"},
    {'c', "traditional"},
    {'C', "copyright"},
    {'d', "dump-variables", Arity::Optional},
    {'D', "debug", Arity::Optional},
    {'e', "source", Arity::Required},
    {'E', "exec", Arity::Required},
    {'g', "gen-pot"},
    {'h', "help"},
    {'i', "include", Arity::Required},
    {'I', "trace"},
    {'k', "csv"},  // gawk 5.3's
    {'l', "load", Arity::Required},
    {'L', "lint", Arity::Optional},
    {'n', "non-decimal-data"},
    {'N', {}},
    {'o', "pretty-print", Arity::Optional},
    {'O', "optimize"},
    {'p', "profile", Arity::Optional},
    {'M', "bignum"},
    {'P', "posix"},
    {'r', "re-interval"},
    {'S', "sandbox"},
    {'s', "no-optimize"},
    {'t', "lint-old"},
    {'V', "version"},
    // Long options that set a flag of gawk's: one given a value it does
    // not take ends the options, as one gawk does not know does.
    {'\0', "nostalgia"},
    {'\0', "use-lc-numeric"},
    {'T', "persist", Arity::Optional},
};

class GawkWords {
 public:
  GawkWords(std::span<const Word> words, bool more) : words_(words), more_(more) {}

  AwkCall read() {
    std::size_t at = 0;
    for (; at < words_.size() && !done(); ++at) {
      const Word& word = words_[at];
      if (!is_literal(word)) {
        call_.unknown = true;
        return call_;
      }
      const std::string& text = word.text;
      if (text == "--") {
        ++at;
        break;
      }
      if (!is_option_word(text)) break;
      if (!option_word(at)) break;  // the options end at one gawk does not know
    }
    if (done()) return call_;
    if (has_source_) {
      take_operands(call_, words_, at, more_, true);
    } else {
      take_program(call_, words_, at, more_, true);
    }
    return call_;
  }

 private:
  bool done() const { return call_.refused || call_.unknown || exec_; }

  // The options of the word at `at`; false where the options end there.
  bool option_word(std::size_t& at) {
    const std::string& text = words_[at].text;
    if (text[1] == 'W') return w_option(at, 2);
    ProgramOptionWord read = read_options(kGawkOptions, words_, at, true);
    // "-bW name": the rest of the group is -W's.
    if (read.stop == ProgramOptionWord::Stop::Unknown && !text.starts_with("--") &&
        read.given.size() + 1 < text.size() && text[read.given.size() + 1] == 'W') {
      for (const GivenOption& option : read.given) apply(*option.spec, option.value);
      return w_option(at, read.given.size() + 2);
    }
    for (const GivenOption& option : read.given) apply(*option.spec, option.value);
    switch (read.stop) {
      case ProgramOptionWord::Stop::None:
        return true;
      case ProgramOptionWord::Stop::Unknown:
        return unknown_option(text.starts_with("--"));
      case ProgramOptionWord::Stop::UnneededValue:
        if (sets_flag_only(text)) return unknown_option(true);
        call_.refused = true;
        return false;
      case ProgramOptionWord::Stop::MissingValue:
        (more_ ? call_.unknown : call_.refused) = true;
        return false;
    }
    return false;
  }

  static bool sets_flag_only(std::string_view text) {
    const ProgramOption* option =
        long_option_named(kGawkOptions, text.substr(2, text.find('=') - 2));
    return option != nullptr && option->letter == '\0';
  }

  // -W's value names a long option ("-W source=x", "-W source x"); one
  // gawk does not know is passed over.
  bool w_option(std::size_t& at, std::size_t from) {
    const auto value = option_value(words_, at, from);
    if (!value) {
      (more_ ? call_.unknown : call_.refused) = true;
      return false;
    }
    if (!is_literal(*value)) {
      call_.unknown = true;
      return false;
    }
    const std::string& text = value->text;
    const std::size_t equals = text.find('=');
    const std::string_view name = std::string_view(text).substr(0, equals);
    const ProgramOption* option = long_option_named(kGawkOptions, name);
    if (option == nullptr) {
      if (name.empty() || std::any_of(std::begin(kGawkOptions), std::end(kGawkOptions),
                                      [&](const ProgramOption& known) {
                                        return !known.name.empty() && known.name.starts_with(name);
                                      })) {
        return unknown_option(true);  // several it may abbreviate
      }
      return true;
    }
    std::optional<Word> option_value;
    if (equals != std::string::npos) {
      if (option->arity == Arity::None) {
        call_.refused = true;
        return false;
      }
      option_value = part_of(*value, equals + 1);
    } else if (option->arity == Arity::Required) {
      if (at + 1 >= words_.size()) {
        (more_ ? call_.unknown : call_.refused) = true;
        return false;
      }
      option_value = words_[++at];
    }
    apply(*option, option_value);
    return true;
  }

  // An option gawk does not know: POSIX-minded, it complains of a long one
  // and goes on, and refuses a letter; else the options end there, and
  // without -e there is no program.
  bool unknown_option(bool long_option) {
    if (posix_) {
      if (long_option) return true;
      call_.refused = true;
      return false;
    }
    if (!has_source_) call_.refused = true;
    return false;
  }

  void apply(const ProgramOption& option, const std::optional<Word>& value) {
    const bool literal = value && is_literal(*value);
    switch (option.letter) {
      case 'e':
        // gawk's program text, given in pieces; an empty one is passed over.
        if (!literal) {
          call_.unknown = true;
        } else if (!value->text.empty()) {
          call_.sources.push_back(value->text);
          has_source_ = true;
        }
        break;
      case 'f':
      case 'E':
        // Program text from a file.
        call_.unknown = true;
        exec_ = option.letter == 'E';
        break;
      case 'i':
      case 'l':
      case 'D':
        // A library found along AWKPATH, whose default starts with the
        // working folder; an extension loaded; a debugger's commands.
        call_.unknown = true;
        break;
      case 'v':
        if (value && !is_assignment(*value, true)) call_.refused = true;
        if (value) note_assignment(call_, *value, true);
        break;
      case 'd':
      case 'o':
      case 'p':
        // Its variables, program or profile, dumped to a file.
        if (!value || (literal && value->text.empty())) {
          call_.files.emplace_back(option.letter == 'd' ? "awkvars.out" : "awkprof.out");
        } else if (literal) {
          call_.files.push_back(value->text);
        } else {
          call_.unknown = true;
        }
        break;
      case 'h':
      case 'C':
      case 'V':
        call_.refused = true;  // it prints and exits
        break;
      case 'P':
        posix_ = true;
        break;
      default:
        break;
    }
  }

  std::span<const Word> words_;
  bool more_;
  AwkCall call_;
  bool has_source_ = false;  // by a non-empty -e
  bool posix_ = false;       // --posix given
  bool exec_ = false;        // -E ends the options
};

// ---- busybox awk ----

constexpr ProgramOption kBusyboxAwkOptions[] = {
    {'F', {}, Arity::Required}, {'v', {}, Arity::Required}, {'f', {}, Arity::Required},
    {'e', {}, Arity::Required}, {'W', {}, Arity::Required},
};

AwkCall read_busybox_awk_words(std::span<const Word> words, bool more) {
  AwkCall call;
  bool has_source = false;
  std::size_t at = 0;
  for (; at < words.size(); ++at) {
    const Word& word = words[at];
    if (!is_literal(word)) {
      call.unknown = true;
      return call;
    }
    if (word.text == "--") {
      ++at;
      break;
    }
    if (!is_option_word(word.text)) break;
    const ProgramOptionWord read = read_options(kBusyboxAwkOptions, words, at, false);
    if (read.stop != ProgramOptionWord::Stop::None) {
      (more && read.stop == ProgramOptionWord::Stop::MissingValue ? call.unknown : call.refused) =
          true;
      return call;
    }
    for (const GivenOption& option : read.given) {
      const Word& value = *option.value;
      if (option.spec->letter == 'f' || (option.spec->letter == 'e' && !is_literal(value))) {
        call.unknown = true;
        return call;
      }
      if (option.spec->letter == 'e') {
        call.sources.push_back(value.text);
        has_source = true;
      }
      if (option.spec->letter == 'v' && !is_assignment(value)) {
        call.refused = true;
        return call;
      }
      if (option.spec->letter == 'v') note_assignment(call, value);
    }
  }
  if (has_source) {
    take_operands(call, words, at, more);
  } else {
    take_program(call, words, at, more);
  }
  return call;
}

}  // namespace

bool has_long_option(std::span<const Word> words) {
  return std::any_of(words.begin(), words.end(),
                     [](const Word& word) { return is_long_option_word(word.text); });
}

AwkCall read_awk_words(Awk awk, std::span<const Word> words, bool more,
                       MawkLongOptions mawk_long_options) {
  switch (awk) {
    case Awk::Mawk:
      return read_mawk_words(words, more, mawk_long_options);
    case Awk::Gawk:
      return GawkWords(words, more).read();
    case Awk::OneTrue:
      return read_one_true_awk_words(words, more);
    case Awk::Busybox:
      return read_busybox_awk_words(words, more);
  }
  return {};
}

}  // namespace vorandel_tools::policy::shell_line
