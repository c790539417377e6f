// Words: quoting, expansions, arithmetic text, assignments and tildes, read
// by the rules bash reads them with in each place they stand.

#include <algorithm>
#include <utility>

#include "policy/shell_line/parser_internals.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

bool is_digit(char c) { return vorandel_platform::is_ascii_digit(static_cast<unsigned char>(c)); }

bool is_hex_digit(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Bytes that end an unquoted word.
bool ends_word(char c) {
  switch (c) {
    case Scanner::kEnd:
    case ' ':
    case '\t':
    case '\n':
    case ';':
    case '&':
    case '|':
    case '(':
    case ')':
    case '<':
    case '>':
      return true;
    default:
      return false;
  }
}

void append_literal(syntax::Word& word, std::string_view text, bool quoted) {
  if (!word.parts.empty()) {
    if (auto* last = std::get_if<syntax::Literal>(&word.parts.back());
        last != nullptr && last->quoted == quoted) {
      last->text += text;
      return;
    }
  }
  word.parts.push_back(syntax::Literal{std::string(text), quoted});
}

void append_parts(syntax::Word& word, const syntax::Word& more) {
  for (const auto& part : more.parts) {
    if (const auto* literal = std::get_if<syntax::Literal>(&part)) {
      append_literal(word, literal->text, literal->quoted);
    } else {
      word.parts.push_back(part);
    }
  }
}

// The tilde prefixes of a word where bash expands them: at its start, and
// in an assignment's value after each unquoted ":". A prefix is "~" and the
// unquoted text after it up to "/" (or ":" in a value), or to the word's end.
// True when a "~" that starts a prefix is followed by a quote or an
// expansion before its end: bash leaves it be, zsh expands it with the name
// those give ("~''/x" is the home folder, "~$u/x" any user's).
bool mark_tildes(syntax::Word& word, bool in_value) {
  const bool any = std::any_of(word.parts.begin(), word.parts.end(), [](const auto& part) {
    const auto* literal = std::get_if<syntax::Literal>(&part);
    return literal != nullptr && !literal->quoted && literal->text.find('~') != std::string::npos;
  });
  if (!any) return false;
  std::vector<syntax::WordPart> parts;
  bool at_start = true;
  bool cut = false;
  for (std::size_t i = 0; i < word.parts.size(); ++i) {
    const auto* literal = std::get_if<syntax::Literal>(&word.parts[i]);
    if (literal == nullptr || literal->quoted) {
      parts.push_back(word.parts[i]);
      at_start = false;
      continue;
    }
    const std::string& text = literal->text;
    const bool last_part = i + 1 == word.parts.size();
    std::size_t done = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
      const bool starts = at == 0 ? at_start : in_value && text[at - 1] == ':';
      if (!starts || text[at] != '~') continue;
      const std::size_t end = text.find_first_of(in_value ? "/:" : "/", at + 1);
      // A prefix cut by a quote or an expansion is no prefix.
      if (end == std::string::npos && !last_part) {
        cut = true;
        continue;
      }
      const std::size_t name_end = std::min(end, text.size());
      if (at > done) parts.push_back(syntax::Literal{text.substr(done, at - done), false});
      parts.push_back(syntax::Tilde{text.substr(at + 1, name_end - at - 1)});
      done = name_end;
      at = name_end - 1;
    }
    if (done < text.size()) parts.push_back(syntax::Literal{text.substr(done), false});
    at_start = false;
  }
  word.parts = std::move(parts);
  return cut;
}

// The length of "NAME=" or "NAME+=" at the start of a word's first literal
// part (unquoted), or 0.
std::size_t assignment_prefix(const syntax::Word& word) {
  if (word.parts.empty()) return 0;
  const auto* literal = std::get_if<syntax::Literal>(&word.parts.front());
  if (literal == nullptr || literal->quoted) return 0;
  const std::string& text = literal->text;
  std::size_t at = 0;
  if (text.empty() || !is_name_start(text[0])) return 0;
  while (at < text.size() && is_name_character(text[at])) ++at;
  if (text.compare(at, 1, "=") == 0) return at + 1;
  if (text.compare(at, 2, "+=") == 0) return at + 2;
  return 0;
}

// Tildes of an argument shaped like an assignment ("--x" is none), which bash
// expands after its "=" as in an assignment.
void mark_argument_tildes(syntax::Word& word) {
  const std::size_t prefix = assignment_prefix(word);
  if (prefix == 0) {
    mark_tildes(word, false);
    return;
  }
  auto& first = std::get<syntax::Literal>(word.parts.front());
  syntax::Word value;
  value.parts.assign(word.parts.begin(), word.parts.end());
  std::get<syntax::Literal>(value.parts.front()).text = first.text.substr(prefix);
  if (std::get<syntax::Literal>(value.parts.front()).text.empty())
    value.parts.erase(value.parts.begin());
  mark_tildes(value, true);
  syntax::Word result;
  result.parts.push_back(syntax::Literal{first.text.substr(0, prefix), false});
  for (auto& part : value.parts) result.parts.push_back(std::move(part));
  word.parts = std::move(result.parts);
}

}  // namespace

// ---- Words.

void Parser::read_word(Token& token, Context context) {
  token.kind = TokenKind::Word;
  // zsh reads "{" at a command's start as a group's, glued to what follows
  // or not ("{rm -f v}"), and a "}" that ends a word alone as the group's
  // end.
  const bool opens = zsh() && context == Context::Command && scanner_.peek() == '{';
  const bool closes = zsh() && scanner_.peek() == '}' && ends_word(scanner_.peek(1));
  if (opens || closes) {
    const char brace = scanner_.get();
    token.word.parts.push_back(syntax::Literal{std::string(1, brace), false});
    token.plain = std::string(1, brace);
    return;
  }
  if ((context == Context::Command || context == Context::Declaration) &&
      read_assignment(token, context)) {
    return;
  }
  read_unquoted(token.word);
  if (context == Context::Argument && bash()) {
    mark_argument_tildes(token.word);
  } else if (mark_tildes(token.word, false) && zsh()) {
    stop();
  }
  token.plain = plain_text(token.word);
}

// "NAME=value", "NAME+=value", "NAME[subscript]=value", "NAME=(...)". False
// (and nothing read) for any other word; a word that starts "NAME[...]" and
// does not assign keeps what was read as its first parts.
bool Parser::read_assignment(Token& token, Context context) {
  const std::size_t start = scanner_.position();
  if (!is_name_start(scanner_.peek())) return false;
  std::string name;
  while (is_name_character(scanner_.peek())) name += scanner_.get();
  auto assignment = std::make_shared<syntax::Assignment>();
  assignment->name = name;
  if (extended() && scanner_.peek() == '[') {
    // bash reads a subscript whole at a command's start, whatever it holds.
    scanner_.get();
    auto subscript = std::make_shared<syntax::Word>();
    bool readable = true;
    if (!enter()) return true;
    const bool closed = read_arithmetic(*subscript, ArithmeticEnd::Bracket, readable);
    leave();
    if (!closed || !readable) {
      stop();
      return true;
    }
    const bool assigns =
        scanner_.peek() == '=' || (scanner_.peek() == '+' && scanner_.peek(1) == '=');
    if (!assigns) {
      // "name[...]" and more: a word, whose brackets may match files.
      append_literal(token.word, name + "[", false);
      append_parts(token.word, *subscript);
      append_literal(token.word, "]", false);
      read_unquoted(token.word);
      token.plain = plain_text(token.word);
      return true;
    }
    assignment->subscript = std::move(subscript);
  }
  if (scanner_.peek() == '+' && scanner_.peek(1) == '=') {
    scanner_.get();
    assignment->append = true;
  } else if (scanner_.peek() != '=') {
    if (assignment->subscript == nullptr) {
      scanner_.seek(start);
      return false;
    }
  }
  scanner_.get();  // "="
  append_literal(token.word, name, false);
  if (assignment->subscript) {
    append_literal(token.word, "[", false);
    append_parts(token.word, *assignment->subscript);
    append_literal(token.word, "]", false);
  }
  append_literal(token.word, assignment->append ? "+=" : "=", false);
  if (extended() && scanner_.peek() == '(') {
    scanner_.get();
    assignment->elements = array_elements();
    append_literal(token.word, "(", false);
    bool first = true;
    for (const auto& element : *assignment->elements) {
      if (!std::exchange(first, false)) append_literal(token.word, " ", false);
      append_parts(token.word, element.value);
    }
    append_literal(token.word, ")", false);
    if (ok() && !ends_word(scanner_.peek())) stop();  // "a=(x)y"
  } else {
    read_unquoted(assignment->value);
    if (mark_tildes(assignment->value, true) && zsh()) stop();
    append_parts(token.word, assignment->value);
  }
  if (context == Context::Command) {
    token.assignment = std::move(assignment);
  } else {
    token.word.assignment = std::move(assignment);
  }
  return true;
}

// The words of "NAME=(...)" after "(", up to ")": values, or
// "[subscript]=value".
std::vector<syntax::ArrayElement> Parser::array_elements() {
  std::vector<syntax::ArrayElement> elements;
  if (!enter()) return elements;
  while (ok()) {
    const char c = scanner_.peek();
    if (c == ' ' || c == '\t' || c == '\n') {
      if (c == '\n' && (!here_documents_.empty() || outer_here_documents_)) stop();
      scanner_.get();
      continue;
    }
    if (c == '#') {
      skip_blanks_and_comments();
      continue;
    }
    if (c == ')') {
      scanner_.get();
      break;
    }
    if (c == Scanner::kEnd || ends_word(c)) {
      stop();
      break;
    }
    syntax::ArrayElement element;
    if (c == '[') {
      scanner_.get();
      auto subscript = std::make_shared<syntax::Word>();
      bool readable = true;
      if (!read_arithmetic(*subscript, ArithmeticEnd::Bracket, readable) || !readable ||
          scanner_.peek() != '=') {
        stop();
        break;
      }
      scanner_.get();
      element.subscript = std::move(subscript);
    }
    const std::size_t before = scanner_.position();
    read_unquoted(element.value);
    if (scanner_.position() == before) {
      stop();  // what ends no word here, as zsh's lone "}"
      break;
    }
    if (mark_tildes(element.value, false) && zsh()) stop();
    elements.push_back(std::move(element));
  }
  leave();
  return elements;
}

void Parser::read_unquoted(syntax::Word& word) {
  // zsh: the braces opened in this word, which its "}" may close.
  int braces = 0;
  while (ok()) {
    const char c = scanner_.peek();
    const bool substitution =
        ((c == '<' || c == '>') && extended()) || (c == '=' && zsh() && word.parts.empty());
    if (substitution && scanner_.peek(1) == '(') {
      // "<(...)" and ">(...)": a process substitution, in a word or as one;
      // zsh's "=(...)" at a word's start, a file holding the output.
      scanner_.get();
      const bool output = c == '>';
      if (auto body = nested_commands())
        word.parts.push_back(syntax::ProcessSubstitution{body, output});
      continue;
    }
    if (zsh() && c == '(' && scanner_.peek(1) != ')') {
      // A pattern's group or a glob's qualifiers, which may run code: not
      // read. "name()" defines a function, as in bash.
      stop();
      return;
    }
    if (zsh() && c == '{') ++braces;
    if (zsh() && c == '}') {
      if (braces == 0 && ends_word(scanner_.peek(1))) return;  // the group's end
      if (braces > 0) --braces;
    }
    if (ends_word(c)) {
      // An empty word is only one that quotes nothing ("" or '').
      return;
    }
    switch (c) {
      case '\\': {
        scanner_.get();
        if (scanner_.at_end_raw()) {
          // A backslash at the very end stands for itself in bash; zsh drops
          // it ("-delete\" is "-delete", a "\" alone an empty word).
          if (zsh()) {
            append_literal(word, "", true);
          } else {
            append_literal(word, "\\", false);
          }
          break;
        }
        const char escaped = scanner_.get_raw();
        append_literal(word, std::string_view(&escaped, 1), true);
        break;
      }
      case '\'':
        read_single_quoted(word);
        break;
      case '"':
        read_double_quoted(word);
        break;
      case '`':
        read_backquoted(word, false);
        break;
      case '$':
        read_dollar(word, false);
        break;
      default: {
        const char taken = scanner_.get();
        append_literal(word, std::string_view(&taken, 1), false);
      }
    }
  }
}

void Parser::read_single_quoted(syntax::Word& word) {
  scanner_.get();
  std::string text;
  while (true) {
    if (scanner_.at_end_raw()) {
      stop();  // never closed
      return;
    }
    const char c = scanner_.get_raw();
    if (c == '\'') break;
    text += c;
  }
  append_literal(word, text, true);
}

void Parser::read_double_quoted(syntax::Word& word) {
  scanner_.get();
  append_literal(word, "", true);
  if (!enter()) return;
  while (ok()) {
    const char c = scanner_.peek();
    if (c == Scanner::kEnd) {
      stop();  // never closed
      break;
    }
    if (c == '"') {
      scanner_.get();
      break;
    }
    read_expandable_character(word, true);
  }
  leave();
}

// $'...': the escapes decoded as bash decodes them. A NUL ends the quoted
// text in bash (the rest up to the closing quote is dropped); zsh keeps it
// (see syntax::Nul). A character beyond ASCII (whose bytes depend on the
// locale) is not followed; a byte beyond it is noted, as one of the line's.
void Parser::read_ansi_c_quoted(syntax::Word& word) {
  scanner_.get();  // "'"
  std::string text;
  // bash has met a NUL: the rest is read only for its end.
  bool cut = false;
  const auto nul = [&] {
    if (!zsh()) {
      cut = true;
      return;
    }
    append_literal(word, text, true);
    text.clear();
    word.parts.push_back(syntax::Nul{});
  };
  const auto hex_value = [&](std::size_t digits, unsigned long& value) {
    std::size_t read = 0;
    while (read < digits && is_hex_digit(scanner_.peek_raw())) {
      const char d = scanner_.get_raw();
      value =
          value * 16 + static_cast<unsigned long>(is_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
      ++read;
    }
    return read;
  };
  while (ok()) {
    if (scanner_.at_end_raw()) {
      stop();
      return;
    }
    const char c = scanner_.get_raw();
    if (c == '\'') break;
    if (c != '\\') {
      if (!cut) text += c;
      continue;
    }
    if (scanner_.at_end_raw()) {
      stop();
      return;
    }
    const char e = scanner_.get_raw();
    if (cut) continue;
    unsigned long value = 0;
    switch (e) {
      case 'a':
        text += '\a';
        break;
      case 'b':
        text += '\b';
        break;
      case 'e':
      case 'E':
        text += '\x1b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'v':
        text += '\v';
        break;
      case '\\':
      case '\'':
      case '"':
      case '?':
        text += e;
        break;
      case 'x':
        if (hex_value(2, value) == 0) {
          // zsh reads no digits as a NUL ("rm\x" runs rm); bash keeps "\x".
          if (zsh()) {
            nul();
          } else {
            text += "\\x";
          }
          break;
        }
        if (value == 0) {
          nul();
        } else {
          text += static_cast<char>(value);
        }
        break;
      case 'u':
      case 'U':
        if (hex_value(e == 'u' ? 4 : 8, value) == 0) {
          if (zsh()) {
            nul();  // as "\x" without digits
          } else {
            text += '\\';
            text += e;
          }
          break;
        }
        if (value > 0x7f) stop();
        if (value == 0) {
          nul();
        } else {
          text += static_cast<char>(value);
        }
        break;
      default:
        if (e >= '0' && e <= '7') {
          value = static_cast<unsigned long>(e - '0');
          for (int more = 0; more < 2 && scanner_.peek_raw() >= '0' && scanner_.peek_raw() <= '7';
               ++more) {
            value = value * 8 + static_cast<unsigned long>(scanner_.get_raw() - '0');
          }
          value &= 0xff;
          if (value == 0) {
            nul();
          } else {
            text += static_cast<char>(value);
          }
        } else if (e == 'c' || zsh()) {
          // A control character, spelled in ways not followed here; zsh
          // drops the backslash of an escape it does not know, bash keeps it.
          stop();
        } else {
          text += '\\';
          text += e;
        }
    }
  }
  if (!vorandel_platform::is_ascii(text)) by_locale_.beyond_ascii = true;
  append_literal(word, text, true);
}

void Parser::read_dollar(syntax::Word& word, bool in_double_quotes) {
  scanner_.get();  // "$"
  const char c = scanner_.peek();
  if (c == '(') {
    if (scanner_.peek(1) == '(') {
      // "$((": arithmetic when "))" closes it, else a command substitution
      // that starts with a subshell.
      const std::size_t start = scanner_.position();
      scanner_.get();
      scanner_.get();
      auto expression = std::make_shared<syntax::Word>();
      bool readable = true;
      if (!enter()) return;
      const bool arithmetic =
          read_arithmetic(*expression, ArithmeticEnd::DoubleParenthesis, readable);
      leave();
      if (arithmetic) {
        if (!readable) stop();
        word.parts.push_back(syntax::Arithmetic{std::move(expression), in_double_quotes});
        return;
      }
      if (!ok()) return;
      scanner_.seek(start);
    }
    if (auto body = nested_commands()) {
      word.parts.push_back(syntax::CommandSubstitution{body, in_double_quotes});
    }
    return;
  }
  if (c == '{') {
    read_braced_parameter(word, in_double_quotes);
    return;
  }
  if (c == '[' && extended()) {
    scanner_.get();
    auto expression = std::make_shared<syntax::Word>();
    bool readable = true;
    if (!enter()) return;
    if (!read_arithmetic(*expression, ArithmeticEnd::Bracket, readable) || !readable) stop();
    leave();
    word.parts.push_back(syntax::Arithmetic{std::move(expression), in_double_quotes});
    return;
  }
  if ((c == '\'' || c == '"') && !in_double_quotes) {
    if (!extended()) {
      stop();  // dash reads these otherwise than bash
      return;
    }
    if (c == '\'') {
      read_ansi_c_quoted(word);
    } else if (zsh()) {
      append_literal(word, "$", false);  // zsh translates nothing: a "$", then the quotes
    } else {
      by_locale_.translates = true;
      read_double_quoted(word);  // a string to translate, read as one in double quotes
    }
    return;
  }
  syntax::Parameter parameter;
  if (zsh() && !read_zsh_parameter(parameter)) return;
  if (!parameter.name.empty()) {
    // Read by zsh's rules.
  } else if (is_name_start(c)) {
    while (is_name_character(scanner_.peek())) parameter.name += scanner_.get();
  } else if (is_digit(c) ||
             (c != Scanner::kEnd &&
              is_one_of(std::string_view(&c, 1), {"@", "*", "#", "?", "-", "$", "!"}))) {
    parameter.name = std::string(1, scanner_.get());
  } else {
    append_literal(word, "$", in_double_quotes);  // a "$" that starts nothing
    return;
  }
  parameter.quoted = in_double_quotes;
  word.parts.push_back(std::move(parameter));
}

// An unbraced parameter after "$" as zsh reads it, into `parameter` (left
// empty where bash's reading holds): "$#name" is name's length, a name or
// a special parameter but a positional one may be followed by a subscript
// ("$a[1]", "$*[1]", "$0[1]"), all the digits of "$10" are one number.
// False (and the parse stopped) for what is not read: "$+name", "$=name",
// "$~name" and "$^name", modifiers ("$x:h"), subscript flags.
bool Parser::read_zsh_parameter(syntax::Parameter& parameter) {
  const char c = scanner_.peek();
  const char next = scanner_.peek(1);
  if ((c == '+' || c == '=' || c == '~' || c == '^') && (is_name_start(next) || next == '{')) {
    stop();
    return false;
  }
  if (c == '#' && is_name_start(next)) {
    scanner_.get();
    parameter.prefix = syntax::Parameter::Prefix::Length;
    while (is_name_character(scanner_.peek())) parameter.name += scanner_.get();
  } else if (c == '0' || (c != Scanner::kEnd && contains("@*#?-$!", c))) {
    parameter.name = std::string(1, scanner_.get());
  } else if (is_digit(c)) {
    while (is_digit(scanner_.peek())) parameter.name += scanner_.get();
    return true;
  } else if (is_name_start(c)) {
    while (is_name_character(scanner_.peek())) parameter.name += scanner_.get();
  } else {
    return true;
  }
  if (scanner_.peek() == '[') {
    if (scanner_.peek(1) == '(') {
      stop();
      return false;
    }
    scanner_.get();
    auto subscript = std::make_shared<syntax::Word>();
    bool readable = true;
    if (!enter()) return false;
    if (!read_arithmetic(*subscript, ArithmeticEnd::Bracket, readable) || !readable) stop();
    leave();
    parameter.subscript = std::move(subscript);
  }
  const char after = scanner_.peek(1);
  if (scanner_.peek() == ':' &&
      (vorandel_platform::is_ascii_alpha(static_cast<unsigned char>(after)) || after == '&')) {
    stop();
    return false;
  }
  return ok();
}

// A parameter's name in braces: a variable, a number, or a special one.
void Parser::read_parameter_name(syntax::Parameter& parameter) {
  const char c = scanner_.peek();
  if (is_name_start(c)) {
    while (is_name_character(scanner_.peek())) parameter.name += scanner_.get();
  } else if (is_digit(c)) {
    while (is_digit(scanner_.peek())) parameter.name += scanner_.get();
  } else if (c != Scanner::kEnd &&
             is_one_of(std::string_view(&c, 1), {"@", "*", "#", "?", "-", "$", "!"})) {
    parameter.name = std::string(1, scanner_.get());
  }
}

void Parser::read_braced_parameter(syntax::Word& word, bool in_double_quotes) {
  const std::size_t start = scanner_.position();
  scanner_.get();  // "{"
  if (!enter()) return;
  syntax::Parameter parameter;
  const char first = scanner_.peek();
  // zsh's flags ("${(e)x}", some of which evaluate), "${+x}", "${=x}",
  // "${~x}", "${^x}", nested "${${x}}": not read; zsh has no "${!x}".
  if (zsh() && scanner_.peek(1) != '}' && contains("(+=~^!$", first)) {
    stop();
    leave();
    return;
  }
  if ((first == '#' || first == '!') && scanner_.peek(1) != '}') {
    scanner_.get();
    parameter.prefix =
        first == '#' ? syntax::Parameter::Prefix::Length : syntax::Parameter::Prefix::Indirect;
  }
  read_parameter_name(parameter);
  if (parameter.name.empty()) {
    stop();
    leave();
    return;
  }
  if (scanner_.peek() == '[' && is_name_start(parameter.name.front())) {
    if (zsh() && scanner_.peek(1) == '(') stop();  // subscript flags
    scanner_.get();
    auto subscript = std::make_shared<syntax::Word>();
    bool readable = true;
    if (!read_arithmetic(*subscript, ArithmeticEnd::Bracket, readable) || !readable) stop();
    parameter.subscript = std::move(subscript);
  }
  const char c = scanner_.peek();
  const char next = scanner_.peek(1);
  const auto take_op = [&](std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) parameter.op += scanner_.get();
  };
  const auto operand = [&](std::string_view stops) {
    syntax::Word value;
    read_parameter_operand(value, stops, in_double_quotes);
    parameter.operands.push_back(std::move(value));
  };
  // The word of "${x:-word}", "${x:=word}" and their kin is expanded as a
  // word is, a tilde at its start too, unless it stands in double quotes.
  const auto value_operand = [&] {
    operand({});
    if (!in_double_quotes && mark_tildes(parameter.operands.back(), false) && zsh()) stop();
  };
  // zsh's "${x::=word}" assigns whatever x holds.
  const bool zsh_assigns = zsh() && c == ':' && next == ':' && scanner_.peek(2) == '=';
  // zsh's modifiers ("${x:h}") and its own operators (":#", ":|", ":*",
  // ":^", ":/", "::="); bash's case and transformation operators, which zsh
  // does not take.
  const bool zsh_operator =
      c == ':' && (vorandel_platform::is_ascii_alpha(static_cast<unsigned char>(next)) ||
                   (next != Scanner::kEnd && contains("&#|*^/:", next)));
  if (zsh() && ((zsh_operator && !zsh_assigns) || c == '^' || c == ',' || c == '@')) stop();
  if (!ok()) {
    leave();
    return;
  }
  if (parameter.prefix == syntax::Parameter::Prefix::Indirect && (c == '*' || c == '@') &&
      next == '}') {
    take_op(1);  // "${!prefix*}": the names that start so
  } else if (c == '}') {
    // "${name}"
  } else if (parameter.prefix == syntax::Parameter::Prefix::Length) {
    stop();  // "${#name}" takes nothing more
  } else if (zsh_assigns) {
    take_op(3);
    value_operand();
  } else if (c == ':' && next != Scanner::kEnd &&
             is_one_of(std::string_view(&next, 1), {"-", "=", "?", "+"})) {
    take_op(2);
    value_operand();
  } else if (c == ':') {
    take_op(1);
    syntax::Word offset;
    bool readable = true;
    if (!read_arithmetic(offset, ArithmeticEnd::Offset, readable) || !readable) stop();
    parameter.operands.push_back(std::move(offset));
    if (ok() && scanner_.peek() != '}') {
      syntax::Word length;
      if (!read_arithmetic(length, ArithmeticEnd::Brace, readable) || !readable) stop();
      parameter.operands.push_back(std::move(length));
    }
  } else if (is_one_of(std::string_view(&c, 1), {"-", "=", "?", "+"})) {
    take_op(1);
    value_operand();
  } else if (c == '#' || c == '%') {
    take_op(next == c ? 2 : 1);
    operand({});
  } else if (c == '/') {
    take_op(next == '/' || next == '#' || next == '%' ? 2 : 1);
    operand("/");
    if (ok() && scanner_.peek() == '/') {
      scanner_.get();
      operand({});
    }
  } else if (c == '^' || c == ',') {
    take_op(next == c ? 2 : 1);
    operand({});
  } else if (c == '@' && next != Scanner::kEnd &&
             is_one_of(std::string_view(&next, 1),
                       {"Q", "E", "P", "A", "K", "a", "U", "u", "L", "k"})) {
    take_op(2);
  } else {
    stop();  // what bash calls a bad substitution
  }
  if (ok() && scanner_.peek() != '}') stop();
  if (ok()) scanner_.get();
  // Across lines, bash reads the quotes of its words by rules the reader
  // does not follow.
  if (scanner_.text().substr(start, scanner_.position() - start).find('\n') !=
      std::string_view::npos) {
    stop();
  }
  parameter.quoted = in_double_quotes;
  word.parts.push_back(std::move(parameter));
  leave();
}

// The word after a parameter's operator, up to its "}" (or one of `stops`).
// Inside double quotes a single quote there means one thing or another by
// the operator, and $'...' is decoded or not by an option: neither is
// followed.
void Parser::read_parameter_operand(syntax::Word& operand, std::string_view stops,
                                    bool in_double_quotes) {
  while (ok()) {
    const char c = scanner_.peek();
    if (c == Scanner::kEnd) {
      stop();
      return;
    }
    // The first "}" ends it: bash counts no braces of its own there.
    if (c == '}' || (!stops.empty() && stops.find(c) != std::string_view::npos)) return;
    if ((c == '<' || c == '>') && extended() && !in_double_quotes && scanner_.peek(1) == '(') {
      scanner_.get();
      if (auto body = nested_commands()) {
        operand.parts.push_back(syntax::ProcessSubstitution{body, c == '>'});
      }
      continue;
    }
    switch (c) {
      case '\\': {
        scanner_.get();
        if (scanner_.at_end_raw()) {
          stop();
          return;
        }
        const char escaped = scanner_.get_raw();
        if (in_double_quotes &&
            !is_one_of(std::string_view(&escaped, 1), {"$", "`", "\"", "\\", "}"})) {
          append_literal(operand, "\\", true);
        }
        append_literal(operand, std::string_view(&escaped, 1), true);
        break;
      }
      case '\'':
        if (in_double_quotes) {
          stop();
          return;
        }
        read_single_quoted(operand);
        break;
      case '"':
        read_double_quoted(operand);
        break;
      case '`':
        read_backquoted(operand, in_double_quotes);
        break;
      case '$':
        if (in_double_quotes && (scanner_.peek(1) == '\'' || scanner_.peek(1) == '"')) {
          stop();
          return;
        }
        read_dollar(operand, in_double_quotes);
        break;
      default: {
        const char taken = scanner_.get();
        append_literal(operand, std::string_view(&taken, 1), in_double_quotes);
      }
    }
  }
}

// `...`: the text up to the closing backquote, with "\$", "\`" and "\\" (and
// inside double quotes "\"") unescaped, read as commands of its own.
void Parser::read_backquoted(syntax::Word& word, bool in_double_quotes) {
  scanner_.get();
  std::string inner;
  while (ok()) {
    const char c = scanner_.get();
    if (c == Scanner::kEnd) {
      stop();  // never closed
      return;
    }
    if (c == '`') break;
    if (c != '\\') {
      inner += c;
      continue;
    }
    if (scanner_.at_end_raw()) {
      stop();
      return;
    }
    const char escaped = scanner_.get_raw();
    if (escaped == '$' || escaped == '`' || escaped == '\\' ||
        (in_double_quotes && escaped == '"')) {
      inner += escaped;
    } else {
      inner += '\\';
      inner += escaped;
    }
  }
  if (auto body = commands_of(inner)) {
    word.parts.push_back(syntax::CommandSubstitution{body, in_double_quotes});
  }
}

std::shared_ptr<const syntax::List> Parser::commands_of(std::string_view text) {
  if (!ok()) return nullptr;
  Parser nested(text, dialect_, scanner_.budget());
  nested.depth_ = depth_ + 1;
  nested.text_outlives_tree_ = false;  // text made here, gone with this call
  nested.in_substitution_ = true;
  ParsedList parsed = nested.line();
  if (!parsed.complete) stop();
  take_by_locale(parsed.by_locale);
  return std::make_shared<const syntax::List>(std::move(parsed.list));
}

// After "$(", "<(" or ">(": commands up to the ")" that closes them.
std::shared_ptr<const syntax::List> Parser::nested_commands() {
  scanner_.get();  // "("
  if (!enter()) return nullptr;
  // Here-documents named outside wait for a newline out there.
  std::vector<PendingHereDocument> outside = std::exchange(here_documents_, {});
  const bool outer =
      std::exchange(outer_here_documents_, outer_here_documents_ || !outside.empty());
  const bool substitution = std::exchange(in_substitution_, true);
  const bool body_read = std::exchange(here_document_read_, false);
  syntax::List body = list();
  expect_operator(")");
  if (!here_documents_.empty()) stop();  // named inside, their bodies never came
  here_documents_ = std::move(outside);
  outer_here_documents_ = outer;
  in_substitution_ = substitution;
  here_document_read_ = body_read;
  leave();
  return std::make_shared<const syntax::List>(std::move(body));
}

bool Parser::read_arithmetic(syntax::Word& expression, ArithmeticEnd end, bool& readable) {
  int parentheses = 0;
  int brackets = 0;
  while (ok()) {
    const char c = scanner_.peek();
    if (c == Scanner::kEnd) {
      if (end == ArithmeticEnd::Text) return true;
      stop();
      return false;
    }
    const bool outermost = parentheses == 0 && brackets == 0;
    switch (c) {
      case '(':
        ++parentheses;
        break;
      case ')':
        if (parentheses > 0) {
          --parentheses;
          break;
        }
        if (end == ArithmeticEnd::DoubleParenthesis) {
          if (scanner_.peek(1) != ')') return false;
          scanner_.get();
          scanner_.get();
          return true;
        }
        stop();
        return false;
      case '[':
        ++brackets;
        break;
      case ']':
        if (brackets > 0) {
          --brackets;
          break;
        }
        if (end == ArithmeticEnd::Bracket) {
          scanner_.get();
          return true;
        }
        break;
      case ';':
        if (end == ArithmeticEnd::Semicolon && outermost) {
          scanner_.get();
          return true;
        }
        break;
      case ':':
        if (end == ArithmeticEnd::Offset && outermost) {
          scanner_.get();
          return true;
        }
        break;
      case '}':
        if ((end == ArithmeticEnd::Offset || end == ArithmeticEnd::Brace) && outermost) return true;
        break;
      case '$':
        read_dollar(expression, true);
        continue;
      case '`':
        read_backquoted(expression, true);
        continue;
      case '\'':
      case '"': {
        readable = false;
        syntax::Word skipped;
        c == '\'' ? read_single_quoted(skipped) : read_double_quoted(skipped);
        continue;
      }
      case '\\':
        readable = false;
        scanner_.get();
        scanner_.get_raw();
        continue;
      default:
        break;
    }
    const char taken = scanner_.get();
    append_literal(expression, std::string_view(&taken, 1), false);
  }
  return false;
}

// Text in which only "$", "`" and "\" are special, as in double quotes but
// where a double quote stands for itself.
void Parser::read_expandable(syntax::Word& text) {
  while (ok() && !scanner_.at_end()) read_expandable_character(text, false);
}

// One character of quoted text in which "$", "`" and "\" are special: a
// backslash escapes only those (and in double quotes a double quote).
void Parser::read_expandable_character(syntax::Word& word, bool in_double_quotes) {
  const char c = scanner_.peek();
  if (c == '\\') {
    scanner_.get();
    const char next = scanner_.peek_raw();
    const std::string_view escapable = in_double_quotes ? "$`\"\\" : "$`\\";
    if (next != Scanner::kEnd && escapable.find(next) != std::string_view::npos) {
      scanner_.get_raw();
      append_literal(word, std::string_view(&next, 1), true);
    } else {
      append_literal(word, "\\", true);
    }
  } else if (c == '$') {
    read_dollar(word, true);
  } else if (c == '`') {
    read_backquoted(word, in_double_quotes);
  } else {
    const char taken = scanner_.get();
    append_literal(word, std::string_view(&taken, 1), true);
  }
}

void Parser::read_here_document_body(syntax::Word& body, std::string_view text) {
  Parser nested(text, dialect_, scanner_.budget());
  nested.depth_ = depth_ + 1;
  nested.text_outlives_tree_ = false;  // text made here, gone with this call
  ParsedWord parsed = nested.expandable_text();
  if (!parsed.complete) stop();
  take_by_locale(parsed.by_locale);
  body = std::move(parsed.word);
}

ParsedWord Parser::expandable_text() {
  ParsedWord parsed;
  read_expandable(parsed.word);
  parsed.complete = ok();
  parsed.by_locale = by_locale_;
  return parsed;
}

ParsedWord Parser::word_text() {
  ParsedWord parsed;
  while (ok() && !scanner_.at_end()) {
    read_unquoted(parsed.word);
    // What ends a word on a line stands for itself in one.
    if (ok() && !scanner_.at_end()) {
      const char taken = scanner_.get();
      append_literal(parsed.word, std::string_view(&taken, 1), false);
    }
  }
  mark_tildes(parsed.word, false);
  parsed.complete = ok();
  parsed.by_locale = by_locale_;
  return parsed;
}

ParsedWord Parser::arithmetic_text() {
  ParsedWord parsed;
  bool readable = true;
  read_arithmetic(parsed.word, ArithmeticEnd::Text, readable);
  parsed.complete = ok() && readable;
  parsed.by_locale = by_locale_;
  return parsed;
}

namespace {

std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// zsh joins the lines a continuation splits within a word, as bash does, but
// not within an operator: ">\<newline>>" is two ">", ")\<newline>)" closes no
// "$((", "3\<newline><" redirects no descriptor 3. Such a continuation,
// beside an operator's character (a quoted one too, for want of following
// the quotes here), leaves the line unread.
bool continues_an_operator(std::string_view text) {
  constexpr std::string_view kOperators = ";&|<>()";
  for (std::size_t at = text.find("\\\n"); at != std::string_view::npos;
       at = text.find("\\\n", at + 2)) {
    std::size_t backslashes = 0;
    while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) continue;  // an escaped backslash, then a newline
    const char before = at > 0 ? text[at - 1] : ' ';
    const char after = at + 2 < text.size() ? text[at + 2] : ' ';
    const bool digits_or_name =
        vorandel_platform::is_ascii_digit(static_cast<unsigned char>(before)) || before == '}';
    if (contains(kOperators, before) || contains(kOperators, after) ||
        (digits_or_name && (after == '<' || after == '>'))) {
      return true;
    }
  }
  return false;
}

}  // namespace

ParsedList parse_line(std::string_view text, Dialect dialect, ParseBudget& budget) {
  ParsedList parsed = Parser(up_to_nul(text), dialect, budget).line();
  if (dialect == Dialect::Zsh && continues_an_operator(up_to_nul(text))) parsed.complete = false;
  return parsed;
}

// Text expanded from a value is read by other rules than a line's: a
// backslash and a newline there are no continuation ("$(\" newline "(" is no
// "$(("). The reader does not follow those rules.
ParsedWord parse_expandable_text(std::string_view text, Dialect dialect, ParseBudget& budget) {
  ParsedWord parsed = Parser(up_to_nul(text), dialect, budget).expandable_text();
  if (text.find("\\\n") != std::string_view::npos) parsed.complete = false;
  return parsed;
}

// Such a word is no line either: a backslash and a newline there are no
// continuation, and "$" stands for itself before "'" and "\"", which bash
// decodes only in a line ("$'\n'"). The reader follows neither.
ParsedWord parse_word_text(std::string_view text, Dialect dialect, ParseBudget& budget) {
  ParsedWord parsed = Parser(up_to_nul(text), dialect, budget).word_text();
  if (text.find("\\\n") != std::string_view::npos || text.find("$'") != std::string_view::npos ||
      text.find("$\"") != std::string_view::npos) {
    parsed.complete = false;
  }
  return parsed;
}

ParsedWord parse_arithmetic_text(std::string_view text, Dialect dialect, ParseBudget& budget) {
  ParsedWord parsed = Parser(up_to_nul(text), dialect, budget).arithmetic_text();
  if (text.find("\\\n") != std::string_view::npos) parsed.complete = false;
  return parsed;
}

}  // namespace vorandel_tools::policy::shell_line
