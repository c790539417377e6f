// Tokens and grammar: lists, pipelines, simple and compound commands,
// redirections and here-documents, as bash's grammar has them.

#include <algorithm>
#include <utility>

#include "policy/shell_line/parser_internals.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// The operators of "[[ ]]".
bool is_conditional_operator(std::string_view text) {
  static constexpr std::string_view kOperators[] = {
      "==",  "=",   "!=",  "=~",  "<",   ">",   "!",   "&&",  "||", "(",  ")",  "-eq",
      "-ne", "-lt", "-le", "-gt", "-ge", "-nt", "-ot", "-ef", "-a", "-b", "-c", "-d",
      "-e",  "-f",  "-g",  "-h",  "-k",  "-p",  "-r",  "-s",  "-t", "-u", "-w", "-x",
      "-G",  "-L",  "-N",  "-O",  "-S",  "-o",  "-v",  "-R",  "-z", "-n"};
  return is_one_of(text, kOperators);
}

// The reserved words that end a list: the caller checks which it expected.
bool closes_list(std::string_view word) {
  return is_one_of(word, {"then", "elif", "else", "fi", "do", "done", "esac", "}"});
}

std::shared_ptr<const syntax::List> shared(syntax::List list) {
  return std::make_shared<const syntax::List>(std::move(list));
}

}  // namespace

bool Parser::enter() {
  if (depth_ >= kMaxParseDepth) {
    stop();
    return false;
  }
  ++depth_;
  return true;
}

// ---- Tokens.

const Parser::Token& Parser::peek(Context context) {
  if (peeked_ && peeked_context_ != context && peeked_->kind != TokenKind::Newline &&
      peeked_->kind != TokenKind::End) {
    // Read in another context, a word may read otherwise: read it again.
    scanner_.seek(peeked_->start);
    peeked_.reset();
  }
  if (!peeked_) {
    peeked_ = read_token(context);
    peeked_context_ = context;
  }
  return *peeked_;
}

Parser::Token Parser::take(Context context) {
  peek(context);
  Token token = std::move(*peeked_);
  peeked_.reset();
  // Here-documents start on the line after the one that names them.
  if (token.kind == TokenKind::Newline) read_here_documents();
  return token;
}

void Parser::skip_blanks_and_comments() {
  while (scanner_.peek() == ' ' || scanner_.peek() == '\t') scanner_.get();
  if (scanner_.peek() != '#') return;
  // A comment runs to the end of its line; a continuation does not continue it.
  scanner_.get();
  while (!scanner_.at_end_raw() && scanner_.peek_raw() != '\n') scanner_.get_raw();
}

Parser::Token Parser::read_token(Context context) {
  skip_blanks_and_comments();
  Token token;
  token.start = scanner_.position();
  if (!ok()) return token;
  const char c = scanner_.peek();
  if (c == Scanner::kEnd) return token;
  if (c == '\n') {
    scanner_.get();
    token.kind = TokenKind::Newline;
    return token;
  }
  if (read_operator(token, context)) return token;
  read_word(token, context);
  if (context == Context::Conditional || !ok()) return token;
  // "2>", "{fd}>": the word names the descriptor of the redirection after it.
  const char next = scanner_.peek();
  if ((next != '<' && next != '>') || scanner_.peek(1) == '(') return token;
  const std::string text = plain_text(token.word);
  const bool number =
      !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char d) {
        return vorandel_platform::is_ascii_digit(static_cast<unsigned char>(d));
      });
  const bool variable = extended() && text.size() > 2 && text.front() == '{' &&
                        text.back() == '}' &&
                        is_variable_name(std::string_view(text).substr(1, text.size() - 2));
  if (!number && !variable) return token;
  Token redirection;
  redirection.start = token.start;
  if (number) redirection.descriptor = std::stoi(text);
  if (variable) redirection.descriptor_variable = text.substr(1, text.size() - 2);
  read_operator(redirection, context);
  return redirection;
}

bool Parser::read_operator(Token& token, Context context) {
  const char c = scanner_.peek();
  const char next = scanner_.peek(1);
  const char after = scanner_.peek(2);
  std::string op;
  switch (c) {
    case ';':
      // bash ends a case item with ";;&" too, zsh with ";|".
      op = next == ';'   ? (bash() && after == '&' ? ";;&" : ";;")
           : next == '&' ? (extended() ? ";&" : ";")
           : next == '|' ? (zsh() ? ";|" : ";")
                         : ";";
      break;
    case '&':
      if (zsh() && next == '>' && context != Context::Conditional) {
        // "&>|", "&>!", "&>>|", "&>>!": writing past noclobber.
        const bool append = after == '>';
        op = append ? "&>>" : "&>";
        for (std::size_t i = 0; i < op.size(); ++i) scanner_.get();
        if (scanner_.peek() == '|' || scanner_.peek() == '!') scanner_.get();
        token.kind = TokenKind::Operator;
        token.op = std::move(op);
        return true;
      }
      op = next == '&' ? "&&"
           : extended() && next == '>' && context != Context::Conditional
               ? (after == '>' ? "&>>" : "&>")
           // zsh's "&!" and "&|" run the pipeline in the background, disowned.
           : zsh() && (next == '!' || next == '|') ? std::string("&") + next
                                                   : "&";
      break;
    case '|':
      op = next == '|' ? "||" : extended() && next == '&' ? "|&" : "|";
      break;
    case '(':
      op = extended() && context == Context::Command && next == '(' ? "((" : "(";
      break;
    case ')':
      op = ")";
      break;
    case '<':
      if (extended() && next == '(') return false;  // a process substitution begins a word
      // zsh's "<1-10>" is a pattern for numbers, part of a word.
      if (zsh() && context != Context::Conditional && is_numeric_pattern()) {
        stop();
        return false;
      }
      if (context == Context::Conditional) {
        op = "<";
      } else if (next == '<') {
        op = extended() && after == '<' ? "<<<" : after == '-' ? "<<-" : "<<";
      } else {
        op = next == '&' ? "<&" : next == '>' ? "<>" : "<";
      }
      break;
    case '>':
      if (extended() && next == '(') return false;
      if (context == Context::Conditional) {
        op = ">";
      } else if (zsh()) {
        return read_zsh_output_operator(token);
      } else {
        op = next == '>' ? ">>" : next == '&' ? ">&" : next == '|' ? ">|" : ">";
      }
      break;
    default:
      return false;
  }
  for (std::size_t i = 0; i < op.size(); ++i) scanner_.get();
  token.kind = TokenKind::Operator;
  token.op = std::move(op);
  return true;
}

// zsh's operators that start with ">": ">!" and ">>!" are ">|" and ">>|"
// (writing even where noclobber would not); ">&|", ">&!" write both
// output streams as "&>" does, ">>&" and its kin append both, as "&>>".
bool Parser::read_zsh_output_operator(Token& token) {
  std::size_t length = 1;
  const auto at = [&](std::size_t offset) { return scanner_.peek(offset); };
  const bool append = at(1) == '>';
  if (append) ++length;
  bool both = false;
  if (at(length) == '&') {
    both = true;
    ++length;
  }
  bool clobber = false;
  if (at(length) == '|' || at(length) == '!') {
    clobber = true;
    ++length;
  }
  for (std::size_t i = 0; i < length; ++i) scanner_.get();
  token.kind = TokenKind::Operator;
  if (both) {
    // ">&" alone duplicates a descriptor or writes a file, as in bash.
    token.op = append ? "&>>" : clobber ? "&>" : ">&";
  } else {
    token.op = append ? ">>" : clobber ? ">|" : ">";
  }
  return true;
}

// "<" digits "-" digits ">" at the scanner: zsh's pattern for numbers.
bool Parser::is_numeric_pattern() const {
  std::size_t at = 1;
  while (vorandel_platform::is_ascii_digit(static_cast<unsigned char>(scanner_.peek(at)))) ++at;
  if (scanner_.peek(at) != '-') return false;
  ++at;
  while (vorandel_platform::is_ascii_digit(static_cast<unsigned char>(scanner_.peek(at)))) ++at;
  return scanner_.peek(at) == '>';
}

bool Parser::is_redirection(const Token& token) const {
  return token.kind == TokenKind::Operator &&
         is_one_of(token.op,
                   {"<", ">", ">>", ">|", "<>", "&>", "&>>", ">&", "<&", "<<", "<<-", "<<<"});
}

// ---- Lists.

ParsedList Parser::line() {
  ParsedList parsed;
  parsed.list = list();
  // Anything but the end here is a token the grammar has no place for.
  if (ok() && peek(Context::Command).kind != TokenKind::End) stop();
  if (ok() && !here_documents_.empty()) stop();  // a here-document whose body never comes
  parsed.complete = ok();
  parsed.by_locale = by_locale_;
  return parsed;
}

bool Parser::at_list_end() {
  const Token& token = peek(Context::Command);
  switch (token.kind) {
    case TokenKind::End:
      return true;
    case TokenKind::Operator:
      return is_one_of(token.op, {")", ";;", ";&", ";;&", ";|"});
    case TokenKind::Word:
      return closes_list(token.plain);
    case TokenKind::Newline:
      return false;
  }
  return true;
}

syntax::List Parser::list() {
  syntax::List result;
  if (!enter()) return result;
  while (ok()) {
    skip_newlines();
    if (!ok() || at_list_end()) break;
    // After a here-document's body inside a substitution, bash reads what
    // follows otherwise than it is written (it drops a ";").
    if (here_document_read_) {
      stop();
      break;
    }
    and_or(result);
    if (!ok()) break;
    const Token& separator = peek(Context::Command);
    if (separator.kind == TokenKind::Operator && is_one_of(separator.op, {";", "&", "&!", "&|"})) {
      take(Context::Command);
    } else if (separator.kind != TokenKind::Newline) {
      break;  // the caller's closer, or what it refuses
    }
  }
  leave();
  return result;
}

void Parser::skip_newlines() {
  while (ok() && peek(Context::Command).kind == TokenKind::Newline) take(Context::Command);
}

void Parser::and_or(syntax::List& list) {
  list.pipelines.push_back(pipeline());
  while (ok()) {
    const Token& op = peek(Context::Command);
    if (op.kind != TokenKind::Operator || (op.op != "&&" && op.op != "||")) return;
    take(Context::Command);
    skip_newlines();
    list.pipelines.push_back(pipeline());
  }
}

syntax::Pipeline Parser::pipeline() {
  syntax::Pipeline result;
  // "time [-p] [--]" (bash's keyword) and "!" change only what is reported.
  bool timed = false;
  while (ok()) {
    const Token& token = peek(Context::Command);
    if (token.kind != TokenKind::Word) break;
    if (token.plain == "!") {
      take(Context::Command);
    } else if (zsh() && token.plain == "nocorrect") {
      take(Context::Command);  // zsh's: no spelling correction, which is off anyway
    } else if (extended() && token.plain == "time") {
      take(Context::Command);
      timed = true;
      // zsh's time takes no options.
      if (bash() && peek(Context::Command).plain == "-p") take(Context::Command);
      if (bash() && peek(Context::Command).plain == "--") take(Context::Command);
    } else {
      break;
    }
  }
  // "time" alone times nothing.
  if (timed && ok()) {
    const Token& next = peek(Context::Command);
    const bool starts_command =
        next.kind == TokenKind::Word || is_redirection(next) ||
        (next.kind == TokenKind::Operator && (next.op == "(" || next.op == "(("));
    if (!starts_command || at_list_end()) return result;
  }
  while (ok()) {
    if (auto next = command()) result.commands.push_back(std::move(*next));
    if (!ok()) break;
    const Token& op = peek(Context::Command);
    if (op.kind != TokenKind::Operator || (op.op != "|" && op.op != "|&")) break;
    take(Context::Command);
    skip_newlines();
  }
  return result;
}

// ---- Commands.

std::optional<syntax::Command> Parser::command() {
  const Token& token = peek(Context::Command);
  // Reserved words are short: a longer word is a program's name.
  constexpr std::size_t kLongestReservedWord = 8;
  if (token.kind == TokenKind::Word && !token.assignment && !token.plain.empty() &&
      token.plain.size() <= kLongestReservedWord) {
    const std::string word = token.plain;
    if (auto compound = compound_command(word)) {
      redirections(compound->redirections);
      return compound;
    }
    if (!ok()) return std::nullopt;
    if (closes_list(word) || word == "in" || word == "!" || (extended() && word == "]]") ||
        (zsh() && is_one_of(word, {"repeat", "foreach", "end", "always"}))) {
      stop();  // a reserved word out of place
      return std::nullopt;
    }
  }
  if (token.kind == TokenKind::Operator && (token.op == "(" || token.op == "((")) {
    std::optional<syntax::Command> compound =
        token.op == "((" ? arithmetic_command() : std::optional(subshell());
    if (compound) redirections(compound->redirections);
    return compound;
  }
  if (token.kind == TokenKind::Word || is_redirection(token)) return simple_command();
  stop();  // an operator where a command must be
  return std::nullopt;
}

std::optional<syntax::Command> Parser::compound_command(const std::string& word) {
  if (word == "{") {
    take(Context::Command);
    return syntax::Command{syntax::Group{body_until("}")}, {}};
  }
  if (word == "if") return if_command();
  if (word == "while" || word == "until") return loop();
  if (word == "for") return for_command(false);
  if (word == "case") return case_command();
  if (!extended()) return std::nullopt;
  if (word == "select") return for_command(true);
  if (word == "[[") return conditional();
  if (word == "coproc") return coprocess();
  if (word == "function") {
    take(Context::Command);
    const Token name = take(Context::Argument);
    if (name.kind != TokenKind::Word || name.plain.empty()) {
      stop();
      return std::nullopt;
    }
    // "function name ()" and "function name" alike.
    if (peek(Context::Argument).op == "(") {
      take(Context::Argument);
      expect_operator(")");
    }
    return function(name.plain);
  }
  return std::nullopt;
}

// The commands of a construct up to the reserved word that closes it, which
// is taken; the construct must hold at least one command.
std::shared_ptr<const syntax::List> Parser::body_until(std::string_view closer) {
  syntax::List body = list();
  if (ok() && body.pipelines.empty()) stop();
  expect_reserved(closer);
  return shared(std::move(body));
}

bool Parser::take_reserved(std::string_view word) {
  if (!ok() || peek(Context::Command).kind != TokenKind::Word ||
      peek(Context::Command).plain != word) {
    return false;
  }
  take(Context::Command);
  return true;
}

void Parser::expect_reserved(std::string_view word) {
  if (!take_reserved(word)) stop();
}

void Parser::expect_operator(std::string_view op) {
  if (!ok()) return;
  const Token& token = peek(Context::Argument);
  if (token.kind != TokenKind::Operator || token.op != op) {
    stop();
    return;
  }
  take(Context::Argument);
}

syntax::Command Parser::simple_command() {
  syntax::SimpleCommand command;
  std::string program;
  std::optional<std::size_t> start;
  std::size_t end = 0;
  while (ok()) {
    const Context context = command.words.empty()             ? Context::Command
                            : is_declaration_builtin(program) ? Context::Declaration
                                                              : Context::Argument;
    const Token& token = peek(context);
    if (!start) start = token.start;
    if (is_redirection(token)) {
      if (auto redirected = redirection()) command.redirections.push_back(std::move(*redirected));
      end = scanner_.position();
      continue;
    }
    if (token.kind != TokenKind::Word) break;
    // In zsh a "}" standing alone closes a group wherever it stands.
    if (zsh() && token.plain == "}") break;
    Token word = take(context);
    end = scanner_.position();
    if (command.words.empty() && word.assignment) {
      command.assignments.push_back(*word.assignment);
      continue;
    }
    if (command.words.empty()) {
      program = word.plain;
      // "name ()": a function's definition.
      if (!word.plain.empty() && peek(Context::Argument).op == "(" &&
          peek(Context::Argument).kind == TokenKind::Operator && command.assignments.empty() &&
          command.redirections.empty()) {
        take(Context::Argument);
        expect_operator(")");
        return function(word.plain);
      }
    }
    command.words.push_back(std::move(word.word));
  }
  if (ok() && command.words.empty() && command.assignments.empty() &&
      command.redirections.empty()) {
    stop();
  }
  if (text_outlives_tree_ && start && end > *start) {
    command.source = scanner_.text().substr(*start, end - *start);
  }
  return syntax::Command{std::move(command), {}};
}

syntax::Command Parser::function(std::string name) {
  skip_newlines();
  syntax::FunctionDefinition definition{std::move(name), nullptr};
  if (!ok()) return syntax::Command{std::move(definition), {}};
  // The body is a compound command (bash takes no simple one).
  const Token& token = peek(Context::Command);
  std::optional<syntax::Command> body;
  if (token.kind == TokenKind::Operator && (token.op == "(" || token.op == "((")) {
    body = token.op == "((" ? arithmetic_command() : std::optional(subshell());
  } else if (token.kind == TokenKind::Word && !token.plain.empty() && !token.assignment) {
    body = compound_command(token.plain);
  }
  if (!body) {
    stop();
    return syntax::Command{std::move(definition), {}};
  }
  redirections(body->redirections);
  definition.body = std::make_shared<const syntax::Command>(std::move(*body));
  return syntax::Command{std::move(definition), {}};
}

syntax::Command Parser::subshell() {
  take(Context::Command);
  return subshell_body();
}

// After a subshell's "(": its commands and the ")" that closes it.
syntax::Command Parser::subshell_body() {
  syntax::List body = list();
  if (ok() && body.pipelines.empty()) stop();
  expect_operator(")");
  return syntax::Command{syntax::Subshell{shared(std::move(body))}, {}};
}

// "((": an arithmetic command when the text is closed by "))", else two
// subshells, "( (", as bash decides.
std::optional<syntax::Command> Parser::arithmetic_command() {
  const std::size_t start = peeked_->start;
  take(Context::Command);
  syntax::Word expression;
  bool readable = true;
  if (!enter()) return std::nullopt;
  const bool arithmetic = read_arithmetic(expression, ArithmeticEnd::DoubleParenthesis, readable);
  leave();
  if (arithmetic) {
    if (!readable) stop();
    return syntax::Command{syntax::ArithmeticCommand{std::move(expression)}, {}};
  }
  if (!ok()) return std::nullopt;
  // Read again from the first "(", now a subshell holding one.
  scanner_.seek(start);
  scanner_.get();
  return subshell_body();
}

syntax::Command Parser::if_command() {
  take(Context::Command);
  syntax::If result;
  do {
    syntax::List condition = list();
    if (ok() && condition.pipelines.empty()) stop();
    expect_reserved("then");
    syntax::List body = list();
    if (ok() && body.pipelines.empty()) stop();
    result.branches.push_back({shared(std::move(condition)), shared(std::move(body))});
  } while (take_reserved("elif"));
  if (take_reserved("else")) {
    syntax::List otherwise = list();
    if (ok() && otherwise.pipelines.empty()) stop();
    result.otherwise = shared(std::move(otherwise));
  }
  expect_reserved("fi");
  return syntax::Command{std::move(result), {}};
}

syntax::Command Parser::loop() {
  take(Context::Command);
  syntax::Loop result;
  syntax::List condition = list();
  if (ok() && condition.pipelines.empty()) stop();
  result.condition = shared(std::move(condition));
  expect_reserved("do");
  result.body = body_until("done");
  return syntax::Command{std::move(result), {}};
}

syntax::Command Parser::for_command(bool select) {
  take(Context::Command);
  if (!select && extended() && peek(Context::Command).op == "((" &&
      peek(Context::Command).kind == TokenKind::Operator) {
    // for ((init; test; step)) [;] do ... done | { ... }
    take(Context::Command);
    syntax::ArithmeticFor result;
    bool readable = true;
    if (enter()) {
      if (!read_arithmetic(result.init, ArithmeticEnd::Semicolon, readable) ||
          !read_arithmetic(result.test, ArithmeticEnd::Semicolon, readable) ||
          !read_arithmetic(result.step, ArithmeticEnd::DoubleParenthesis, readable) || !readable) {
        stop();
      }
      leave();
    }
    if (ok() && peek(Context::Command).op == ";") take(Context::Command);
    skip_newlines();
    if (take_reserved("{")) {
      result.body = body_until("}");
    } else {
      expect_reserved("do");
      result.body = body_until("done");
    }
    return syntax::Command{std::move(result), {}};
  }
  syntax::For result;
  result.select = select;
  const Token name = take(Context::Argument);
  if (name.kind != TokenKind::Word || !is_variable_name(name.plain)) {
    stop();
    return syntax::Command{std::move(result), {}};
  }
  result.variable = name.plain;
  // "for NAME [;] [newlines] in WORDS ; do" or "for NAME [;] do".
  if (ok() && peek(Context::Command).op == ";" &&
      peek(Context::Command).kind == TokenKind::Operator) {
    take(Context::Command);
  }
  skip_newlines();
  if (take_reserved("in")) {
    std::vector<syntax::Word> words;
    while (ok() && peek(Context::Argument).kind == TokenKind::Word) {
      words.push_back(take(Context::Argument).word);
    }
    const Token& end = peek(Context::Argument);
    if (end.kind == TokenKind::Operator && end.op == ";") {
      take(Context::Argument);
    } else if (end.kind != TokenKind::Newline) {
      stop();
    }
    result.words = std::move(words);
    skip_newlines();
  }
  if (extended() && take_reserved("{")) {
    result.body = body_until("}");
  } else {
    expect_reserved("do");
    result.body = body_until("done");
  }
  return syntax::Command{std::move(result), {}};
}

syntax::Command Parser::case_command() {
  take(Context::Command);
  syntax::Case result;
  const Token subject = take(Context::Argument);
  if (subject.kind != TokenKind::Word) {
    stop();
    return syntax::Command{std::move(result), {}};
  }
  result.subject = subject.word;
  skip_newlines();
  expect_reserved("in");
  if (!enter()) return syntax::Command{std::move(result), {}};
  while (ok()) {
    skip_newlines();
    if (take_reserved("esac")) break;
    syntax::CaseItem item;
    if (peek(Context::Argument).kind == TokenKind::Operator && peek(Context::Argument).op == "(") {
      take(Context::Argument);
    }
    // Patterns: words joined by "|", up to ")".
    while (ok()) {
      const Token pattern = take(Context::Argument);
      if (pattern.kind != TokenKind::Word) {
        stop();
        break;
      }
      item.patterns.push_back(pattern.word);
      const Token after = take(Context::Argument);
      if (after.kind == TokenKind::Operator && after.op == ")") break;
      if (after.kind != TokenKind::Operator || after.op != "|") stop();
    }
    item.body = shared(list());
    result.items.push_back(std::move(item));
    if (!ok()) break;
    const Token& end = peek(Context::Command);
    if (end.kind == TokenKind::Operator && is_one_of(end.op, {";;", ";&", ";;&", ";|"})) {
      take(Context::Command);
    } else if (!take_reserved("esac")) {
      stop();
    } else {
      break;
    }
  }
  leave();
  return syntax::Command{std::move(result), {}};
}

// "[[ ... ]]": its words, up to "]]", with "(", ")", "!", "&&", "||", "<"
// and ">" among them as unquoted literals.
syntax::Command Parser::conditional() {
  take(Context::Command);
  syntax::Conditional result;
  while (ok()) {
    const Token token = take(Context::Conditional);
    if (token.kind == TokenKind::Word) {
      if (token.plain == "]]") {
        if (result.terms.empty()) stop();
        return syntax::Command{std::move(result), {}};
      }
      // An operator quoted: bash reads it as one in some places and refuses
      // it in others.
      if (token.plain.empty() && is_conditional_operator(syntax::literal_text(token.word))) stop();
      result.terms.push_back(token.word);
    } else if (token.kind == TokenKind::Operator &&
               is_one_of(token.op, {"(", ")", "&&", "||", "<", ">"})) {
      result.terms.push_back(syntax::Word{{syntax::Literal{token.op, false}}, nullptr});
    } else {
      stop();  // a newline, the end, or an operator [[ ]] does not take
    }
  }
  return syntax::Command{std::move(result), {}};
}

// "coproc NAME compound" or "coproc command".
syntax::Command Parser::coprocess() {
  take(Context::Command);
  syntax::Coprocess result{"COPROC", nullptr};
  const Token& first = peek(Context::Command);
  // zsh's coprocess has no name: a command follows.
  if (bash() && first.kind == TokenKind::Word && is_variable_name(first.plain) &&
      !first.assignment) {
    const std::string name = first.plain;
    const std::size_t start = first.start;
    take(Context::Command);
    const Token& after = peek(Context::Command);
    const bool compound =
        (after.kind == TokenKind::Operator && (after.op == "(" || after.op == "((")) ||
        (after.kind == TokenKind::Word &&
         is_one_of(after.plain, {"{", "if", "while", "until", "for", "select", "case", "[["}));
    if (compound) {
      result.name = name;
    } else {
      // The name was the program of a simple command: read it again as that.
      scanner_.seek(start);
      peeked_.reset();
    }
  }
  if (!ok()) return syntax::Command{std::move(result), {}};
  if (auto body = command()) {
    result.body = std::make_shared<const syntax::Command>(std::move(*body));
  } else {
    stop();
  }
  return syntax::Command{std::move(result), {}};
}

void Parser::redirections(std::vector<syntax::Redirection>& into) {
  while (ok() && is_redirection(peek(Context::Argument))) {
    if (auto redirected = redirection()) into.push_back(std::move(*redirected));
  }
}

std::optional<syntax::Redirection> Parser::redirection() {
  Token op = take(Context::Argument);
  syntax::Redirection result;
  result.op = op.op;
  result.descriptor = op.descriptor;
  result.descriptor_variable = op.descriptor_variable;
  const Token target = take(Context::Argument);
  if (target.kind != TokenKind::Word) {
    stop();
    return std::nullopt;
  }
  result.target = target.word;
  if (result.op != "<<" && result.op != "<<-") return result;

  // A here-document's delimiter is its word with quotes removed, compared
  // with each line of the body as it stands. An expansion in it is taken as
  // it is written, which the reader does not follow.
  PendingHereDocument pending;
  pending.document = std::make_shared<syntax::HereDocument>();
  pending.strip_tabs = result.op == "<<-";
  for (const auto& part : target.word.parts) {
    const auto* literal = std::get_if<syntax::Literal>(&part);
    if (literal == nullptr) {
      stop();
      return std::nullopt;
    }
    pending.delimiter += literal->text;
    if (literal->quoted) pending.document->literal = true;
  }
  const std::string_view written =
      scanner_.text().substr(target.start, scanner_.position() - target.start);
  if (written.find_first_of("$`") != std::string_view::npos) {
    stop();
    return std::nullopt;
  }
  result.here_document = pending.document;
  here_documents_.push_back(std::move(pending));
  return result;
}

void Parser::read_here_documents() {
  if (outer_here_documents_) {
    stop();  // the body of a here-document outside, cut by this construct
    return;
  }
  if (in_substitution_ && !here_documents_.empty()) here_document_read_ = true;
  for (const PendingHereDocument& pending : std::exchange(here_documents_, {})) {
    if (!ok()) return;
    read_here_document(pending);
  }
}

// The body's lines up to the delimiter's line. Without a quoted delimiter a
// continuation joins lines before bash and zsh compare them (a backslash
// escapes the byte after it, so "\\" and a newline join nothing), and the
// body expands.
void Parser::read_here_document(const PendingHereDocument& pending) {
  const bool joins = !pending.document->literal;
  std::string body;
  while (ok()) {
    if (scanner_.at_end_raw()) {
      stop();  // the delimiter never comes
      return;
    }
    std::string line;
    bool joined = false;
    while (!scanner_.at_end_raw() && scanner_.peek_raw() != '\n') {
      const char c = scanner_.get_raw();
      if (joins && c == '\\' && !scanner_.at_end_raw()) {
        const char escaped = scanner_.get_raw();
        if (escaped == '\n') {
          joined = true;
          continue;
        }
        line += c;
        line += escaped;
        continue;
      }
      line += c;
    }
    const bool last = scanner_.at_end_raw();
    if (!last) scanner_.get_raw();  // the newline
    std::string_view compared = line;
    if (pending.strip_tabs) {
      compared.remove_prefix(std::min(compared.find_first_not_of('\t'), compared.size()));
    }
    if (compared == pending.delimiter) {
      // dash compares a line before it joins it: "E\<newline>OF" ends no
      // document there, and what follows is still its body.
      if (joined && !extended()) stop();
      break;
    }
    if (last) {
      stop();
      return;
    }
    body += compared;
    body += '\n';
  }
  if (!ok()) return;
  if (pending.document->literal) {
    pending.document->body.parts.push_back(syntax::Literal{std::move(body), true});
    return;
  }
  read_here_document_body(pending.document->body, body);
}

}  // namespace vorandel_tools::policy::shell_line
