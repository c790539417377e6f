#pragma once

// The syntax tree of a shell line: what the parser (parser.h) builds and the
// reading of the line walks. It holds only the constructs whose reading is
// written down here; the parser refuses every other one, so a tree is a
// complete account of what the shell will parse, as far as it reaches.
//
// A word is kept as its parts: literal text (quotes and escapes removed, with
// whether it was quoted), tilde prefixes, and the expansions whose values are
// known only when the line runs, each with the syntax inside it (a command
// substitution holds its own list of commands). Command and process
// substitutions share their subtree, so the tree can be copied cheaply.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorandel_tools::policy::shell_line::syntax {

struct List;
struct Command;
struct Word;

// Text that stands for itself. Unquoted text keeps the characters that
// pathname and brace expansion give a meaning ("*", "?", "[", "{", ",").
struct Literal {
  std::string text;
  bool quoted = false;
};

// "~", "~name", "~+" or "~-" where the shell expands it: at the start of a
// word, and after "=" and ":" in an assignment's value.
struct Tilde {
  std::string name;  // what follows "~" up to "/" or the end: "", "user", "+", "-"
};

// "$name", "${name...}", "$1", "$@", ...
struct Parameter {
  std::string name;  // a variable's name, digits, or one of "@*#?-$!"
  // "${#name}" (length) and "${!name}" (indirection, or the names that
  // follow a prefix: "${!pre*}", or an array's keys: "${!a[@]}").
  enum class Prefix { None, Length, Indirect } prefix = Prefix::None;
  // "name[...]": the subscript, as arithmetic text (see Arithmetic).
  std::shared_ptr<const Word> subscript;
  // After the name: "", ":-", "-", ":=", "=", "::=" (zsh's), ":?", "?", ":+",
  // "+", "#", "##", "%", "%%", "/", "//", "/#", "/%", "^", "^^", ",", ",,",
  // "@X" (a transformation), ":" (a substring, whose operands are arithmetic).
  std::string op;
  std::vector<Word> operands;  // none, one, or two (pattern and replacement, offset and length)
  // Inside double quotes (a here-document's body, a prompt's text): its
  // value is never split into fields.
  bool quoted = false;
};

// "$(...)", "`...`": the commands inside, whose output becomes text.
struct CommandSubstitution {
  std::shared_ptr<const List> body;
  bool quoted = false;  // inside double quotes
};

// "<(...)" or ">(...)": the commands inside, run beside the command, which
// gets a file name that reads their output or writes their input.
struct ProcessSubstitution {
  std::shared_ptr<const List> body;
  bool output = false;  // ">("
};

// "$((...))", "$[...]": an arithmetic expression. Its text is expanded
// first (parameters, command substitutions) and then evaluated, and the
// evaluation reads every name in it as a variable whose value is evaluated
// in turn, subscripts included.
struct Arithmetic {
  std::shared_ptr<const Word> expression;
  bool quoted = false;  // inside double quotes
};

// A NUL zsh keeps in a word ("$'\0'"): a program or a file's name gets the
// word up to it, a builtin the whole. Its reading stands for text not known.
// (bash ends the quoted text at it, and keeps no such part.)
struct Nul {};

using WordPart = std::variant<Literal, Tilde, Parameter, CommandSubstitution, ProcessSubstitution,
                              Arithmetic, Nul>;

struct Assignment;

struct Word {
  std::vector<WordPart> parts;
  // An argument of declare, export, local, readonly or typeset that the
  // shell reads as an assignment ("declare a=(x y)"), as its parts also spell.
  std::shared_ptr<const Assignment> assignment;
};

// A word's literal text, quoted or not; empty when it holds an expansion.
inline std::string literal_text(const Word& word) {
  std::string text;
  for (const auto& part : word.parts) {
    const auto* literal = std::get_if<Literal>(&part);
    if (literal == nullptr) return {};
    text += literal->text;
  }
  return text;
}

// One word of a compound assignment: "value" or "[subscript]=value".
struct ArrayElement {
  std::shared_ptr<const Word> subscript;
  Word value;
};

// "NAME=value", "NAME+=value", "NAME[subscript]=value", "NAME=(words)".
struct Assignment {
  std::string name;
  std::shared_ptr<const Word> subscript;  // arithmetic text for an indexed array
  bool append = false;                    // "+="
  Word value;
  // "NAME=(a [k]=c)": the words of a compound assignment.
  std::optional<std::vector<ArrayElement>> elements;
};

struct HereDocument {
  // The body as written (a literal delimiter's body is one literal part;
  // an unquoted one is read like text in double quotes).
  Word body;
  bool literal = false;  // the delimiter was quoted: nothing in the body expands
};

struct Redirection {
  // "<", ">", ">>", ">|", "<>", "&>", "&>>", ">&", "<&", "<<", "<<-", "<<<".
  std::string op;
  std::optional<int> descriptor;                // "2>"
  std::string descriptor_variable;              // "{name}>": the shell stores the descriptor there
  Word target;                                  // a file, a descriptor, a here-string
  std::shared_ptr<HereDocument> here_document;  // "<<" and "<<-"
};

struct SimpleCommand {
  std::vector<Assignment> assignments;  // before the program
  std::vector<Word> words;              // the program and its arguments
  std::vector<Redirection> redirections;
  // Its text as written (here-documents' bodies aside), in the text parsed,
  // which lives as long as the tree.
  std::string_view source;
};

struct Subshell {
  std::shared_ptr<const List> body;
};

struct Group {
  std::shared_ptr<const List> body;
};

// "if" or "elif": a condition and the commands it leads to.
struct Branch {
  std::shared_ptr<const List> condition;
  std::shared_ptr<const List> body;
};

struct If {
  std::vector<Branch> branches;
  std::shared_ptr<const List> otherwise;  // "else"
};

// "while" and "until".
struct Loop {
  std::shared_ptr<const List> condition;
  std::shared_ptr<const List> body;
};

// "for" and "select".
struct For {
  std::string variable;
  std::optional<std::vector<Word>> words;  // none: the positional parameters
  std::shared_ptr<const List> body;
  bool select = false;
};

// "for ((init; test; step))".
struct ArithmeticFor {
  Word init, test, step;  // arithmetic text
  std::shared_ptr<const List> body;
};

struct CaseItem {
  std::vector<Word> patterns;
  std::shared_ptr<const List> body;
};

struct Case {
  Word subject;
  std::vector<CaseItem> items;
};

struct FunctionDefinition {
  std::string name;
  std::shared_ptr<const Command> body;
};

// "[[ ... ]]": its words, operators among them as unquoted literals.
struct Conditional {
  std::vector<Word> terms;
};

// "(( ... ))".
struct ArithmeticCommand {
  Word expression;
};

// "coproc [NAME] command".
struct Coprocess {
  std::string name;  // "COPROC" when not named
  std::shared_ptr<const Command> body;
};

struct Command {
  std::variant<SimpleCommand, Subshell, Group, If, Loop, For, ArithmeticFor, Case,
               FunctionDefinition, Conditional, ArithmeticCommand, Coprocess>
      node;
  std::vector<Redirection> redirections;  // after a compound command
};

// Commands joined by "|" or "|&"; "!" and "time" change only the status and
// what is printed.
struct Pipeline {
  std::vector<Command> commands;
};

// Pipelines joined by ";", "&", "&&", "||" and newlines. Which of them run,
// and in which order, is known only when the line runs: the reading treats
// every one as one that may run.
struct List {
  std::vector<Pipeline> pipelines;
};

}  // namespace vorandel_tools::policy::shell_line::syntax
