// awk's programs, read in awk's own language (see text_programs.h), as
// each awk its words give them to (see awk_words.h) runs them.
//
// The program is cut into tokens as awk cuts it, then the few constructs
// that run or write are looked for among them. Where awks part ways (a "/"
// in a regular expression's brackets, "|" after a concatenation, a "/"
// after a word one awk keeps for itself and another takes for a name), or
// where the reading is not certain, the program is not known. Where they
// only decode a string's escapes apart, every awk cuts the program alike,
// and the string carries each awk's value: the program is then read once
// for each awk.

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <variant>

#include "policy/shell_line/awk_words.h"
#include "policy/shell_line/text_programs.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;
using vorandel_platform::is_ascii_digit;

enum class AwkTokenKind { Name, Number, String, Regex, Newline, Operator, End };

// The awks a program is read for, by their bits in Awks: mawk, gawk, the
// one true awk, busybox's.
constexpr std::size_t kAwkCount = 4;
std::size_t index_of(Awk awk) { return std::countr_zero(static_cast<unsigned>(awk)); }

// A string's value to each awk, where they decode it apart: none for an awk
// to which it cannot be known.
using ValuesApart = std::array<std::optional<std::string>, kAwkCount>;

struct AwkToken {
  AwkTokenKind kind;
  std::string_view text;  // a name's or an operator's
  // A string's value, where every awk decodes it alike (and can be known).
  std::optional<std::string> value = std::nullopt;
  // Else, where the awks decode it apart, its values' place in the
  // program's ValuesApart.
  int apart = -1;

  bool is(std::string_view op) const { return kind == AwkTokenKind::Operator && text == op; }
  bool is_name(std::string_view name) const { return kind == AwkTokenKind::Name && text == name; }
};

// A program cut into tokens, with the values of the strings the awks
// decode apart.
struct AwkTokens {
  std::vector<AwkToken> tokens;
  std::vector<ValuesApart> apart;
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

// The variables the awks set or read by themselves, which a program never
// holds alone.
constexpr std::string_view kBuiltinVariables[] = {
    "ARGC",     "ARGIND", "ARGV", "BINMODE", "CONVFMT", "ENVIRON",    "ERRNO",   "FIELDWIDTHS",
    "FILENAME", "FNR",    "FPAT", "FS",      "FUNCTAB", "IGNORECASE", "LINT",    "NF",
    "NR",       "OFMT",   "OFS",  "ORS",     "PREC",    "PROCINFO",   "RLENGTH", "ROUNDMODE",
    "RS",       "RSTART", "RT",   "SUBSEP",  "SYMTAB",  "TEXTDOMAIN"};

// The functions that may set a variable given them (a target or an array).
constexpr std::string_view kSettingFunctions[] = {"sub",   "gsub",  "split", "patsplit",
                                                  "match", "asort", "asorti"};

bool is_hex(char c) {
  return is_ascii_digit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

unsigned hex_value(char c) {
  if (is_ascii_digit(static_cast<unsigned char>(c))) return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The ways awks decode a string's escapes (checked against mawk 1.3.4,
// gawk 5.2, the one true awk 20220912 and busybox 1.35): gawk's twice, as in
// POSIX mode (--posix, or POSIXLY_CORRECT in an environment the line does
// not show) it takes "\x" for "x" and refuses a continued line.
enum class Decoder { Mawk, Gawk, GawkPosix, OneTrue, Busybox };

// The letters every awk takes for control characters after a backslash.
constexpr std::string_view kControlLetters = "ntrabfv";
constexpr std::string_view kControls = "\n\t\r\a\b\f\v";

// Whether every awk decodes the escape whose character after the backslash
// is at `at` alike: a quote, a backslash, the control letters, and an
// octal escape that stays below 256 (busybox's awk ends one before its
// value passes 255, the others wrap it).
bool decoded_alike(std::string_view body, std::size_t at) {
  const char e = body[at];
  if (e == '"' || e == '\\' || contains(kControlLetters, e)) return true;
  if (!is_octal(e)) return false;
  return e <= '3' || at + 2 >= body.size() || !is_octal(body[at + 1]) || !is_octal(body[at + 2]);
}

// A string's text between its quotes as `awk` decodes it, up to a NUL (the
// command or the file's name every awk hands on ends there); none where it
// refuses the program there, or where its versions decode it apart.
std::optional<std::string> decoded(std::string_view body, Decoder awk) {
  std::string value;
  std::size_t at = 0;
  // Within the quotes every backslash has a character after it.
  while (at < body.size()) {
    const char c = body[at++];
    if (c != '\\') {
      value += c;
      continue;
    }
    const char e = body[at++];
    if (const std::size_t control = kControlLetters.find(e); control != std::string_view::npos) {
      value += kControls[control];
      continue;
    }
    switch (e) {
      case '"':
      case '\\':
        value += e;
        break;
      case '\n':
        // A continued line: busybox's awk keeps the newline, gawk in POSIX
        // mode refuses it, the others drop both.
        if (awk == Decoder::GawkPosix) return std::nullopt;
        if (awk == Decoder::Busybox) value += '\n';
        break;
      case 'e':
        // An escape character to busybox's awk.
        if (awk == Decoder::Busybox) {
          value += '\x1b';
        } else {
          if (awk == Decoder::Mawk) value += '\\';
          value += 'e';
        }
        break;
      case 'u':
        // A character by its number to gawk 5.3 and the one true awk's
        // second edition, "u" to their versions before.
        if (awk != Decoder::Mawk && awk != Decoder::Busybox) return std::nullopt;
        if (awk == Decoder::Mawk) value += '\\';
        value += 'u';
        break;
      case 'x': {
        std::size_t digits = 0;
        while (at + digits < body.size() && is_hex(body[at + digits])) ++digits;
        if (awk == Decoder::GawkPosix || digits == 0) {
          // No escape: the one true awk makes a byte of what follows.
          if (awk == Decoder::OneTrue) return std::nullopt;
          if (awk == Decoder::Mawk && digits == 0) value += '\\';
          value += 'x';
          break;
        }
        // Two digits at most; the one true awk of Debian takes every one
        // (keeping the last two's byte), its second edition two.
        if (awk == Decoder::OneTrue && digits > 2) return std::nullopt;
        const std::size_t taken = std::min<std::size_t>(digits, 2);
        unsigned code = 0;
        for (std::size_t i = 0; i < taken; ++i) code = code * 16 + hex_value(body[at + i]);
        value += static_cast<char>(code);
        at += taken;
        break;
      }
      default:
        if (is_octal(e)) {
          unsigned code = static_cast<unsigned>(e - '0');
          for (int more = 0; more < 2 && at < body.size() && is_octal(body[at]); ++more) {
            const unsigned next = code * 8 + static_cast<unsigned>(body[at] - '0');
            if (awk == Decoder::Busybox && next > 255) break;
            code = next;
            ++at;
          }
          value += static_cast<char>(code & 0xff);
        } else {
          // Any other character: mawk keeps the backslash before it; gawk
          // refuses a control character or a byte beyond ASCII there (a
          // tab aside); the others drop the backslash.
          const auto byte = static_cast<unsigned char>(e);
          if ((awk == Decoder::Gawk || awk == Decoder::GawkPosix) && e != '\t' &&
              (byte < 0x20 || byte >= 0x7f)) {
            return std::nullopt;
          }
          if (awk == Decoder::Mawk) value += '\\';
          value += e;
        }
    }
  }
  value.resize(std::min(value.find('\0'), value.size()));
  return value;
}

// A string's value to each awk: one where every awk decodes it alike,
// else each awk's (gawk's known where its POSIX mode decodes it alike).
std::variant<std::optional<std::string>, ValuesApart> string_values(std::string_view body) {
  std::size_t at = body.find('\\');
  if (at == std::string_view::npos) return std::string(body);
  bool alike = true;
  for (; alike && at != std::string_view::npos; at = body.find('\\', at + 2)) {
    alike = decoded_alike(body, at + 1);
  }
  if (alike) return decoded(body, Decoder::Gawk);
  std::optional<std::string> gawk = decoded(body, Decoder::Gawk);
  if (gawk != decoded(body, Decoder::GawkPosix)) gawk.reset();
  ValuesApart values = {decoded(body, Decoder::Mawk), std::move(gawk),
                        decoded(body, Decoder::OneTrue), decoded(body, Decoder::Busybox)};
  if (std::all_of(values.begin(), values.end(),
                  [&](const auto& value) { return value == values[0]; })) {
    return std::move(values[0]);
  }
  return values;
}

// Cuts a program into tokens; `readable` turns false at the first text awk
// would refuse, or that awks read apart.
class AwkLexer {
 public:
  explicit AwkLexer(std::string_view text) : text_(text) {}

  std::optional<AwkTokens> tokens() {
    while (readable_ && pos_ < text_.size()) next();
    if (!readable_) return std::nullopt;
    tokens_.push_back({AwkTokenKind::End, {}});
    return AwkTokens{std::move(tokens_), std::move(apart_)};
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
  // quote is refused by every awk. A backslash takes the character after it
  // into the string for every awk, whatever the escape it makes.
  void string() {
    const std::size_t from = pos_++;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        std::variant<std::optional<std::string>, ValuesApart> values =
            string_values(text_.substr(from + 1, pos_ - from - 2));
        if (auto* alike = std::get_if<std::optional<std::string>>(&values)) {
          push(AwkTokenKind::String, from, std::move(*alike));
        } else {
          push(AwkTokenKind::String, from);
          tokens_.back().apart = static_cast<int>(apart_.size());
          apart_.push_back(std::move(std::get<ValuesApart>(values)));
        }
        return;
      }
      if (c == '\n') break;
      if (c == '\\') {
        if (pos_ >= text_.size()) break;
        ++pos_;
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
  std::vector<ValuesApart> apart_;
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

bool is_compound_assignment(const AwkToken& token) {
  return token.is("+=") || token.is("-=") || token.is("*=") || token.is("/=") || token.is("%=") ||
         token.is("^=") || token.is("**=");
}

// Whether an expression starts after this token, so that a string right
// after it is a whole operand, no concatenation's tail ("x = \"cmd\" |
// getline" runs "cmd"; in gawk "a \"cmd\" | getline" runs a's value and
// "cmd" joined, in mawk "cmd" alone).
bool starts_expression(const AwkToken& token) {
  return token.kind == AwkTokenKind::Newline || token.is("{") || token.is("}") || token.is(";") ||
         token.is("(") || token.is(",") || token.is("&&") || token.is("||") || token.is("=") ||
         is_compound_assignment(token) || token.is_name("do") || token.is_name("else");
}

// Whether an assignment of a string ends with it ("x = \"ls\" y" joins).
bool ends_assignment(const AwkToken& token) {
  return ends_statement(token) || token.is(")") || token.is(",") || token.is("]");
}

// A variable a program takes for a command or a file, and the values the
// program alone gives it: it holds them only where no word of awk's (-v, an
// operand "name=value") sets it too.
struct AwkVariableUse {
  std::string name;
  bool command = true;  // else a file
  std::vector<std::string> values;
};

// What a program does, but for the variables it takes for commands and files.
struct AwkProgramReading {
  ProgramActions actions;
  std::vector<AwkVariableUse> variables;
};

// The constructs of a program's tokens that run commands or write files,
// read for one awk where the program's strings are decoded apart.
class AwkReader {
 public:
  AwkReader(const AwkTokens& program, Awk awk)
      : tokens_(program.tokens), program_(program), awk_(awk) {}

  AwkProgramReading read() {
    for (std::size_t i = 0; i + 1 < tokens_.size(); ++i) token(i);
    for (const auto& [at, command] : variable_uses_) take_variable(at, command);
    // gawk and busybox's awk hand the programs they start what the program
    // puts in ENVIRON, which gawk's SYMTAB reaches too.
    const bool runs =
        !out_.commands.empty() || std::any_of(variable_uses_.begin(), variable_uses_.end(),
                                              [](const auto& use) { return use.second; });
    if (names_environment_ && runs) out_.unknown = true;
    return {std::move(out_), std::move(variables_)};
  }

 private:
  const AwkToken& at(std::size_t i) const { return tokens_[std::min(i, tokens_.size() - 1)]; }
  bool at_print_depth() const { return print_depth_ && depth_ == *print_depth_; }

  // A string's value to the awk read for.
  const std::optional<std::string>& value_of(const AwkToken& token) const {
    if (token.apart < 0) return token.value;
    return program_.apart[static_cast<std::size_t>(token.apart)][index_of(awk_)];
  }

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
      // system(LINE), the line one literal string or a variable.
      if (at(i + 1).is("(") && at(i + 3).is(")")) {
        take(i + 2, true);
      } else {
        out_.unknown = true;
      }
    } else if (name == "ENVIRON" || name == "SYMTAB") {
      names_environment_ = true;
      reaches_variables_ = reaches_variables_ || name == "SYMTAB";
    } else if (name == "ARGV") {
      // Its "name=value" words set variables as awk reaches them.
      reaches_variables_ = true;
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
      // which may call system); its namespaces, which give a name another
      // variable.
      if (!at(i + 1).is_name("namespace")) out_.unknown = true;
      reaches_variables_ = true;
    } else if (op == ">" || op == ">>") {
      // In a print's own words, where no parenthesis groups it, ">" is a
      // redirection; anywhere else a comparison.
      if (at_print_depth()) redirection(i, false);
    } else if (op == "|" || op == "|&") {
      if (at(i + 1).is_name("getline")) {
        command_read(i);
      } else if (at_print_depth()) {
        redirection(i, true);
      } else {
        out_.unknown = true;
      }
    }
  }

  // A print's redirection: its target must be one literal string or a
  // variable, the statement ending there ("> \"a\" x" writes to the two
  // joined).
  void redirection(std::size_t i, bool command) {
    if (ends_statement(at(i + 2))) {
      take(i + 1, command);
    } else {
      out_.unknown = true;
    }
  }

  // "LINE | getline": the line one literal string or a variable that
  // starts its expression. In a print's own words the "|" may be the print's.
  void command_read(std::size_t i) {
    if (i == 0 || at_print_depth() || (i >= 2 && !starts_expression(tokens_[i - 2]))) {
      out_.unknown = true;
      return;
    }
    take(i - 1, true);
  }

  // The command (else the file) that the token at `i` gives: a string's
  // value, or a variable's values, which are known once the whole program
  // is seen.
  void take(std::size_t i, bool command) {
    const AwkToken& token = at(i);
    if (token.kind == AwkTokenKind::Name) {
      variable_uses_.emplace_back(i, command);
    } else if (const auto& value = value_of(token); token.kind == AwkTokenKind::String && value) {
      (command ? out_.commands : out_.files).push_back(*value);
    } else {
      out_.unknown = true;
    }
  }

  // The values of the variable at `i`: its initial empty one (an empty
  // command runs "sh -c ''" under most awks, an empty file opens none), and
  // each literal string the program gives it, where it gives it nothing else.
  void take_variable(std::size_t i, bool command) {
    const auto literals = literals_of(tokens_[i].text);
    if (!literals) {
      out_.unknown = true;
      return;
    }
    AwkVariableUse use{std::string(tokens_[i].text), command, {""}};
    for (const std::size_t literal : *literals) {
      const auto& value = value_of(tokens_[literal]);
      if (!value) {
        out_.unknown = true;
        return;
      }
      use.values.push_back(*value);
    }
    variables_.push_back(std::move(use));
  }

  // The strings a variable is given, where the program gives it nothing but
  // literal strings: none where anything else may set it (input, getline,
  // split, sub, for-in, "++", "+=", an assignment of anything else, a
  // function's parameter of its name), or where it is an array, a function
  // or one of the awks' own.
  std::optional<std::vector<std::size_t>> literals_of(std::string_view name) const {
    if (reaches_variables_ || is_one_of(name, kKeywords) || is_one_of(name, kOwnWords) ||
        is_one_of(name, kBuiltinVariables)) {
      return std::nullopt;
    }
    std::vector<std::size_t> literals;
    // For each "(" open, whether it holds what a call may set: the
    // arguments of sub, split, ..., a function's parameters.
    std::vector<bool> setting;
    for (std::size_t i = 0; i + 1 < tokens_.size(); ++i) {
      const AwkToken& token = tokens_[i];
      if (token.is("(")) {
        setting.push_back(
            i >= 1 && tokens_[i - 1].kind == AwkTokenKind::Name &&
            (is_one_of(tokens_[i - 1].text, kSettingFunctions) ||
             (i >= 2 && (tokens_[i - 2].is_name("function") || tokens_[i - 2].is_name("func")))));
        continue;
      }
      if (token.is(")")) {
        if (!setting.empty()) setting.pop_back();
        continue;
      }
      if (!token.is_name(name)) continue;
      if (std::find(setting.begin(), setting.end(), true) != setting.end()) return std::nullopt;
      // The name with the parentheses around it, which busybox's awk sets
      // through ("(name) = x", "(name)++", "for ((name) in a)").
      std::size_t first = i;
      std::size_t last = i;
      while (first > 0 && tokens_[first - 1].is("(")) --first;
      while (tokens_[last + 1].is(")")) ++last;
      // "getline name", "delete name", "function name", "++name".
      if (first > 0) {
        const AwkToken& before = tokens_[first - 1];
        if (before.is_name("getline") || before.is_name("delete") || before.is_name("function") ||
            before.is_name("func") || before.is("++") || before.is("--")) {
          return std::nullopt;
        }
      }
      const AwkToken& after = tokens_[last + 1];
      if (after.is("=")) {
        if (at(last + 2).kind != AwkTokenKind::String || !ends_assignment(at(last + 3))) {
          return std::nullopt;
        }
        literals.push_back(last + 2);
      } else if (after.is("[") || after.is("(") || after.is("++") || after.is("--") ||
                 after.is_name("in") || is_compound_assignment(after)) {
        return std::nullopt;
      }
    }
    return literals;
  }

  const std::vector<AwkToken>& tokens_;
  const AwkTokens& program_;
  Awk awk_;
  ProgramActions out_;
  int depth_ = 0;  // parentheses and brackets open
  // Within a print statement: the depth its words start at.
  std::optional<int> print_depth_;
  bool names_environment_ = false;
  // The program may set a variable by its name in a string, or may read one
  // of another namespace by the same name (SYMTAB, ARGV, "@").
  bool reaches_variables_ = false;
  // Where a variable is taken for a command (else a file).
  std::vector<std::pair<std::size_t, bool>> variable_uses_;
  std::vector<AwkVariableUse> variables_;
};

// What a program (a gawk program given in pieces, joined by newlines) does
// under each awk: one reading where every awk decodes its strings alike,
// else one for each awk, by its bit's place.
std::vector<AwkProgramReading> awk_program_readings(std::string_view program) {
  const auto tokens = AwkLexer(program).tokens();
  if (!tokens) {
    AwkProgramReading unreadable;
    unreadable.actions.unknown = true;
    return {std::move(unreadable)};
  }
  if (tokens->apart.empty()) return {AwkReader(*tokens, Awk::Mawk).read()};
  std::vector<AwkProgramReading> readings;
  for (const Awk awk : {Awk::Mawk, Awk::Gawk, Awk::OneTrue, Awk::Busybox}) {
    readings.push_back(AwkReader(*tokens, awk).read());
  }
  return readings;
}

}  // namespace

ProgramActions awk_actions(LineState& state, Awks awks, std::span<const Word> arguments,
                           bool more) {
  // What each awk does, each program read once: mostly all take the same.
  std::vector<std::pair<std::string, std::vector<AwkProgramReading>>> programs;
  const auto readings_of =
      [&](const std::string& program) -> const std::vector<AwkProgramReading>& {
    for (const auto& [text, readings] : programs) {
      if (text == program) return readings;
    }
    // Read once per pass, in time linear in its length.
    std::vector<AwkProgramReading> readings;
    if (state.spend(program.size())) {
      readings = awk_program_readings(program);
    } else {
      readings.emplace_back().actions.unknown = true;
    }
    return programs.emplace_back(program, std::move(readings)).second;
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
    const std::vector<AwkProgramReading>& by_awk = readings_of(program);
    const AwkProgramReading& own = by_awk.size() == 1 ? by_awk.front() : by_awk[index_of(awk)];
    reading.add(own.actions);
    // A variable the words set too holds what they give it.
    for (const AwkVariableUse& use : own.variables) {
      if (call.assigns_any || is_one_of(use.name, call.assigned)) {
        reading.unknown = true;
      } else {
        auto& targets = use.command ? reading.commands : reading.files;
        targets.insert(targets.end(), use.values.begin(), use.values.end());
      }
    }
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
