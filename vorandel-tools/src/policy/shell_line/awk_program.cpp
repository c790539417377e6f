// awk's programs, read in awk's own language (see text_programs.h), as
// each awk its words give them to (see awk_words.h) runs them.
//
// The program is cut into tokens as awk cuts it, then the few constructs
// that run or write are looked for among them. Where awks part ways (a "/"
// in a regular expression's brackets, "|" after a concatenation, a "/"
// after a word one awk keeps for itself and another takes for a name), or
// where the reading is not certain, the program is not known.

#include <algorithm>
#include <optional>

#include "policy/shell_line/awk_words.h"
#include "policy/shell_line/text_programs.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;
using vorandel_platform::is_ascii_digit;

enum class AwkTokenKind { Name, Number, String, Regex, Newline, Operator, End };

struct AwkToken {
  AwkTokenKind kind;
  std::string_view text;  // a name's or an operator's
  // A string's value, where its escapes are ones every awk decodes alike.
  std::optional<std::string> value = std::nullopt;

  bool is(std::string_view op) const { return kind == AwkTokenKind::Operator && text == op; }
  bool is_name(std::string_view name) const { return kind == AwkTokenKind::Name && text == name; }
};

// The words every awk keeps for itself, after which a "/" starts a regular
// expression.
constexpr std::string_view kKeywords[] = {
    "BEGIN",    "END",  "function", "if",   "else",   "while",  "for",   "do",     "break",
    "continue", "next", "nextfile", "exit", "return", "delete", "print", "printf", "in"};

// The words some awk keeps for itself (gawk's switch and BEGINFILE, mawk's
// split, busybox's and, ...), or takes for a built-in function, which
// another awk takes for a name, or gawk does under --traditional or as a
// parameter: a "/" after one divides for some and starts a regular
// expression for others (mawk's "length /").
constexpr std::string_view kOwnWords[] = {
    "BEGINFILE", "ENDFILE",   "switch",   "case",   "default",   "func",
    "getline",   "length",    "and",      "or",     "xor",       "compl",
    "lshift",    "rshift",    "asort",    "asorti", "atan2",     "close",
    "cos",       "exp",       "fflush",   "gensub", "gsub",      "index",
    "int",       "isarray",   "log",      "match",  "mkbool",    "mktime",
    "patsplit",  "rand",      "sin",      "split",  "sprintf",   "sqrt",
    "srand",     "strftime",  "strtonum", "sub",    "substr",    "system",
    "systime",   "tolower",   "toupper",  "typeof", "adump",     "stopme",
    "intdiv0",   "eval",      "include",  "load",   "namespace", "bindtextdomain",
    "dcgettext", "dcngettext"};

bool is_hex(char c) {
  return is_ascii_digit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// Cuts a program into tokens; `readable` turns false at the first text awk
// would refuse, or that awks read apart.
class AwkLexer {
 public:
  explicit AwkLexer(std::string_view text) : text_(text) {}

  std::optional<std::vector<AwkToken>> tokens() {
    while (readable_ && pos_ < text_.size()) next();
    if (!readable_) return std::nullopt;
    tokens_.push_back({AwkTokenKind::End, {}});
    return std::move(tokens_);
  }

 private:
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void push(AwkTokenKind kind, std::size_t from, std::optional<std::string> value = std::nullopt) {
    tokens_.push_back({kind, text_.substr(from, pos_ - from), std::move(value)});
  }
  void refuse() { readable_ = false; }

  void next() {
    const char c = peek();
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '\\' && peek(1) == '\n') {
      pos_ += 2;  // a line continued
    } else if (c == '\n') {
      ++pos_;
      push(AwkTokenKind::Newline, pos_ - 1);
    } else if (c == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '"') {
      string();
    } else if (c == '/' && regex_may_start()) {
      regex();
    } else if (is_name_start(c)) {
      const std::size_t from = pos_;
      while (is_name_character(peek())) ++pos_;
      push(AwkTokenKind::Name, from);
    } else if (is_ascii_digit(static_cast<unsigned char>(c)) ||
               (c == '.' && is_ascii_digit(static_cast<unsigned char>(peek(1))))) {
      number();
    } else {
      op();
    }
  }

  // Whether a "/" here starts a regular expression rather than dividing:
  // where awk expects an operand. After a word some awk keeps for itself,
  // after "++" or "--", and after the ")" of an if, while or for (where
  // gawk's grammar expects a statement and mawk sees a closed operand),
  // awks read it either way.
  bool regex_may_start() {
    if (tokens_.empty()) return true;
    const AwkToken& last = tokens_.back();
    switch (last.kind) {
      case AwkTokenKind::Number:
      case AwkTokenKind::String:
      case AwkTokenKind::Regex:
        return false;
      case AwkTokenKind::Name:
        if (is_one_of(last.text, kOwnWords)) refuse();
        return is_one_of(last.text, kKeywords);
      case AwkTokenKind::Operator:
        if (last.text == "++" || last.text == "--" || (last.text == ")" && closed_head_)) refuse();
        return last.text != ")" && last.text != "]";
      default:
        return true;
    }
  }

  // A number, as gawk reads it: digits, a fraction, an exponent, "0x" and
  // hexadecimal digits. A letter after it starts a name (a concatenation).
  void number() {
    const std::size_t from = pos_;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && is_hex(peek(2))) {
      pos_ += 2;
      while (is_hex(peek())) ++pos_;
    } else {
      while (is_ascii_digit(static_cast<unsigned char>(peek()))) ++pos_;
      if (peek() == '.') ++pos_;
      while (is_ascii_digit(static_cast<unsigned char>(peek()))) ++pos_;
      const char sign = peek(1);
      const bool exponent =
          (peek() == 'e' || peek() == 'E') &&
          (is_ascii_digit(static_cast<unsigned char>(sign)) ||
           ((sign == '+' || sign == '-') && is_ascii_digit(static_cast<unsigned char>(peek(2)))));
      if (exponent) {
        pos_ += 2;
        while (is_ascii_digit(static_cast<unsigned char>(peek()))) ++pos_;
      }
    }
    push(AwkTokenKind::Number, from);
  }

  // "...": a raw newline, or the end of the program, before the closing
  // quote is refused by every awk.
  void string() {
    const std::size_t from = pos_++;
    std::string value;
    bool known = true;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        push(AwkTokenKind::String, from, known ? std::optional(std::move(value)) : std::nullopt);
        return;
      }
      if (c == '\n') break;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
          value += e;
          break;
        case 'n':
          value += '\n';
          break;
        case 't':
          value += '\t';
          break;
        case 'r':
          value += '\r';
          break;
        case 'a':
          value += '\a';
          break;
        case 'b':
          value += '\b';
          break;
        case 'f':
          value += '\f';
          break;
        case 'v':
          value += '\v';
          break;
        default:
          if (e >= '0' && e <= '7') {
            int code = e - '0';
            for (int more = 0; more < 2 && peek() >= '0' && peek() <= '7'; ++more)
              code = code * 8 + (text_[pos_++] - '0');
            value += static_cast<char>(code);
          } else {
            // "\x", a continued line, and the escapes awks keep or drop
            // their own ways ("\/" is "/" to gawk, "\/" to mawk and the
            // one true awk).
            known = false;
          }
      }
    }
    refuse();
  }

  // "/.../": ends at the first "/" that no backslash escapes. Within
  // brackets gawk and mawk read a "/" as part of the expression, and the
  // one true awk and busybox's awk as its end, so one there is refused, as
  // is a newline; an escaped one ("[\/]") is the expression's for all.
  void regex() {
    const std::size_t from = pos_++;
    while (readable_ && pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') break;
      if (c == '\\') {
        if (peek(1) == '\n' || peek(1) == '\0') break;
        pos_ += 2;
      } else if (c == '/') {
        ++pos_;
        push(AwkTokenKind::Regex, from);
        return;
      } else if (c == '[') {
        bracket();
      } else {
        ++pos_;
      }
    }
    refuse();
  }

  // A bracket expression, which some awks end at a "/" within it.
  void bracket() {
    if (const auto end = bracket_expression_end(text_, pos_, {.escapes = true}, '/')) {
      pos_ = *end;
    } else {
      refuse();
    }
  }

  // The length of the operator here, where it is more than one character:
  // "**=", "&&", "||", "|&", "++", "--", ">>", "!~", and "=" after one of
  // "=!<>+-*/%^".
  std::size_t long_operator() const {
    const char c = peek();
    const char next = peek(1);
    if (c == '*' && next == '*') return peek(2) == '=' ? 3 : 2;
    if ((c == '&' && next == '&') || (c == '|' && (next == '|' || next == '&')) ||
        ((c == '+' || c == '-') && next == c) || (c == '>' && next == '>') ||
        (c == '!' && next == '~')) {
      return 2;
    }
    return next == '=' && contains("=!<>+-*/%^", c) ? 2 : 0;
  }

  void op() {
    const std::size_t from = pos_;
    if (const std::size_t length = long_operator()) {
      pos_ += length;
      push(AwkTokenKind::Operator, from);
      return;
    }
    const char c = peek();
    // "::" qualifies a gawk name with its namespace, which the reading does
    // not follow; anything else unknown ("`", "'", "&", "\r", a NUL, bytes
    // beyond ASCII) is no awk outside a string.
    if (!contains("{}()[];,+-*/%^!><|?:~$=@", c) || (c == ':' && peek(1) == ':')) {
      refuse();
      return;
    }
    if (c == '(') {
      heads_.push_back(!tokens_.empty() &&
                       (tokens_.back().is_name("if") || tokens_.back().is_name("while") ||
                        tokens_.back().is_name("for")));
    } else if (c == ')' && !heads_.empty()) {
      closed_head_ = heads_.back();
      heads_.pop_back();
    }
    ++pos_;
    push(AwkTokenKind::Operator, from);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<AwkToken> tokens_;
  bool readable_ = true;
  // For each "(" open, whether it opens the condition of an if, while or
  // for; and for the last ")", whether it closed one.
  std::vector<bool> heads_;
  bool closed_head_ = false;
};

// Where a statement may end: a print's redirection ends with its target.
bool ends_statement(const AwkToken& token) {
  return token.kind == AwkTokenKind::Newline || token.kind == AwkTokenKind::End || token.is(";") ||
         token.is("}");
}

// Whether a newline after this token goes on with the statement.
bool continues_line(const AwkToken& token) {
  return token.is(",") || token.is("&&") || token.is("||") || token.is("?") || token.is(":") ||
         token.is("{") || token.is_name("do") || token.is_name("else");
}

// Whether an expression starts after this token, so that a string right
// after it is a whole operand, no concatenation's tail ("x = \"cmd\" |
// getline" runs "cmd"; in gawk "a \"cmd\" | getline" runs a's value and
// "cmd" joined, in mawk "cmd" alone).
bool starts_expression(const AwkToken& token) {
  return token.kind == AwkTokenKind::Newline || token.is("{") || token.is("}") || token.is(";") ||
         token.is("(") || token.is(",") || token.is("&&") || token.is("||") || token.is("=") ||
         token.is("+=") || token.is("-=") || token.is("*=") || token.is("/=") || token.is("%=") ||
         token.is("^=") || token.is("**=") || token.is_name("do") || token.is_name("else");
}

// The constructs of a program's tokens that run commands or write files.
class AwkReader {
 public:
  explicit AwkReader(const std::vector<AwkToken>& tokens) : tokens_(tokens) {}

  ProgramActions read() {
    for (std::size_t i = 0; i + 1 < tokens_.size(); ++i) token(i);
    // gawk and busybox's awk hand the programs they start what the program
    // puts in ENVIRON, which gawk's SYMTAB reaches too.
    if (names_environment_ && !out_.commands.empty()) out_.unknown = true;
    return std::move(out_);
  }

 private:
  const AwkToken& at(std::size_t i) const { return tokens_[std::min(i, tokens_.size() - 1)]; }
  bool at_print_depth() const { return print_depth_ && depth_ == *print_depth_; }

  void token(std::size_t i) {
    const AwkToken& token = tokens_[i];
    switch (token.kind) {
      case AwkTokenKind::Name:
        name(i);
        break;
      case AwkTokenKind::Operator:
        op(i);
        break;
      case AwkTokenKind::Newline:
        if (at_print_depth() && (i == 0 || !continues_line(tokens_[i - 1]))) print_depth_.reset();
        break;
      default:
        break;
    }
  }

  void name(std::size_t i) {
    const std::string_view name = tokens_[i].text;
    if (name == "print" || name == "printf") {
      print_depth_ = depth_;
    } else if (name == "system") {
      // system("LINE"), the line one literal string.
      if (at(i + 1).is("(") && at(i + 2).kind == AwkTokenKind::String && at(i + 2).value &&
          at(i + 3).is(")")) {
        out_.commands.push_back(*at(i + 2).value);
      } else {
        out_.unknown = true;
      }
    } else if (name == "ENVIRON" || name == "SYMTAB") {
      names_environment_ = true;
    }
  }

  void op(std::size_t i) {
    const std::string_view op = tokens_[i].text;
    if (op == "(" || op == "[") {
      ++depth_;
    } else if (op == ")" || op == "]") {
      if (--depth_ < 0) out_.unknown = true;
      if (print_depth_ && depth_ < *print_depth_) print_depth_.reset();
    } else if (op == ";" || op == "}") {
      print_depth_.reset();
    } else if (op == "@") {
      // gawk's directives (@load, @include) and indirect calls ("@f(x)",
      // which may call system); its namespaces only name.
      if (!at(i + 1).is_name("namespace")) out_.unknown = true;
    } else if (op == ">" || op == ">>") {
      // In a print's own words, where no parenthesis groups it, ">" is a
      // redirection; anywhere else a comparison.
      if (at_print_depth()) redirection(i, out_.files);
    } else if (op == "|" || op == "|&") {
      if (at(i + 1).is_name("getline")) {
        command_read(i);
      } else if (at_print_depth()) {
        redirection(i, out_.commands);
      } else {
        out_.unknown = true;
      }
    }
  }

  // A print's redirection: its target must be one literal string, the
  // statement ending there ("> \"a\" x" writes to the two joined).
  void redirection(std::size_t i, std::vector<std::string>& targets) {
    const AwkToken& target = at(i + 1);
    if (target.kind == AwkTokenKind::String && target.value && ends_statement(at(i + 2))) {
      targets.push_back(*target.value);
    } else {
      out_.unknown = true;
    }
  }

  // "\"LINE\" | getline": the line one literal string that starts its
  // expression. In a print's own words the "|" may be the print's.
  void command_read(std::size_t i) {
    const bool whole = i >= 1 && tokens_[i - 1].kind == AwkTokenKind::String &&
                       tokens_[i - 1].value && (i == 1 || starts_expression(tokens_[i - 2]));
    if (!whole || at_print_depth()) {
      out_.unknown = true;
      return;
    }
    out_.commands.push_back(*tokens_[i - 1].value);
  }

  const std::vector<AwkToken>& tokens_;
  ProgramActions out_;
  int depth_ = 0;  // parentheses and brackets open
  // Within a print statement: the depth its words start at.
  std::optional<int> print_depth_;
  bool names_environment_ = false;
};

// What awk's program (a gawk program given in pieces, joined by newlines) does.
ProgramActions awk_program_actions(std::string_view program) {
  const auto tokens = AwkLexer(program).tokens();
  if (tokens) return AwkReader(*tokens).read();
  ProgramActions unreadable;
  unreadable.unknown = true;
  return unreadable;
}

}  // namespace

ProgramActions awk_actions(LineState& state, Awks awks, std::span<const Word> arguments,
                           bool more) {
  // What each awk does, each program read once: mostly all take the same.
  std::vector<std::pair<std::string, ProgramActions>> programs;
  const auto actions_of = [&](const std::string& program) -> const ProgramActions& {
    for (const auto& [text, actions] : programs) {
      if (text == program) return actions;
    }
    // Read once per pass, in time linear in its length.
    ProgramActions actions;
    if (state.spend(program.size())) {
      actions = awk_program_actions(program);
    } else {
      actions.unknown = true;
    }
    return programs.emplace_back(program, std::move(actions)).second;
  };
  std::vector<ProgramActions> readings;
  const auto read = [&](Awk awk, MawkLongOptions long_options) {
    const AwkCall call = read_awk_words(awk, arguments, more, long_options);
    ProgramActions& reading = readings.emplace_back();
    if (call.refused) return;
    reading.files = call.files;
    reading.unknown = call.unknown;
    if (call.unknown || call.sources.empty()) return;
    std::string program;
    for (const std::string& source : call.sources) {
      if (!program.empty()) program += '\n';
      program += source;
    }
    reading.add(actions_of(program));
  };
  for (const Awk awk : {Awk::Mawk, Awk::Gawk, Awk::OneTrue, Awk::Busybox}) {
    if ((awks & static_cast<Awks>(awk)) == 0) continue;
    read(awk, MawkLongOptions::Unset);
    // MAWK_LONG_OPTIONS, which the line or the user may set, decides how
    // mawk takes a long option.
    if (awk == Awk::Mawk && has_long_option(arguments)) {
      read(awk, MawkLongOptions::Ignored);
      read(awk, MawkLongOptions::Allowed);
    }
  }
  return agreed_actions(readings);
}

}  // namespace vorandel_tools::policy::shell_line
