#pragma once

// The parser behind parser.h: its tokens and grammar (parse_commands.cpp)
// and its words (parse_words.cpp), sharing one scanner and one state.
//
// It is a recursive descent over bash's grammar. Tokens are read on demand,
// in the context the grammar is in, because bash reads some words otherwise
// at the start of a command (assignments with subscripts or arrays, "((")
// and inside "[[ ]]" ("<" and ">" compare there). Once the parse has
// stopped, every step returns at once and the nodes built so far stay.

#include <optional>
#include <string>
#include <vector>

#include "policy/shell_line/parser.h"
#include "policy/shell_line/scanner.h"
#include "policy/shell_line/syntax.h"
#include "policy/shell_line/words.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {

// The text of a word made only of unquoted literal text; empty for any other.
inline std::string plain_text(const syntax::Word& word) {
  if (word.parts.size() != 1) return {};
  const auto* literal = std::get_if<syntax::Literal>(&word.parts.front());
  return literal != nullptr && !literal->quoted ? literal->text : std::string();
}

class Parser {
 public:
  Parser(std::string_view text, Dialect dialect, ParseBudget& budget)
      : scanner_(text, budget), dialect_(dialect) {
    by_locale_.beyond_ascii = !vorandel_platform::is_ascii(text);
  }

  ParsedList line();
  ParsedWord expandable_text();
  ParsedWord word_text();
  ParsedWord arithmetic_text();

 private:
  // Where a token is read.
  enum class Context {
    Command,      // at a command's start: reserved words, assignments, "(("
    Argument,     // after the program
    Declaration,  // after declare, export, local, readonly, typeset: assignments too
    Conditional,  // inside "[[ ]]": "<" and ">" are no redirections
  };

  enum class TokenKind { End, Newline, Operator, Word };

  struct Token {
    TokenKind kind = TokenKind::End;
    std::string op;
    syntax::Word word;
    // The word spelled without quotes or expansions (a reserved word, a
    // function's name); empty for any other word.
    std::string plain;
    // Before a program: the word assigns.
    std::shared_ptr<const syntax::Assignment> assignment;
    // A redirection's descriptor: "2>" or "{name}>".
    std::optional<int> descriptor;
    std::string descriptor_variable;
    std::size_t start = 0;
  };

  // Here-documents whose bodies start after the next newline.
  struct PendingHereDocument {
    std::shared_ptr<syntax::HereDocument> document;
    std::string delimiter;
    bool strip_tabs = false;
  };

  // ---- The state of the parse.
  bool ok() const { return !stopped_ && !scanner_.exhausted(); }
  // The text holds what the parser does not read: the parse ends here.
  void stop() { stopped_ = true; }
  // bash's own constructs, those zsh shares with it, zsh's own.
  bool bash() const { return dialect_ == Dialect::Bash; }
  bool extended() const { return dialect_ != Dialect::Posix; }
  bool zsh() const { return dialect_ == Dialect::Zsh; }
  // One level deeper; false (and stopped) past the limit.
  bool enter();
  void leave() { --depth_; }

  // ---- Tokens (parse_commands.cpp).
  const Token& peek(Context context);
  Token take(Context context);
  Token read_token(Context context);
  bool read_operator(Token& token, Context context);
  bool read_zsh_output_operator(Token& token);
  bool is_numeric_pattern() const;
  void skip_blanks_and_comments();
  bool is_redirection(const Token& token) const;

  // ---- Grammar (parse_commands.cpp).
  syntax::List list();
  bool at_list_end();
  void and_or(syntax::List& list);
  syntax::Pipeline pipeline();
  std::optional<syntax::Command> command();
  syntax::Command simple_command();
  std::optional<syntax::Command> compound_command(const std::string& word);
  std::shared_ptr<const syntax::List> body_until(std::string_view closer);
  syntax::Command subshell();
  syntax::Command subshell_body();
  std::optional<syntax::Command> arithmetic_command();
  syntax::Command if_command();
  syntax::Command loop();
  syntax::Command for_command(bool select);
  syntax::Command case_command();
  syntax::Command conditional();
  syntax::Command function(std::string name);
  syntax::Command coprocess();
  void redirections(std::vector<syntax::Redirection>& into);
  std::optional<syntax::Redirection> redirection();
  void skip_newlines();
  bool take_reserved(std::string_view word);
  void expect_reserved(std::string_view word);
  void expect_operator(std::string_view op);
  void read_here_documents();
  void read_here_document(const PendingHereDocument& pending);

  // ---- Words (parse_words.cpp).
  // A word at the scanner, in the context given: its parts, and what else
  // the grammar needs to know of it.
  void read_word(Token& token, Context context);
  bool read_assignment(Token& token, Context context);
  std::vector<syntax::ArrayElement> array_elements();
  void read_unquoted(syntax::Word& word);
  void read_single_quoted(syntax::Word& word);
  void read_double_quoted(syntax::Word& word);
  void read_expandable_character(syntax::Word& word, bool in_double_quotes);
  void read_ansi_c_quoted(syntax::Word& word);
  // After "$": an expansion, or a lone "$".
  void read_dollar(syntax::Word& word, bool in_double_quotes);
  bool read_zsh_parameter(syntax::Parameter& parameter);
  void read_parameter_name(syntax::Parameter& parameter);
  void read_braced_parameter(syntax::Word& word, bool in_double_quotes);
  void read_parameter_operand(syntax::Word& operand, std::string_view stops, bool in_double_quotes);
  void read_backquoted(syntax::Word& word, bool in_double_quotes);
  std::shared_ptr<const syntax::List> nested_commands();
  // Where arithmetic text ends, at the depth it starts at.
  enum class ArithmeticEnd {
    DoubleParenthesis,  // "))", taken
    Bracket,            // "]", taken
    Semicolon,          // ";", taken ("for ((;;))")
    Offset,             // ":", taken, or "}", left ("${x:offset:length}")
    Brace,              // "}", left
    Text,               // the end of the text
  };
  // Arithmetic text up to its end: false when it ends otherwise (after "((",
  // a ")" alone: not arithmetic after all). Quotes and backslashes, whose
  // meaning there the reader does not follow, are read past like the shell
  // does and leave `readable` false.
  bool read_arithmetic(syntax::Word& expression, ArithmeticEnd end, bool& readable);
  void read_expandable(syntax::Word& text);
  void read_here_document_body(syntax::Word& body, std::string_view text);
  // The commands of text read apart (backquotes' text), at this depth.
  std::shared_ptr<const syntax::List> commands_of(std::string_view text);

  Scanner scanner_;
  Dialect dialect_;
  bool stopped_ = false;
  int depth_ = 0;
  std::optional<Token> peeked_;
  Context peeked_context_ = Context::Command;
  std::vector<PendingHereDocument> here_documents_;
  // Here-documents of an enclosing level wait: a newline at this one would
  // start their bodies, which the parser does not follow.
  bool outer_here_documents_ = false;
  // Inside a command or process substitution, and a here-document's body
  // was read there.
  bool in_substitution_ = false;
  bool here_document_read_ = false;
  // The text parsed lives as long as the tree: commands may keep views of
  // their source in it.
  bool text_outlives_tree_ = true;
  // What of it, and of the text parsed apart within it, bash reads by its
  // locale.
  ByLocale by_locale_;
  void take_by_locale(const ByLocale& inner) {
    by_locale_.beyond_ascii = by_locale_.beyond_ascii || inner.beyond_ascii;
    by_locale_.translates = by_locale_.translates || inner.translates;
  }
};

}  // namespace vorandel_tools::policy::shell_line
