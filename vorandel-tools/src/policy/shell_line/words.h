#pragma once

// The pieces a shell line is read into: words, with what quoting and
// expansions leave open in them, and the redirections that write.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorandel_tools::policy::shell_line {

// One word of a command, quotes and escapes removed; expansions stay as
// written, since their value is known only when the line runs.
struct Word {
  std::string text;
  bool quoted = false;   // some part was quoted or escaped
  bool expands = false;  // holds an expansion ($X, $(...), `...`) or a value given at run time
  bool globs = false;    // may become other words: "*", "?", "[...]", "{a,b}", "{a..b}"
  bool tilde = false;    // begins with an unquoted "~"
};

// A word neither quoted nor expanded: the only kind the shell reads as a
// reserved word or an assignment.
inline bool is_plain(const Word& word) { return !word.quoted && !word.expands; }

// A word whose text is what the command gets, whatever runs before it.
inline bool is_literal(const Word& word) { return !word.expands && !word.globs; }

// The rest of a word from a byte on, with the word's marks.
Word part_of(const Word& word, std::size_t from);

// A redirection that opens a file for writing.
struct OutputRedirection {
  std::string op;  // as written: ">", ">>", ">|", "<>", "&>", "&>>", ">&"
  Word target;
};

bool all_digits(std::string_view text);
bool contains(std::string_view characters, char c);

// Whether a text holds what would be a command substitution ("$(", "`") or
// an arithmetic one ("$[") if the shell read it again.
bool holds_substitution(std::string_view text);

// Whether a text is a shell variable name: a letter or "_", then letters,
// digits and "_".
bool is_variable_name(std::string_view text);

// The variable a word assigns to: the name before "=", "+=" or "[" of
// "NAME=value", "NAME+=value" and "NAME[i]=value"; empty when the word
// assigns nothing.
std::string_view assigned_name(std::string_view text);

}  // namespace vorandel_tools::policy::shell_line
