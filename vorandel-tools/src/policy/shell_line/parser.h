#pragma once

// Parses shell text into its syntax tree (syntax.h) exactly as the shell
// reads it, or says that it cannot.
//
// The parser knows a fixed set of constructs, each read by the shell's own
// rules: quoting ('...', "...", $'...', $"...", backslashes), line
// continuations (removed wherever the shell removes them, before anything
// looks ahead), expansions (parameters, command and process substitutions,
// arithmetic), every operator and redirection, here-documents, simple and
// compound commands, functions. Whatever falls outside that set (an operator
// of another shell, a quote inside "${...}" whose meaning depends on the
// operator, a here-document whose end never comes, a syntax error, nesting
// past the limits) ends the parse: the result is then incomplete, and holds
// the commands read before that point.
//
// Every byte looked at is paid from a budget (re-reading after a guess the
// shell also makes, "((" read as arithmetic and then as two subshells,
// included), so a parse is linear in the text whatever it holds.

#include <cstddef>
#include <string_view>

#include "policy/shell_line.h"
#include "policy/shell_line/syntax.h"

namespace vorandel_tools::policy::shell_line {

// The builtins whose arguments bash reads as assignments where they look
// like ones ("declare a=(x y)").
inline bool is_declaration_builtin(std::string_view program) {
  return program == "declare" || program == "typeset" || program == "local" ||
         program == "export" || program == "readonly";
}

// Constructs nested deeper than this end the parse.
inline constexpr int kMaxParseDepth = 48;

// What a parse may spend: the bytes it looks at.
struct ParseBudget {
  std::size_t bytes = 0;
};

// What of a text bash reads by its locale (see locale.cpp): a byte beyond
// ASCII, in the text or in what its $'...' decode, which a character set
// may join with the byte after it; a $"..." it translates.
struct ByLocale {
  bool beyond_ascii = false;
  bool translates = false;
};

struct ParsedList {
  syntax::List list;
  bool complete = false;
  ByLocale by_locale;
};

struct ParsedWord {
  syntax::Word word;
  bool complete = false;
  ByLocale by_locale;
};

// A shell line: commands to the end of the text.
ParsedList parse_line(std::string_view text, Dialect dialect, ParseBudget& budget);

// Text in which only expansions are special, as a here-document's body with
// an unquoted delimiter reads, or a prompt string (PS4, BASH_ENV's value)
// when the shell expands it.
ParsedWord parse_expandable_text(std::string_view text, Dialect dialect, ParseBudget& budget);

// Text bash expands as a word that no line spelled: what "&>" is given when
// bash makes it of ">&" and the text that word expanded to. Quotes,
// backslashes, expansions and a tilde at its start are special there; blanks
// and the characters of operators stand for themselves.
ParsedWord parse_word_text(std::string_view text, Dialect dialect, ParseBudget& budget);

// Text the shell evaluates as an arithmetic expression, after expanding it:
// a variable's value where arithmetic reads it, a subscript given as text.
ParsedWord parse_arithmetic_text(std::string_view text, Dialect dialect, ParseBudget& budget);

}  // namespace vorandel_tools::policy::shell_line
