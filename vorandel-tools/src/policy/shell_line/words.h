#pragma once

// The pieces a shell line is read into: words, with what quoting and
// expansions leave open in them, and the redirections that write.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "policy/shell_line.h"
#include "policy/shell_line/syntax.h"

namespace vorandel_tools::policy::shell_line {

// Stands in a text for the digits of a number the line computes and the
// reader does not know (a date's, a length, what arithmetic gives, which in
// zsh may be a float's or another base's: "1.5", "16#FF"): no text a shell
// reads holds a NUL. A number holds no "/", no blank and no code; a name
// made with it is known only where a number cannot lead elsewhere (see
// record_write).
inline constexpr char kDigitsMark = '\0';

// Ends, in a literal text, a place whose files a program finds when it runs
// (find's "{}"): the text before it is a place find starts from, and the
// whole stands for that place or any file below it.
inline constexpr char kBelowMark = '\x01';

// What a number kDigitsMark stands for may hold beside its decimal digits
// (bits; none: one digit or more, and nothing else). A name made with it
// does not care; a program reading it as text (awk's, sed's) does: "x-1"
// is no name, a blank may end a word, no text at all may leave none.
enum NumberForm : std::uint8_t {
  // Blanks before its digits: BSD wc's counts, a date's "%_d".
  kPaddedNumber = 1,
  // A "-" before them: what bash's arithmetic gives.
  kSignedNumber = 2,
  // No text at all: what a counting program prints where it fails.
  kEmptyNumber = 4,
  // Any other form: zsh's floats and bases ("1.5", "16#FF"), a zone's "+0100".
  kOtherNumber = 8,
};

// A part of a word's value: literal text, a variable's value, one element
// of a variable (an array's, or of a scalar: in zsh one of its characters),
// or text that may be anything.
struct Piece {
  enum class Kind { Literal, Variable, Element, Unknown };
  Kind kind = Kind::Literal;
  std::string text;  // the literal text, or the variable's name
  // The shell that expands a variable, whose own parameters it may be.
  Dialect dialect = Dialect::Bash;
  // An unquoted expansion where the shell splits what it gives into fields
  // at the characters of IFS (bash and POSIX sh in a command's words; never
  // in an assignment, nor in zsh by its default options).
  bool split = false;
  // What the numbers in a literal text may hold (NumberForm bits).
  std::uint8_t number_forms = 0;
  // Unknown text the line's own words write, where the reader does not
  // decode it (echo's or printf's escapes, formats and options): it may be
  // any text, and an option among them, as the line chooses.
  bool line_text = false;
  // Unknown text that cuts a suffix off the value of the variable `text`
  // names ("${f%.c}"): empty, or starting as that value does.
  bool start_kept = false;
  bool operator==(const Piece&) const = default;
};

// One word of a command, quotes and escapes removed and tildes expanded;
// other expansions stand as "$name", "$(…)", "$((…))", "<(…)", since their
// value is known only when the line runs.
struct Word {
  std::string text;
  bool quoted = false;   // some part was quoted or escaped
  bool expands = false;  // holds an expansion, or a value given at run time
  bool globs = false;    // may become other words: "*", "?", "[...]", "{a,b}", "{a..b}"
  // The variables whose values it holds ("$x", "${x:-$y}").
  std::vector<std::string> variables;
  // It holds text that may be anything: a program's output, a name a glob
  // found, the value of a variable named by another.
  bool any_output = false;
  // Its literal text holds "$" or "`": code, should bash evaluate it.
  bool holds_code = false;
  // zsh's "=name", the path of the program name wherever the shell finds
  // it: that name, where it is known text; empty for every other word.
  std::string found_program;
  // An argument the shell reads as an assignment ("declare a[i]=(x)").
  std::shared_ptr<const syntax::Assignment> assignment;
  // What its value is made of, where the reader follows it (else the text
  // is all literal).
  std::vector<Piece> pieces;
};

// A word of literal text.
inline Word literal_word(std::string text) {
  Word word;
  word.text = std::move(text);
  return word;
}

// A word whose text may be anything: one xargs adds, a name that cannot be
// known.
inline Word unknown_word() {
  Word word = literal_word("$(…)");
  word.expands = true;
  word.any_output = true;
  word.pieces = {{Piece::Kind::Unknown, {}}};
  return word;
}

// A word whose text the line's own words write where the reader does not
// decode it (see Piece::line_text): any text, an option among them.
inline Word line_text_word() {
  Word word = unknown_word();
  word.pieces.front().line_text = true;
  return word;
}

// A number the line computes, whose digits the reader does not know, of
// these forms (NumberForm bits).
inline Word number_word(std::uint8_t forms) {
  Word word = literal_word(std::string(1, kDigitsMark));
  word.pieces = {{Piece::Kind::Literal, word.text, Dialect::Bash, false, forms}};
  return word;
}

// What arithmetic gives, where the reader does not know its value: bash's
// and sh's a signed integer, zsh's maybe a float or another base's number.
inline std::uint8_t arithmetic_number_forms(Dialect dialect) {
  return dialect == Dialect::Zsh ? kOtherNumber : kSignedNumber;
}

// Whether the shell may split a word into several, or none.
inline bool may_split(const Word& word) {
  for (const Piece& piece : word.pieces) {
    if (piece.split) return true;
  }
  return false;
}

// The word where the shell splits nothing (an assignment's value, dash's
// redirection).
inline Word unsplit(Word word) {
  for (Piece& piece : word.pieces) piece.split = false;
  return word;
}

// A word whose text is what the command gets, whatever runs before it.
inline bool is_literal(const Word& word) { return !word.expands && !word.globs; }

// A word that is a process substitution alone: the name of a pipe the shell
// makes, no file.
inline bool is_process_substitution(const Word& word) {
  return word.text == ">(…)" || word.text == "<(…)";
}

// The text a word has when the line runs, where that is known: a literal
// word's, or one whose expansions can only give known text (a process
// substitution's file, a number).
std::optional<std::string> known_text(const Word& word);

// Whether a word is the same text when a shell evaluates it again: plain
// characters alone, no blank, quote, expansion, glob or "~".
bool reads_as_itself(const Word& word);

// The rest of a word from a byte on, with the word's marks.
Word part_of(const Word& word, std::size_t from);

// The length of the text a word starts with that a program gets whatever
// the line's expansions give: its literal text before the first expansion
// (or one the shell may split, or a number whose digits are not known), and,
// where the word may glob, before the first character of a pattern or of
// braces. All of a literal word's.
std::size_t plain_head(const Word& word);

// A redirection that opens a file for writing.
struct OutputRedirection {
  std::string op;  // as written: ">", ">>", ">|", "<>", "&>", "&>>", ">&"
  Word target;
  std::optional<int> descriptor = std::nullopt;  // "2>"
  // The whole text it leaves in the file, where the command's words give it.
  std::optional<std::string> text = std::nullopt;
};

bool all_digits(std::string_view text);

// The characters of a shell variable's name.
inline bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool is_name_character(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool contains(std::string_view characters, char c);

// A shell pattern (fnmatch's, without flags) tried on many names: a name
// that does not start and end with the pattern's plain text there is passed
// over unmatched, as most a pattern is tried on (the names of a table, for
// "src/*.c" or "*.c") are.
class NamePattern {
 public:
  explicit NamePattern(std::string pattern);
  bool matches(std::string_view name) const;

 private:
  std::string pattern_;
  // The lengths of its plain head and tail.
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  bool plain_ = false;
};

// Whether a text holds what bash would expand if it read it again: "$"
// or "`".
bool holds_expansion(std::string_view text);

// Whether a text is a shell variable name: a letter or "_", then letters,
// digits and "_".
bool is_variable_name(std::string_view text);

// Where "NAME=value", "NAME+=value" or "NAME[subscript]=value" splits: the
// end of the name (its subscript included) and the start of the value.
struct AssignmentSplit {
  std::size_t name_end;
  std::size_t value_start;
};
std::optional<AssignmentSplit> split_assignment(std::string_view text);

// The variable a word assigns to; empty when the word assigns nothing.
std::string_view assigned_name(std::string_view text);

}  // namespace vorandel_tools::policy::shell_line
