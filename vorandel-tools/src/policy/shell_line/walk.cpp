// Walks the syntax tree of a line (syntax.h): every simple command it may
// run, with the words its program gets and the files its redirections
// write, and what its other constructs do: loops, functions and traps may
// run again, for and arithmetic set variables, arithmetic and [[ ]]
// evaluate them, substitutions run commands of their own.

#include <pwd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "policy/shell_line/parameter_table.h"
#include "policy/shell_line/parser.h"
#include "policy/shell_line/parser_internals.h"
#include "policy/shell_line/program_table.h"
#include "policy/shell_line/reading.h"
#include "policy/shell_line/syntax.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;
using util::is_one_of;

// What "~name" names: the home folder of that user, or of the line for "~";
// "~+" the directory the command runs in. None for "~-", the directory
// stack, and a home that may change.
std::optional<std::string> tilde_expansion(const LineState& state, const std::string& name,
                                           Dialect dialect) {
  if (name.empty()) {
    if (!state.home) return std::nullopt;
    return state.home->string();
  }
  // zsh looks "~name" up among its named directories first, which any
  // variable holding a path is ("d=/x; echo ~d"): unknown.
  if (dialect == Dialect::Zsh && name != "+") return std::nullopt;
  // "~+" is the directory the command runs in: where the line may be in
  // more than one, "." lands below each.
  if (name == "+") {
    if (state.directories && state.directories->size() == 1)
      return state.directories->front().string();
    return ".";
  }
  if (name.front() == '+' || name.front() == '-' ||
      vorandel_platform::is_ascii_digit(static_cast<unsigned char>(name.front()))) {
    return std::nullopt;
  }
  // A user with that name: their home folder; else the word stays as written.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0) {
    return std::nullopt;
  }
  if (found == nullptr) return "~" + name;
  return std::string(found->pw_dir);
}

// Whether a parameter is one element of a variable ("${a[1]}", zsh's
// "$a[-1]", "${a[i]}"): a subscript of one index or key, not "@" or "*"
// (every element), zsh's ranges ("1,2") or its flags ("(r)pattern").
bool is_element(const syntax::Parameter& parameter) {
  if (parameter.prefix != syntax::Parameter::Prefix::None || !parameter.op.empty() ||
      !parameter.subscript) {
    return false;
  }
  const std::string text = syntax::literal_text(*parameter.subscript);
  std::string_view index = text;
  if (index.starts_with('-') || index.starts_with('+')) index.remove_prefix(1);
  return !index.empty() && std::all_of(index.begin(), index.end(), is_name_character);
}

// The words a range of numbers in braces makes ("{1..3}", unquoted and
// alone in its word; in sh, which expands no braces, the word itself): a
// few numbers each, more any numbers. None for any other word.
std::optional<std::vector<Word>> brace_range(const syntax::Word& word, Dialect dialect) {
  constexpr unsigned kMaxNumbers = 16;
  if (word.parts.size() != 1) return std::nullopt;
  const auto* literal = std::get_if<syntax::Literal>(&word.parts.front());
  if (literal == nullptr || literal->quoted) return std::nullopt;
  const std::string& text = literal->text;
  const std::size_t dots = text.find("..");
  if (!text.starts_with('{') || !text.ends_with('}') || dots == std::string::npos) {
    return std::nullopt;
  }
  // Digits without a "0" before them (which pads every number).
  const auto bound = [](std::string_view digits) -> std::optional<unsigned> {
    if (!all_digits(digits) || digits.size() > 6 || (digits.size() > 1 && digits.front() == '0')) {
      return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(std::string(digits)));
  };
  const auto first = bound(std::string_view(text).substr(1, dots - 1));
  const auto last = bound(std::string_view(text).substr(dots + 2, text.size() - dots - 3));
  if (!first || !last) return std::nullopt;
  if (dialect == Dialect::Posix) return std::vector<Word>{literal_word(text)};
  const unsigned low = std::min(*first, *last);
  const unsigned high = std::max(*first, *last);
  if (high - low + 1 > kMaxNumbers) return std::vector<Word>{number_word(0)};
  std::vector<Word> numbers;
  for (unsigned number = low; number <= high; ++number)
    numbers.push_back(literal_word(std::to_string(number)));
  return numbers;
}

// Marks the word when its unquoted text may make other words: "*", "?",
// "[...]", "{a,b}", "{a..b}".
class GlobMarks {
 public:
  void read(std::string_view text, Word& word) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '*' || c == '?' || (c == ']' && bracket_) ||
          (brace_ && (c == ',' || (c == '.' && i + 1 < text.size() && text[i + 1] == '.')))) {
        word.globs = true;
      }
      if (c == '[') bracket_ = true;
      if (c == '{') brace_ = true;
    }
  }

 private:
  bool bracket_ = false;
  bool brace_ = false;
};

// Whether a substitution's one command prints a here-document's or
// here-string's text, the line's own: cat of it, or zsh's redirection
// without a command, which runs cat.
bool prints_here_text(const syntax::List& commands) {
  if (commands.pipelines.size() != 1 || commands.pipelines.front().commands.size() != 1) {
    return false;
  }
  const syntax::Command& command = commands.pipelines.front().commands.front();
  const auto* simple = std::get_if<syntax::SimpleCommand>(&command.node);
  if (simple == nullptr || !command.redirections.empty() || simple->redirections.empty() ||
      (!simple->words.empty() && syntax::literal_text(simple->words.front()) != "cat")) {
    return false;
  }
  return std::all_of(simple->redirections.begin(), simple->redirections.end(),
                     [](const syntax::Redirection& redirection) {
                       return is_one_of(redirection.op, {"<<", "<<-", "<<<"});
                     });
}

// What echo or printf prints of words known as written (see printed_text),
// its newlines at the end cut off; none where a NUL is in it, which shells
// keep or drop apart.
std::optional<std::string> printed_words(const std::vector<Word>& words) {
  if (!std::all_of(words.begin(), words.end(), is_literal)) return std::nullopt;
  auto text = printed_text(words, {});
  if (!text || contains(*text, '\0')) return std::nullopt;
  while (text->ends_with('\n')) text->pop_back();
  return text;
}

class Walker {
 public:
  Walker(LineState& state, const CommandPlace& place) : state_(state), place_(place) {}

  void list(const syntax::List& list, bool repeats);
  void list(const std::shared_ptr<const syntax::List>& list, bool repeats);
  // A word as its command gets it; with `walk`, the commands and arithmetic
  // of its expansions are read too.
  Word word(const syntax::Word& syntax, bool repeats, bool walk = true);
  // A word as an assignment gives it to a variable: never split, and the
  // positional parameters (zsh's arrays too) joined into one text.
  Word assigned(const syntax::Word& syntax, bool repeats);
  void arithmetic(const syntax::Word& expression, bool repeats);
  bool may_give_option(const syntax::Parameter& parameter, const std::string& name, bool repeats);
  std::optional<std::vector<std::int64_t>> arithmetic_values_of(const syntax::Word& expression,
                                                                bool repeats);
  std::optional<std::vector<Word>> printer_words(const syntax::List& commands, bool repeats);
  std::optional<std::string> given_input(const std::vector<syntax::Redirection>& redirections,
                                         bool repeats);
  void assignment(const syntax::Assignment& assignment, bool repeats);

 private:
  void command(const syntax::Command& command, bool repeats);
  void node(const syntax::Command& command, bool repeats);
  CommandInput own_input(const std::vector<syntax::Redirection>& redirections, bool repeats);
  void simple(const syntax::SimpleCommand& command, bool repeats);
  bool judged_before(const syntax::SimpleCommand& command, bool repeats);
  void null_command(const syntax::SimpleCommand& command);
  void conditional(const syntax::Conditional& conditional, bool repeats);
  void redirections(const std::vector<syntax::Redirection>& redirections,
                    std::vector<OutputRedirection>& writes, bool repeats);
  bool reads_target_again(const syntax::Redirection& redirection) const;
  bool read_target_again(const syntax::Redirection& redirection, const Word& first,
                         std::vector<OutputRedirection>& writes, bool repeats);
  void parameter(const syntax::Parameter& parameter, Word& out, bool repeats, bool walk);
  std::optional<std::vector<std::string>> split_texts(const syntax::Word& syntax, bool repeats);
  void nested(const syntax::List& list, bool repeats);
  // A word's start zsh replaces by a program's path ("=rm").
  bool equals_expansion(const syntax::Word& word) const {
    if (place_.dialect != Dialect::Zsh || word.parts.empty()) return false;
    const auto* first = std::get_if<syntax::Literal>(&word.parts.front());
    return first != nullptr && !first->quoted && first->text.starts_with('=') &&
           (first->text.size() >= 2 || word.parts.size() >= 2);
  }
  CommandPlace at(bool repeats) const {
    CommandPlace place = place_;
    place.repeats = place_.repeats || repeats;
    return place;
  }
  // bash and sh split what an unquoted expansion gives into fields, but in
  // an assignment; zsh does not, by its default options.
  bool splits_fields() const { return place_.dialect != Dialect::Zsh && !assigning_; }
  bool gives_values_apart(const syntax::Parameter& parameter) const;

  LineState& state_;
  const CommandPlace& place_;
  // Reading the value of an assignment.
  bool assigning_ = false;
  // What the command walked reads from the pipe before it; whether it
  // prints into a pipe, and what the last simple command walked prints
  // into one, where its words give it. Where they do not, whether it is
  // the line's own text all the same (echo's or printf's).
  std::optional<std::string> piped_input_;
  bool piped_line_text_ = false;
  bool pipes_ = false;
  // The command walked reads the pipe of the one before it.
  bool piped_ = false;
  std::optional<std::string> printed_;
  bool printed_line_text_ = false;
};

void Walker::list(const std::shared_ptr<const syntax::List>& list, bool repeats) {
  // A construct the parse stopped inside may lack its body.
  if (list) this->list(*list, repeats);
}

void Walker::list(const syntax::List& list, bool repeats) {
  for (const auto& pipeline : list.pipelines) {
    std::optional<std::string> piped;
    bool piped_line_text = false;
    for (const auto& command : pipeline.commands) {
      piped_input_ = std::move(piped);
      piped_line_text_ = piped_line_text;
      pipes_ = &command != &pipeline.commands.back();
      piped_ = &command != &pipeline.commands.front();
      printed_.reset();
      printed_line_text_ = false;
      this->command(command, repeats);
      // Only a simple command's own words give what it prints.
      piped.reset();
      piped_line_text = false;
      if (std::holds_alternative<syntax::SimpleCommand>(command.node)) {
        piped = std::move(printed_);
        piped_line_text = printed_line_text_;
      }
    }
  }
  piped_input_.reset();
  piped_line_text_ = false;
  pipes_ = false;
  piped_ = false;
  printed_.reset();
  printed_line_text_ = false;
}

// Commands inside a substitution run in a subshell of their own, on their
// own level.
void Walker::nested(const syntax::List& list, bool repeats) {
  if (place_.nesting + 1 > kMaxNesting) {
    state_.opaque();
    return;
  }
  CommandPlace inner = at(repeats);
  ++inner.nesting;
  Walker(state_, inner).list(list, false);
}

void Walker::command(const syntax::Command& command, bool repeats) {
  std::vector<OutputRedirection> writes;
  redirections(command.redirections, writes, repeats);
  for (const auto& write : writes) record_write(state_, write.target, state_.directories);
  if (!std::holds_alternative<syntax::SimpleCommand>(command.node)) {
    // The commands of a compound command that reads a pipe or a file read
    // that, where they have no input of their own.
    const CommandInput input = own_input(command.redirections, repeats);
    if (input.given()) {
      CommandPlace inner = at(false);
      inner.input = &input;
      Walker(state_, inner).node(command, repeats);
      return;
    }
  }
  node(command, repeats);
}

void Walker::node(const syntax::Command& command, bool repeats) {
  std::visit(
      [&](const auto& node) {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, syntax::SimpleCommand>) {
          simple(node, repeats);
        } else if constexpr (std::is_same_v<Node, syntax::Subshell> ||
                             std::is_same_v<Node, syntax::Group>) {
          list(node.body, repeats);
        } else if constexpr (std::is_same_v<Node, syntax::If>) {
          for (const auto& branch : node.branches) {
            list(branch.condition, repeats);
            list(branch.body, repeats);
          }
          list(node.otherwise, repeats);
        } else if constexpr (std::is_same_v<Node, syntax::Loop>) {
          list(node.condition, true);
          list(node.body, true);
        } else if constexpr (std::is_same_v<Node, syntax::For>) {
          const Word name = literal_word(node.variable);
          if (node.select) {
            // What the user types, and the item it chose.
            set_variable(state_, literal_word("REPLY"), std::nullopt, at(repeats));
            set_variable(state_, name, std::nullopt, at(repeats));
          } else if (!node.words) {
            Word positional = literal_word("$@");
            positional.expands = true;
            positional.variables = {"@"};
            positional.pieces = {{Piece::Kind::Variable, "@", place_.dialect}};
            set_variable(state_, name, positional, at(repeats));
          }
          for (const auto& syntax_word : node.words.value_or(std::vector<syntax::Word>{})) {
            if (const auto numbers = brace_range(syntax_word, place_.dialect)) {
              for (const Word& number : *numbers) {
                if (!node.select) set_variable(state_, name, number, at(repeats));
              }
              continue;
            }
            Word value = word(syntax_word, repeats);
            // A file's name a glob found may be any text (its shape stays
            // the glob's pattern).
            if (value.globs) value.any_output = true;
            if (!node.select) set_variable(state_, name, value, at(repeats));
          }
          list(node.body, true);
        } else if constexpr (std::is_same_v<Node, syntax::ArithmeticFor>) {
          arithmetic(node.init, repeats);
          arithmetic(node.test, true);
          arithmetic(node.step, true);
          list(node.body, true);
        } else if constexpr (std::is_same_v<Node, syntax::Case>) {
          word(node.subject, repeats);
          for (const auto& item : node.items) {
            for (const auto& pattern : item.patterns) word(pattern, repeats);
            list(item.body, repeats);
          }
        } else if constexpr (std::is_same_v<Node, syntax::FunctionDefinition>) {
          // Run whenever it is called, with the arguments of its calls; in
          // zsh "$0" is its name there.
          state_.functions.insert(node.name);
          if (place_.dialect == Dialect::Zsh) {
            set_variable(state_, literal_word("0"), literal_word(node.name), at(repeats));
          }
          if (node.body) this->command(*node.body, true);
        } else if constexpr (std::is_same_v<Node, syntax::Conditional>) {
          conditional(node, repeats);
        } else if constexpr (std::is_same_v<Node, syntax::ArithmeticCommand>) {
          arithmetic(node.expression, repeats);
        } else if constexpr (std::is_same_v<Node, syntax::Coprocess>) {
          set_variable(state_, literal_word(node.name), number_word(0), at(repeats));
          note_array(state_, node.name);  // its two descriptors
          set_variable(state_, literal_word(node.name + "_PID"), number_word(0), at(repeats));
          if (node.body) this->command(*node.body, repeats);
        }
      },
      command.node);
}

void Walker::simple(const syntax::SimpleCommand& command, bool repeats) {
  if (judged_before(command, repeats)) return;
  for (const auto& assignment : command.assignments) this->assignment(assignment, repeats);
  const bool declares =
      !command.words.empty() && is_declaration_builtin(plain_text(command.words.front()));

  std::vector<Word> words;
  words.reserve(command.words.size());
  for (const auto& syntax_word : command.words) {
    if (declares && syntax_word.assignment) {
      // Read through its assignment; the word keeps it as a mark of that,
      // unsplit as the value is.
      assignment(*syntax_word.assignment, repeats);
      words.push_back(unsplit(word(syntax_word, repeats, false)));
      continue;
    }
    Word converted = word(syntax_word, repeats);
    converted.assignment = nullptr;
    words.push_back(std::move(converted));
  }
  std::vector<OutputRedirection> writes;
  redirections(command.redirections, writes, repeats);
  give_printed_text(state_, words, command.redirections, writes);
  if (words.empty()) {
    for (const auto& write : writes) record_write(state_, write.target, state_.directories);
    if (place_.dialect == Dialect::Zsh && command.assignments.empty()) null_command(command);
    return;
  }
  // What it prints into a pipe, unless it sends it elsewhere, or a function
  // of the line by its name prints in its stead.
  const auto sends_output = [](const syntax::Redirection& redirection) {
    return redirection.descriptor.value_or(1) == 1 &&
           is_one_of(redirection.op, {">", ">>", ">|", "&>", "&>>", ">&", "<>"});
  };
  if (pipes_ && is_one_of(words.front().text, {"echo", "printf", "print", "cat"}) &&
      std::none_of(command.redirections.begin(), command.redirections.end(), sends_output) &&
      !state_.functions.contains(words.front().text)) {
    printed_ = printed_text(words, command.redirections);
    printed_line_text_ = !printed_ && words.front().text != "cat";
  }
  take_command(state_, std::move(words), writes, at(repeats),
               own_input(command.redirections, repeats));
}

// What a command reads: what its redirections give it, else the pipe's.
CommandInput Walker::own_input(const std::vector<syntax::Redirection>& redirections, bool repeats) {
  CommandInput input;
  const syntax::Redirection* last = nullptr;
  for (const auto& redirection : redirections) {
    if (redirection.descriptor.value_or(0) == 0 &&
        is_one_of(redirection.op, {"<", "<<", "<<-", "<<<", "<>", "<&"})) {
      last = &redirection;
    }
  }
  if (last != nullptr) {
    input.text = given_input(redirections, repeats);
    if (!input.text && is_one_of(last->op, {"<", "<>"})) {
      input.file = word(last->target, repeats, false);
    } else if (!input.text) {
      input.elsewhere = true;
    }
  } else if (piped_) {
    input.text = piped_input_;
    input.line_text = piped_line_text_;
    input.elsewhere = !piped_input_ && !piped_line_text_;
  }
  return input;
}

// The whole text a command's input holds where its last input redirection
// gives it: a here-document or here-string whose expansions have the one
// value they may (an unquoted here-document's "$HOME"); none where it reads
// a file, or text known only when the line runs.
std::optional<std::string> Walker::given_input(const std::vector<syntax::Redirection>& redirections,
                                               bool repeats) {
  std::optional<std::string> text;
  for (const auto& redirection : redirections) {
    if (redirection.descriptor && *redirection.descriptor != 0) continue;
    if (is_one_of(redirection.op, {"<<", "<<-", "<<<"})) {
      const syntax::Word& given =
          redirection.here_document ? redirection.here_document->body : redirection.target;
      text = syntax::literal_text(given);
      if (!std::all_of(given.parts.begin(), given.parts.end(), [](const auto& part) {
            return std::holds_alternative<syntax::Literal>(part);
          })) {
        // Expanded as in double quotes: neither split nor globbed.
        const bool was_assigning = std::exchange(assigning_, true);
        const auto known = known_text(word(given, repeats, false));
        assigning_ = was_assigning;
        text = known && !contains(*known, kDigitsMark) ? known : std::nullopt;
      }
      if (text && redirection.op == "<<<") *text += '\n';
    } else if (is_one_of(redirection.op, {"<", "<>", "<&"})) {
      text.reset();
    }
  }
  return text;
}

// Whether the second pass has judged this very command, spelled alike and
// standing alike, before: its judgement is then the same (that pass changes
// nothing a command's judgement depends on: the directories, variables and
// functions are the whole line's), and a line that repeats a command pays
// for it once. A command with a here-document, whose body stands apart from
// its text, is judged each time.
bool Walker::judged_before(const syntax::SimpleCommand& command, bool repeats) {
  if (!state_.judging() || command.source.empty()) return false;
  if (std::any_of(command.redirections.begin(), command.redirections.end(),
                  [](const syntax::Redirection& redirection) {
                    return redirection.here_document != nullptr;
                  })) {
    return false;
  }
  const CommandPlace place = at(repeats);
  std::string key(command.source);
  key += '\0';
  for (const int field :
       {static_cast<int>(place.dialect), static_cast<int>(place.in_shell_line),
        static_cast<int>(place.shell_syntax), static_cast<int>(place.repeats), place.nesting}) {
    key += std::to_string(field) + ",";
  }
  key += std::to_string(reinterpret_cast<std::uintptr_t>(place.run_in)) + ",";
  key += std::to_string(reinterpret_cast<std::uintptr_t>(place.input));
  return !state_.judged_commands.insert(std::move(key)).second;
}

// zsh runs redirections without a command through a program: $NULLCMD
// ("cat"), or for a lone input redirection $READNULLCMD (a pager: "pager"
// on Debian, "more" elsewhere). The line setting either is not read.
void Walker::null_command(const syntax::SimpleCommand& command) {
  if (!state_.judging()) return;
  // READNULLCMD stands in for one "<" of any descriptor; a here-document or
  // a here-string is NULLCMD's, as every other redirection is, and so is "<"
  // from a process substitution alone ("< <(list)"), which zsh reads as a pipe.
  const auto from_pipe = [](const syntax::Word& target) {
    return target.parts.size() == 1 &&
           std::holds_alternative<syntax::ProcessSubstitution>(target.parts.front());
  };
  const bool reads_only = command.redirections.size() == 1 &&
                          command.redirections.front().op == "<" &&
                          !from_pipe(command.redirections.front().target);
  for (const std::string_view program : reads_only ? std::vector<std::string_view>{"pager", "more"}
                                                   : std::vector<std::string_view>{"cat"}) {
    state_.out.commands.push_back({std::string(program), place_.in_shell_line});
  }
}

void Walker::assignment(const syntax::Assignment& assignment, bool repeats) {
  if (assignment.subscript) {
    arithmetic(*assignment.subscript, repeats);
    note_array(state_, assignment.name);
  }
  const Word name = literal_word(assignment.name);
  if (!assignment.elements) {
    set_variable(state_, name, assigned(assignment.value, repeats), at(repeats));
    return;
  }
  note_array(state_, assignment.name);
  for (const auto& element : *assignment.elements) {
    if (element.subscript) arithmetic(*element.subscript, repeats);
    set_variable(state_, name, word(element.value, repeats), at(repeats));
  }
}

void Walker::conditional(const syntax::Conditional& conditional, bool repeats) {
  // No word of [[ ]] is globbed or brace-expanded: a pattern's text is what
  // is evaluated.
  std::vector<Word> terms;
  for (const auto& term : conditional.terms) {
    terms.push_back(unsplit(word(term, repeats)));
    terms.back().globs = false;
  }
  // An operator is one unquoted word as written (zsh's "=~" is no "=name").
  const auto is_operator = [&](std::size_t i, std::initializer_list<std::string_view> names) {
    if (i >= terms.size() || conditional.terms[i].parts.size() != 1) return false;
    const auto* literal = std::get_if<syntax::Literal>(&conditional.terms[i].parts.front());
    return literal != nullptr && !literal->quoted && is_one_of(literal->text, names);
  };
  for (std::size_t i = 0; i < terms.size(); ++i) {
    // A match leaves what it matched in the shell's own variables.
    if (is_operator(i, {"=~"})) {
      set_variable(state_, literal_word("BASH_REMATCH"), std::nullopt, at(repeats));
      if (place_.dialect == Dialect::Zsh) {
        for (const char* matched : {"MATCH", "MBEGIN", "MEND", "match", "mbegin", "mend"})
          set_variable(state_, literal_word(matched), std::nullopt, at(repeats));
      }
    }
    // Both sides of an arithmetic comparison are evaluated; "-v" reads a
    // variable's name, subscript and all.
    if (is_operator(i, {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"})) {
      if (i > 0) evaluate_word(state_, terms[i - 1], at(repeats));
      if (i + 1 < terms.size()) evaluate_word(state_, terms[i + 1], at(repeats));
    }
    if (is_operator(i, {"-v"}) && i + 1 < terms.size()) {
      evaluate_name(state_, terms[i + 1], at(repeats));
    }
  }
}

void Walker::redirections(const std::vector<syntax::Redirection>& redirections,
                          std::vector<OutputRedirection>& writes, bool repeats) {
  for (const auto& redirection : redirections) {
    // bash splits a redirection's word (more than one field is an error);
    // sh does not.
    Word target = word(redirection.target, repeats);
    if (place_.dialect == Dialect::Posix) target = unsplit(std::move(target));
    if (redirection.here_document && !redirection.here_document->literal) {
      word(redirection.here_document->body, repeats);
    }
    if (!redirection.descriptor_variable.empty()) {
      // bash chooses the lowest free from 10 on.
      set_variable(state_, literal_word(redirection.descriptor_variable), number_word(0),
                   at(repeats));
      // bash before 4.1 (macOS's /bin/bash is 3.2) takes "{name}" for a word
      // of the command, which may name the script or program it runs (".
      // {fd}>f", "exec {fd}>f"): a file the line writes by that name is not
      // read.
      state_.runs_by_name.push_back(
          {"{" + redirection.descriptor_variable + "}", ScriptRun::Kind::AsIs, place_.dialect});
    }
    if (reads_target_again(redirection) &&
        read_target_again(redirection, target, writes, repeats)) {
      continue;
    }
    note_descriptor(state_, redirection, target);
    const std::string& op = redirection.op;
    // ">&2" and ">&-" duplicate or close a descriptor; ">& file" writes.
    const bool duplicates = (op == ">&" || op == "<&") && is_literal(target) &&
                            (all_digits(target.text) || target.text == "-");
    if (duplicates || op == "<&") continue;
    if (is_one_of(op, {">", ">>", ">|", "<>", "&>", "&>>", ">&"})) {
      writes.push_back({op, std::move(target), redirection.descriptor});
    }
  }
}

// bash reads the word of ">&" (or "1>&", without "{name}") twice where it
// names no descriptor: it expands it, makes the redirection "&>" to the text
// it got, as a word no line spelled, and expands that again. Quotes, "$",
// backquotes and a "~" in the text take effect then: "echo k >& '$(rm -f
// v)'" runs rm, "echo k >& '~/.ssh/k'" writes ~/.ssh/k. A word that ends in
// "-" (as written) moves a descriptor, and is never a file. zsh and dash read
// the word once; bash in POSIX mode reads it twice too.
bool Walker::reads_target_again(const syntax::Redirection& redirection) const {
  if (place_.dialect != Dialect::Bash || redirection.op != ">&" ||
      !redirection.descriptor_variable.empty() || redirection.descriptor.value_or(1) != 1 ||
      redirection.target.parts.empty()) {
    return false;
  }
  const auto* last = std::get_if<syntax::Literal>(&redirection.target.parts.back());
  return last == nullptr || last->quoted || !last->text.ends_with('-');
}

// The second reading of a ">&" word (see reads_target_again): each text
// the first may give read again as a word, the commands of its
// substitutions with it, and written as "&>" writes. False where that
// reading gives every text back as it is. A text that cannot be known may
// hold any code, and a glob may find a file so named.
bool Walker::read_target_again(const syntax::Redirection& redirection, const Word& first,
                               std::vector<OutputRedirection>& writes, bool repeats) {
  const auto changes = [](std::string_view text) {
    return text.starts_with('~') || text.find_first_of("$`\\'\"*?[{<>") != std::string_view::npos;
  };
  if (is_literal(first) && !changes(first.text)) return false;
  const std::vector<PossibleText> texts = possible_texts(state_, first);
  if (first.globs || std::any_of(texts.begin(), texts.end(),
                                 [](const PossibleText& text) { return text.any_part; })) {
    if (state_.judging()) state_.opaque();
    return false;
  }
  if (std::none_of(texts.begin(), texts.end(),
                   [&](const PossibleText& text) { return changes(text.text); })) {
    return false;
  }
  syntax::Redirection both = redirection;
  both.op = "&>";
  for (const PossibleText& text : texts) {
    // bash refuses an empty word; a descriptor's number duplicates it, "-"
    // closes it.
    if (text.text.empty()) continue;
    if (all_digits(text.text) || text.text == "-") {
      note_descriptor(state_, redirection, literal_word(text.text));
      continue;
    }
    Word file = literal_word(text.text);
    if (changes(text.text)) {
      const ParsedWord parsed = parse_word_text(text.text, place_.dialect, state_.budget);
      if (!parsed.complete) state_.opaque();
      note_text_read(state_, place_.dialect, parsed.by_locale);
      file = word(parsed.word, repeats);
    }
    note_descriptor(state_, both, file);
    writes.push_back({redirection.op, std::move(file), redirection.descriptor});
  }
  return true;
}

Word Walker::word(const syntax::Word& syntax, bool repeats, bool walk) {
  Word out;
  GlobMarks globs;
  // The pieces of values given apart, each a word of its own.
  std::vector<std::size_t> apart;
  const auto piece = [&](Piece::Kind kind, std::string text, bool split = false,
                         std::uint8_t number_forms = 0) {
    if (kind == Piece::Kind::Literal && !out.pieces.empty() &&
        out.pieces.back().kind == Piece::Kind::Literal && out.pieces.back().split == split) {
      out.pieces.back().text += text;
      out.pieces.back().number_forms |= number_forms;
      return;
    }
    out.pieces.push_back({kind, std::move(text), Dialect::Bash, split, number_forms});
  };
  for (const auto& part : syntax.parts) {
    if (const auto* literal = std::get_if<syntax::Literal>(&part);
        literal != nullptr && &part == &syntax.parts.front() && equals_expansion(syntax)) {
      // zsh's "=name": the path where the shell finds the program name
      // (a name holding "/" is that path itself), before any program sees
      // the word. Where the name is known text, the word names that program.
      const std::string name = literal->text.substr(1);
      globs.read(name, out);
      if (name.find('/') != std::string::npos) {
        out.text += name;
        piece(Piece::Kind::Literal, name);
        continue;
      }
      out.text += "…/" + name;
      out.expands = true;
      piece(Piece::Kind::Unknown, {});
      piece(Piece::Kind::Literal, "/" + name);
      const std::string whole = syntax::literal_text(syntax);
      if (!whole.empty()) out.found_program = whole.substr(1);
    } else if (literal != nullptr) {
      out.text += literal->text;
      piece(Piece::Kind::Literal, literal->text);
      if (literal->quoted) {
        out.quoted = true;
      } else {
        globs.read(literal->text, out);
      }
      if (holds_expansion(literal->text)) out.holds_code = true;
    } else if (const auto* tilde = std::get_if<syntax::Tilde>(&part)) {
      // zsh's "~[name]" is what a function of the shell's makes of name.
      if (place_.dialect == Dialect::Zsh && tilde->name.starts_with('[')) state_.opaque();
      if (const auto expanded = tilde_expansion(state_, tilde->name, place_.dialect)) {
        out.text += *expanded;
        piece(Piece::Kind::Literal, *expanded);
      } else {
        out.text += "~" + tilde->name;
        out.expands = true;
        piece(Piece::Kind::Unknown, {});
      }
    } else if (const auto* parameter = std::get_if<syntax::Parameter>(&part)) {
      this->parameter(*parameter, out, repeats, walk);
      if (gives_values_apart(*parameter)) apart.push_back(out.pieces.size() - 1);
    } else if (const auto* substitution = std::get_if<syntax::CommandSubstitution>(&part)) {
      if (walk) nested(*substitution->body, repeats);
      const bool split = splits_fields() && !substitution->quoted;
      const WordTexts texts_of = [&](const syntax::Word& argument) {
        return split_texts(argument, repeats);
      };
      // zsh too splits what a command prints.
      const bool printed_splits = !substitution->quoted && !assigning_;
      if (substitution->quoted) out.quoted = true;
      const auto printer = printer_words(*substitution->body, repeats);
      if (const auto text = printer ? printed_words(*printer) : std::nullopt) {
        // Text echo or printf prints of its literal words, its newlines at
        // the end cut off.
        out.text += *text;
        out.expands = true;
        piece(Piece::Kind::Literal, *text, printed_splits);
        continue;
      }
      const auto printed = printed_numbers(*substitution->body, state_.functions, texts_of);
      if (printed && (!printed->any_lines || printed_splits)) {
        // Numbers: where they name a file, the file stays where the rest
        // of the word puts it (its text shows a number not known as "0").
        std::string shown = printed->text;
        std::replace(shown.begin(), shown.end(), kDigitsMark, '0');
        out.text += shown;
        out.expands = true;
        piece(Piece::Kind::Literal, printed->text, printed_splits, printed->number_forms);
        // A file the line writes by the program's name, run in its stead,
        // prints anything.
        if (walk) {
          state_.runs_by_name.push_back({printed->program, ScriptRun::Kind::AsIs, place_.dialect});
        }
        continue;
      }
      out.text += "$(…)";
      out.expands = true;
      piece(Piece::Kind::Unknown, {}, split);
      // What echo, printf or zsh's print prints that the reader does not
      // decode is the line's own text all the same ("\\055e", "%c", "--"),
      // as is a here-document's that cat prints.
      out.pieces.back().line_text = printer.has_value() || prints_here_text(*substitution->body);
      if (!prints_only_known_text(*substitution->body, state_.functions, texts_of)) {
        out.any_output = true;
      }
    } else if (const auto* process = std::get_if<syntax::ProcessSubstitution>(&part)) {
      if (walk) nested(*process->body, repeats);
      out.text += process->output ? ">(…)" : "<(…)";
      out.expands = true;
      piece(Piece::Kind::Literal, "/dev/fd/63");  // a file name the shell makes
    } else if (const auto* arithmetic = std::get_if<syntax::Arithmetic>(&part)) {
      if (walk) this->arithmetic(*arithmetic->expression, repeats);
      out.expands = true;
      if (arithmetic->quoted) out.quoted = true;
      const bool split = splits_fields() && !arithmetic->quoted;
      const auto values = arithmetic_values_of(*arithmetic->expression, repeats);
      if (values && values->size() == 1) {
        const std::string value = std::to_string(values->front());
        out.text += value;
        piece(Piece::Kind::Literal, value, split);
        continue;
      }
      out.text += "$((…))";
      const std::uint8_t forms = !values               ? arithmetic_number_forms(place_.dialect)
                                 : values->front() < 0 ? kSignedNumber
                                                       : 0;
      piece(Piece::Kind::Literal, std::string(1, kDigitsMark), split, forms);
    } else if (std::holds_alternative<syntax::Nul>(part)) {
      // What it leaves of the word depends on who gets it.
      out.text += "$'\\0'";
      out.quoted = true;
      out.expands = true;
      out.any_output = true;
      piece(Piece::Kind::Unknown, {});
    }
  }
  out.assignment = syntax.assignment;
  // An assignment's value is no pattern: "x=*.txt" holds "*.txt".
  if (assigning_) out.globs = false;
  // Values given apart ("$@") with other text in the word make words of
  // their own and join the text at either end ("x$@y" is "xA", "B", "Cy"):
  // which texts stand together is not followed.
  if (apart.empty()) return out;
  const auto other_text = [&](std::size_t at) {
    return std::find(apart.begin(), apart.end(), at) == apart.end() &&
           !(out.pieces[at].kind == Piece::Kind::Literal && out.pieces[at].text.empty());
  };
  bool mixed = false;
  for (std::size_t at = 0; at < out.pieces.size(); ++at) mixed = mixed || other_text(at);
  if (mixed) {
    for (const std::size_t at : apart) out.pieces[at].kind = Piece::Kind::Unknown;
  }
  return out;
}

// The values arithmetic gives, where they are known (see
// arithmetic_values). Only the second pass knows every value the line gives
// the names in it: the first takes any number, which covers what the
// second finds.
std::optional<std::vector<std::int64_t>> Walker::arithmetic_values_of(
    const syntax::Word& expression, bool repeats) {
  if (!state_.judging()) return std::nullopt;
  // Expanded as in double quotes: neither split nor globbed.
  const bool was_assigning = std::exchange(assigning_, true);
  const Word text = word(expression, repeats, false);
  assigning_ = was_assigning;
  return arithmetic_values(state_, text, place_.dialect);
}

// The words of a substitution's one command where it is echo, printf or
// zsh's print (and no function of the line's by that name), as it gets
// them; none for any other.
std::optional<std::vector<Word>> Walker::printer_words(const syntax::List& commands, bool repeats) {
  if (commands.pipelines.size() != 1 || commands.pipelines.front().commands.size() != 1) {
    return std::nullopt;
  }
  const syntax::Command& command = commands.pipelines.front().commands.front();
  const auto* simple = std::get_if<syntax::SimpleCommand>(&command.node);
  if (simple == nullptr || !command.redirections.empty() || !simple->redirections.empty() ||
      simple->words.empty() ||
      !is_one_of(syntax::literal_text(simple->words.front()), {"echo", "printf", "print"})) {
    return std::nullopt;
  }
  // Words of a command in a substitution, whatever the substitution stands in.
  const bool was_assigning = std::exchange(assigning_, false);
  std::vector<Word> words;
  for (const syntax::Word& syntax_word : simple->words)
    words.push_back(word(syntax_word, repeats, false));
  assigning_ = was_assigning;
  const std::string& program = words.front().text;
  if (!is_literal(words.front()) || !is_one_of(program, {"echo", "printf", "print"}) ||
      state_.functions.contains(program)) {
    return std::nullopt;
  }
  return words;
}

Word Walker::assigned(const syntax::Word& syntax, bool repeats) {
  const bool was_assigning = std::exchange(assigning_, true);
  Word value = word(syntax, repeats);
  assigning_ = was_assigning;
  return value;
}

// The texts a word may have, each field where the shell splits it; none
// where some may be any text, or a glob's names are the disk's.
std::optional<std::vector<std::string>> Walker::split_texts(const syntax::Word& syntax,
                                                            bool repeats) {
  // A word of a command in a substitution, whatever the substitution stands in.
  const bool was_assigning = std::exchange(assigning_, false);
  const Word converted = word(syntax, repeats, false);
  assigning_ = was_assigning;
  if (converted.globs) return std::nullopt;
  std::vector<std::string> parts;
  for (const PossibleText& text : possible_texts(state_, converted)) {
    if (text.any_part) return std::nullopt;
    if (!text.text.empty()) parts.push_back(text.text);
  }
  return parts;
}

// Whether a parameter gives several values, each a word of its own: "$@"
// (quoted or not) and an unquoted "$*", and in zsh an array unquoted.
bool Walker::gives_values_apart(const syntax::Parameter& parameter) const {
  if (parameter.prefix != syntax::Parameter::Prefix::None || parameter.subscript ||
      !parameter.op.empty() || assigning_) {
    return false;
  }
  if (parameter.name == "@") return true;
  const bool whole =
      parameter.name == "*" ||
      (place_.dialect == Dialect::Zsh && may_be_array(state_, place_.dialect, parameter.name));
  return whole && !parameter.quoted;
}

void Walker::parameter(const syntax::Parameter& parameter, Word& out, bool repeats, bool walk) {
  if (parameter.quoted) out.quoted = true;
  using Prefix = syntax::Parameter::Prefix;
  const bool plain =
      parameter.prefix == Prefix::None && !parameter.subscript && parameter.op.empty();
  const bool split = splits_fields() && !parameter.quoted;
  // $HOME is the home folder where the line leaves HOME alone (and where
  // no IFS may split it).
  const auto splits_home = [&] {
    return split && (state_.home->native().find_first_of(" \t\n") != std::string::npos ||
                     state_.variables.contains("IFS"));
  };
  if (plain && parameter.name == "HOME" && state_.home && !splits_home()) {
    out.text += state_.home->string();
    out.pieces.push_back({Piece::Kind::Literal, state_.home->string()});
    return;
  }
  // Its values are kept under the name the shell keeps them under ("$argv"
  // is "$@").
  const std::string name(value_name(place_.dialect, parameter.name));
  out.text += "$" + parameter.name;
  out.expands = true;
  if (parameter.prefix == Prefix::Length && parameter.op.empty()) {
    // A length, or a count of elements: a number.
    out.pieces.push_back({Piece::Kind::Literal, std::string(1, kDigitsMark), Dialect::Bash, split});
  } else {
    out.variables.push_back(name);
    // Several values joined into one text ("$*" quoted, "$@" assigned, a
    // zsh array quoted or assigned), with the first character of IFS
    // between them: which values stand together is not followed.
    const bool whole =
        parameter.name == "@" || parameter.name == "*" ||
        (place_.dialect == Dialect::Zsh && may_be_array(state_, place_.dialect, parameter.name));
    const bool joined =
        plain && whole && (assigning_ || (parameter.quoted && parameter.name != "@"));
    const Piece::Kind kind = plain && !joined        ? Piece::Kind::Variable
                             : is_element(parameter) ? Piece::Kind::Element
                                                     : Piece::Kind::Unknown;
    out.pieces.push_back({kind, name, place_.dialect, split});
    if (kind == Piece::Kind::Unknown) {
      out.pieces.back().line_text = may_give_option(parameter, name, repeats);
      out.pieces.back().start_kept = !joined && !is_element(parameter) &&
                                     parameter.prefix == Prefix::None && !parameter.subscript &&
                                     is_one_of(parameter.op, {"%", "%%"});
    }
  }
  if (!walk) return;
  if (parameter.subscript) arithmetic(*parameter.subscript, repeats);
  if (parameter.prefix == Prefix::Indirect && parameter.op != "*" && parameter.op != "@") {
    // The value names the variable expanded, subscript and all.
    note_evaluated(state_, name);
    out.any_output = true;
  }
  if (parameter.op == "@P") {
    // Expanded as a prompt: the value's, or (through "${!x@P}") that of the
    // variable it names, which is not followed.
    state_.prompted.insert(name);
    if (parameter.prefix == Prefix::Indirect) state_.opaque();
  }
  if (parameter.op == "@E") out.any_output = true;  // escapes decoded
  for (const auto& operand : parameter.operands) {
    if (parameter.op == ":") {
      arithmetic(operand, repeats);
      continue;
    }
    const bool assigns = is_one_of(parameter.op, {"=", ":=", "::="});
    Word value = assigns ? assigned(operand, repeats) : word(operand, repeats);
    if (assigns) {
      set_variable(state_, literal_word(parameter.name), value, at(repeats));
      if (parameter.subscript) note_array(state_, parameter.name);
    }
    out.variables.insert(out.variables.end(), value.variables.begin(), value.variables.end());
    out.any_output = out.any_output || value.any_output;
    out.holds_code = out.holds_code || value.holds_code;
  }
}

// Whether what the shell makes of a parameter, where the reader does not
// follow it (an operator, every element), may start with "-": where the
// variable's value or an operand's may ("${x:--e}", "${a[@]}" of a=(-e)).
// A suffix cut off or a letter's case changed leaves the value's start; a
// prefix cut off, a substring, a replacement or a transformation may bring
// any "-" (or an escape of one) in it to the start ("${x#a}" of x="a-e").
// What is not known stays so.
bool Walker::may_give_option(const syntax::Parameter& parameter, const std::string& name,
                             bool repeats) {
  const bool keeps_start = is_one_of(parameter.op, {"%", "%%", "^", "^^", ",", ",,", "~", "~~"});
  const bool gives_whole =
      is_one_of(parameter.op, {"", "-", ":-", "=", ":=", "+", ":+", "?", ":?"});
  const auto gives_option = [&](const Word& word) {
    const std::vector<PossibleText> texts = possible_texts(state_, word);
    return std::any_of(texts.begin(), texts.end(), [&](const PossibleText& text) {
      return keeps_start || gives_whole ? text.text.starts_with('-')
                                        : text.text.find_first_of("-\\") != std::string::npos;
    });
  };
  Word value = literal_word("$" + name);
  value.expands = true;
  value.pieces = {{Piece::Kind::Variable, name, place_.dialect}};
  if (gives_option(value)) return true;
  if (keeps_start || parameter.op == ":") return false;  // a substring's operands are numbers
  return std::any_of(
      parameter.operands.begin(), parameter.operands.end(),
      [&](const syntax::Word& operand) { return gives_option(word(operand, repeats, false)); });
}

// Arithmetic text: its expansions run first, then every name in it is a
// variable whose value is evaluated in turn, and one followed by "=" or
// next to "++" or "--" is set to a number.
void Walker::arithmetic(const syntax::Word& expression, bool repeats) {
  for (const auto& part : expression.parts) {
    if (const auto* literal = std::get_if<syntax::Literal>(&part)) {
      for_each_name(literal->text, [&](std::string_view name, bool assigned) {
        note_evaluated(state_, name);
        if (assigned) {
          // "a[1]=2" makes an array; the name's subscript is not told apart here.
          set_variable(state_, literal_word(std::string(name)),
                       number_word(arithmetic_number_forms(place_.dialect)), at(repeats));
          note_array(state_, name);
        }
      });
      continue;
    }
    const Word value = word(syntax::Word{{part}, nullptr}, repeats);
    for (const auto& name : value.variables) note_evaluated(state_, name);
    // Text a program printed, evaluated: its subscripts may run anything.
    if (value.any_output && state_.judging()) state_.opaque();
  }
}

// Where the shell at a place reads in two dialects, reads text in each and
// says so: bash in POSIX mode as POSIX sh and as bash, each reading
// counting, as zsh's "emulate sh -c" is read.
template <typename Read>
bool read_in_each_dialect(const CommandPlace& place, Read read) {
  if (place.dialect != Dialect::BashPosix) return false;
  for (const Dialect dialect : {Dialect::Posix, Dialect::Bash}) {
    CommandPlace reading = place;
    reading.dialect = dialect;
    read(reading);
  }
  return true;
}

}  // namespace

namespace {

// The names the line sets first thing: the assignments alone (no command,
// no redirection, a plain name) that open it, each after the one before and
// a ";" or a newline, before any word could name them. Every command of the
// line itself sees them set (a "&" would set them in a background shell,
// "||" not at all). Not the shell's own variables, which start with values
// of their own.
std::set<std::string, std::less<>> names_set_first(const syntax::List& list, std::string_view text,
                                                   Dialect dialect) {
  std::set<std::string, std::less<>> names;
  // The tree's texts may be views into a copy of the text: places are
  // taken as offsets from where its first command starts.
  const std::size_t first = text.find_first_not_of(" \t\n");
  const char* base = nullptr;
  std::size_t after_previous = first;
  for (const syntax::Pipeline& pipeline : list.pipelines) {
    if (pipeline.commands.size() != 1 || !pipeline.commands.front().redirections.empty()) break;
    const auto* simple = std::get_if<syntax::SimpleCommand>(&pipeline.commands.front().node);
    if (simple == nullptr || !simple->words.empty() || !simple->redirections.empty() ||
        simple->assignments.empty()) {
      break;
    }
    if (base == nullptr) {
      if (first == std::string_view::npos || !text.substr(first).starts_with(simple->source)) break;
      base = simple->source.data() - first;
    }
    const auto at = static_cast<std::size_t>(simple->source.data() - base);
    const std::size_t end = at + simple->source.size();
    if (at < after_previous || end > text.size()) break;
    const std::string_view between = text.substr(after_previous, at - after_previous);
    const bool separated =
        (at == first || std::count(between.begin(), between.end(), ';') +
                                std::count(between.begin(), between.end(), '\n') ==
                            1) &&
        std::all_of(between.begin(), between.end(), [](char c) { return contains(" \t;\n", c); });
    // And ended so that the shell runs it before what follows, in itself.
    const std::size_t next = text.find_first_not_of(" \t", end);
    const bool ended =
        next == std::string_view::npos || text[next] == '\n' ||
        (text[next] == ';' && (next + 1 == text.size() || !contains(";&|", text[next + 1])));
    if (!separated || !ended) break;
    // Up to its end: a name its own words or an earlier one's name may be
    // read before it is set ("n=$n+1", "a=$n n=3").
    const std::string_view so_far = text.substr(0, end);
    for (const syntax::Assignment& assignment : simple->assignments) {
      const std::string& name = assignment.name;
      std::size_t seen = 0;
      for (std::size_t found = so_far.find(name); found != std::string_view::npos;
           found = so_far.find(name, found + 1)) {
        ++seen;
      }
      const bool plain = assignment.subscript == nullptr && !assignment.append &&
                         !assignment.elements && find_parameter(dialect, name) == nullptr;
      if (plain && seen == 1) names.insert(name);
    }
    after_previous = end;
  }
  return names;
}

}  // namespace

void read_line(LineState& state, std::string_view text, const CommandPlace& place) {
  if (read_in_each_dialect(place,
                           [&](const CommandPlace& each) { read_line(state, text, each); })) {
    return;
  }
  // The line itself is read once; the strings it runs (eval, sh -c, ...) are
  // read again, from the same budget.
  if (place.nesting > kMaxNesting) {
    state.opaque();
    return;
  }
  // What the line sets first holds for its own commands alone: a string,
  // a script or another shell it starts reads with every value.
  const auto set_first_for = [&](const syntax::List& list) {
    return place.nesting == 0 && place.in_shell_line ? names_set_first(list, text, place.dialect)
                                                     : std::set<std::string, std::less<>>{};
  };
  if (state.parsed_lines == nullptr) {
    const ParsedList parsed = parse_line(text, place.dialect, state.budget);
    if (!parsed.complete) state.opaque();
    note_text_read(state, place.dialect, parsed.by_locale);
    const auto outer = std::exchange(state.set_first, set_first_for(parsed.list));
    Walker(state, place).list(parsed.list, false);
    state.set_first = outer;
    return;
  }
  // A string read again (an eval of an eval, ...) costs its reading again,
  // parsed before or not.
  if (place.nesting > 0 && !state.spend(text.size())) {
    state.opaque();
    return;
  }
  const ParsedList& parsed = state.parsed_lines->parse(text, place.dialect, state.budget);
  if (!parsed.complete) state.opaque();
  note_text_read(state, place.dialect, parsed.by_locale);
  const auto outer = std::exchange(state.set_first, set_first_for(parsed.list));
  Walker(state, place).list(parsed.list, false);
  state.set_first = outer;
}

void read_list(LineState& state, const syntax::List& list, const CommandPlace& place) {
  Walker(state, place).list(list, false);
}

void read_expansions(LineState& state, std::string_view text, const CommandPlace& place) {
  if (read_in_each_dialect(place,
                           [&](const CommandPlace& each) { read_expansions(state, text, each); })) {
    return;
  }
  if (place.nesting > kMaxNesting) {
    state.opaque();
    return;
  }
  ParsedWord parsed = parse_expandable_text(text, place.dialect, state.budget);
  if (!parsed.complete) state.opaque();
  note_text_read(state, place.dialect, parsed.by_locale);
  Walker(state, place).word(parsed.word, false);
}

void read_arithmetic_text(LineState& state, std::string_view text, const CommandPlace& place) {
  if (read_in_each_dialect(
          place, [&](const CommandPlace& each) { read_arithmetic_text(state, text, each); })) {
    return;
  }
  if (place.nesting > kMaxNesting) {
    state.opaque();
    return;
  }
  ParsedWord parsed = parse_arithmetic_text(text, place.dialect, state.budget);
  if (!parsed.complete) state.opaque();
  note_text_read(state, place.dialect, parsed.by_locale);
  Walker(state, place).arithmetic(parsed.word, false);
}

}  // namespace vorandel_tools::policy::shell_line
