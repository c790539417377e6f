#pragma once

// What the reader knows of programs apart from the wrappers (see
// wrapper_table.h), the shell's builtins (see builtin_table.h) and the
// programs whose grammar it knows (see program_grammar.h, a package
// manager's package names among them): which leave their arguments alone,
// whose options decide whether they destroy, which print only what their
// words say.
//
// A program the reader does not know may run any of its arguments: a word
// that names a destructive program or a shell, given to it, is asked about
// ("chronic rm -f v", "entr -s 'rm -f v'"). These tables keep the programs
// an agent runs every day ("echo rm", "grep -rn rm .") from being asked.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/syntax.h"
#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {

struct ProgramReading;

// Whether the program (a normalised name), given these arguments, never
// runs a program or a string named by any of them.
bool leaves_arguments_alone(std::string_view program, std::span<const Word> arguments);
// The same, for a program whose grammar is known, from its arguments as the
// grammar has read them.
bool leaves_arguments_alone(std::string_view program, const ProgramReading& reading);

// Whether the program (a normalised name), given these arguments, changes
// no file its words name (it reads them, or changes only their modes and
// times).
bool leaves_files_unchanged(std::string_view program, std::span<const Word> arguments);

// Whether a program name is one the refusing rules speak of (rm, mv, kill,
// mkfs..., find, git, the database clients, ...), or a shell.
bool names_destructive_program(std::string_view name);
bool is_shell_program(std::string_view name);

// Whether a command's text, as a shell line's command, is one a refusing
// rule names: the rules' own patterns ("mkfse", "git reset --hard").
bool is_refused_command(std::string_view text);

// Whether a program's base name, or a glob's pattern for one, may be one of
// those (case and ".exe" aside).
bool may_name_destructive_program_or_shell(std::string_view pattern);

// Whether a program's pattern (its base name's: "t?e", "./s*") may name a
// program whose reading the reader takes from its words (awk, sed, tee, ln,
// find, a wrapper, ...; see commands.cpp).
bool may_name_program_read_by_words(std::string_view pattern);

// The same for a program named by a whole path's pattern ("s/.*", "d/{a,b}"):
// by the base names it may give, each brace group standing for any text (one
// that holds "/" for any name at all). A path that ends with "/" runs no
// program.
bool path_may_name_destructive_program_or_shell(std::string_view pattern);

// Programs whose options decide whether they destroy (find -delete, git
// --hard, rsync --delete, a database client's query): a word the reader
// cannot know, given to one, may be such an option.
bool options_decide_danger(std::string_view program);

// Whether the option of such a program, one whose grammar the reader does
// not know (see program_grammar.h), takes the next word as its value (find
// -name PATTERN).
bool takes_value(std::string_view program, std::string_view option);

// The functions a line defines, by name: a command of such a name runs the
// function, never the program, and prints what the function prints.
using FunctionNames = std::set<std::string, std::less<>>;

// The texts a word of such a command may have when the line runs, split
// where the shell may split them ("-c f" of "$x" is two words); none where
// some may be any text, or where a glob's names are the disk's.
using WordTexts = std::function<std::optional<std::vector<std::string>>(const syntax::Word&)>;

// Whether the output of these commands can only be numbers, or text their
// words spell out, never text that may hold code (a count, a date). A word
// that may be any text may be an option that prints other text (grep -r
// prints the names of files the disk holds).
bool prints_only_known_text(const syntax::List& commands, const FunctionNames& functions,
                            const WordTexts& texts_of);

// What a command substitution's commands print, where that is numbers the
// reader knows, or knows the form of: "seq" of known bounds prints them
// (where it prints more than a few, or its bounds are values, any such
// numbers); "wc" and "grep -c" a count, alone; "date +FORMAT" whose
// conversions give only numbers, those numbers within the format's text
// ("changes-$(date +%F).patch" stays a file in its folder). Beside them
// only ":" and "true" may run ("$(grep -c x f || true)").
struct PrintedNumbers {
  // kDigitsMark for each number not known, of `number_forms` (NumberForm
  // bits); seq's lines apart by newlines.
  std::string text;
  std::uint8_t number_forms = 0;
  // Lines of such numbers, as many as may be: the text holds two, and
  // stands for them only where the shell splits it into fields.
  bool any_lines = false;
  // The program that prints it, run by that name.
  std::string program;
};
std::optional<PrintedNumbers> printed_numbers(const syntax::List& commands,
                                              const FunctionNames& functions,
                                              const WordTexts& texts_of);

}  // namespace vorandel_tools::policy::shell_line
