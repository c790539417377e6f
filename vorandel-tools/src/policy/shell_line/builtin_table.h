#pragma once

// Every builtin of the shells the reader reads (bash 5.2, dash 0.5.12 as
// POSIX sh, zsh 5.9), with every option each takes and the role each of its
// words plays for the reader: what the shell does with the word that the
// reader must follow. A builtin's words are read only through this table: an
// option it does not list, an option's value that is missing, or a word in
// the place of an option that is known only when the line runs (it may be
// any option) makes the line opaque.
//
// tests/policy/builtin_table_test.cpp holds the table to the shells
// themselves: the builtins each shell has, and the option letters each
// builtin takes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line.h"
#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {

// What a word given to a builtin is to the reader.
enum class Role : std::uint8_t {
  // Printed, compared, counted, a number, a signal, a job or a process, a
  // mode, a pattern, a function's name: nothing the reader follows.
  Inert,
  // A variable the builtin reads or tests (test -v): bash and zsh evaluate
  // its subscript.
  VariableRead,
  // A variable the builtin sets to a value the reader cannot know (read,
  // printf -v, wait -p, ...); its subscript is evaluated.
  VariableSet,
  // A variable the builtin unsets; its subscript is evaluated.
  VariableUnset,
  // "NAME" or "NAME=value": a variable made anew (declare, local, typeset).
  Declaration,
  // "NAME" or "NAME=value": a variable marked (export, readonly), keeping
  // its value unless one is given.
  Attribute,
  // "NAME?prompt" (zsh's read): the variable set is the name before "?".
  PromptedName,
  // "opt=array" (zparseopts): the array named after the last "=" is set.
  OptionSpec,
  // An arithmetic expression the shell evaluates.
  Arithmetic,
  // "char:value" (zformat -f): the value is evaluated as arithmetic.
  FormatSpec,
  // A printf format: it decides whether zsh evaluates the arguments.
  Format,
  // A value printf converts: zsh evaluates one a number's conversion takes
  // as arithmetic.
  FormatArgument,
  // A word of test or "[": the one after "-v" or "-R" names a variable.
  TestWord,
  // A string the shell keeps and runs as a line when something happens
  // (trap's action, complete -C), maybe more than once.
  ShellString,
  // "keyseq:command" (bind -x): the command is a string the shell keeps.
  KeyBinding,
  // A string run as a line with more words after it (mapfile -C: the index
  // and the line; compgen -C: the command, the word and the word before).
  Callback,
  // This word and every word after it, joined with spaces, run now as a
  // line (eval).
  ShellWords,
  // Likewise, but kept and run later, maybe more than once (zsh's sched,
  // zstyle -e).
  KeptShellWords,
  // A function the builtin calls by its name (compgen -F).
  Function,
  // The command that runs from this word on (command, exec, jobs -x,
  // noglob, ...).
  Command,
  // A script the shell reads (source, "."); the words after it are its
  // positional parameters.
  Script,
  // The positional parameters (set's operands, a script's).
  Positional,
  // Where the shell changes directory to (cd, pushd, popd); zsh's "cd OLD
  // NEW" changes a part of the current directory's name.
  Directory,
  // A directory put on the directory stack (zsh's "dirs DIR ..."): where a
  // later popd leads.
  DirectoryStack,
  // Text the shell expands as in double quotes, substitutions and all
  // (compgen -W).
  Expanded,
  // A shell option turned on or off by its name (set -o, shopt -s, setopt).
  ShellOption,
  // A zsh module loaded (zmodload).
  Module,
  // The shell zsh emulates (emulate).
  Emulation,
  // "NAME=value" defines an alias, which may then run anything; "NAME"
  // alone prints one.
  AliasDefinition,
  // "NAME=path" binds a command or a "~NAME" to a file (zsh's hash); "NAME"
  // alone looks it up.
  HashEntry,
  // The name a program starts under (exec -a): one starting with "-" makes
  // a shell a login shell.
  ProgramName,
  // Loads or runs code the reader does not read, or changes how the text
  // after it is read.
  NotFollowed,
};

// What an option changes beyond the role of its value.
enum class Effect : std::uint8_t {
  None,
  // Loads or runs code the reader does not read, or changes how the text
  // after it is read (declare -n, set -k, print -z, ...).
  NotFollowed,
  // Every value assigned to a variable may be evaluated as arithmetic
  // (declare -i, zsh's integer), and it holds an integer.
  IntegerValues,
  // Likewise, but a float in zsh's own form (zsh's float, typeset -E, -F).
  FloatValues,
  // The values are converted to lower or upper case (declare -l, -u).
  LowercaseValues,
  UppercaseValues,
  // The values are cut or padded to a width, capitalized, or an integer is
  // shown in another base (declare -c, zsh's typeset -L, -R, -Z, -i N).
  ReshapedValues,
  // The program starts as a login shell (exec -l, zsh's "-").
  Login,
  // The variables it declares are arrays (declare -a, -A).
  Arrays,
};

// The roles of a builtin's operands: one for each of the first ones, then
// one for all the rest.
struct Operands {
  std::span<const Role> leading = {};
  Role rest = Role::Inert;
};

// An option letter that does more than take an inert value.
struct OptionRole {
  char letter;
  // The role of its value, for a letter that takes one.
  Role value = Role::Inert;
  Effect effect = Effect::None;
  // What it changes further when given a number (zsh's typeset -i 16).
  Effect with_number = Effect::None;
  // Given with "-", the operands are read so instead (declare -f: names of
  // functions); the first such letter of the list given wins.
  const Operands* operands = nullptr;
  // Callback: the words the string runs with after it.
  std::string_view extra = {};
};

// How a word that starts with "-" but holds a letter the builtin does not
// take is read.
enum class Unknown : std::uint8_t {
  Error,    // the builtin refuses it
  Operand,  // it is the first operand (echo -x, zsh's cd -x)
  Signal,   // it names a signal (dash's kill -HUP)
};

// Which of "-" alone and "--" end the options (and are dropped).
enum class Dashes : std::uint8_t {
  Usual,       // "--" in bash and dash; both in zsh
  None,        // neither: both are operands (echo, dash's eval)
  Both,        // both (set)
  DoubleDash,  // "--" alone ("cd -" goes back)
  DashAlone,   // "-" alone (zsh's echo)
};

// When a builtin runs what the reader does not read, whatever its words.
enum class Unread : std::uint8_t {
  Never,
  Always,     // fc: an edited command from the history
  WithWords,  // compctl: any definition
};

struct Builtin {
  std::string_view name;
  // Option letters (and digits), by what each takes: nothing; a value, the
  // rest of its word or else the next word; a value the rest of its word or
  // else the next word gives, where there is one (set -o); a number the rest
  // of its word or else a next word starting with a digit gives, where
  // there is one (zsh's typeset -Z 3).
  std::string_view flags = {};
  std::string_view values = {};
  std::string_view optional_values = {};
  std::string_view numbers = {};
  // The letters also given as "+X".
  std::string_view plus = {};
  // The letters that load or run code the reader does not read, or change
  // how the text after them is read, whichever sign they are given with.
  std::string_view not_followed = {};
  std::span<const OptionRole> roles = {};
  Operands operands = {};
  Unknown unknown = Unknown::Error;
  Dashes dashes = Dashes::Usual;
  Unread unread = Unread::Never;
  // What running it changes whatever its words (zsh's integer, "-").
  Effect effect = Effect::None;
  // A precommand: it starts the command of its operands and runs nothing of
  // its own (command, exec, builtin, noglob); the reader reads past it.
  bool precommand = false;
  // The command it starts is never a function of the line (builtin, command).
  bool skips_functions = false;
  // Nor a builtin: zsh's command starts only programs outside the shell.
  bool skips_builtins = false;
  // bash: "--help" as the first word only prints its help.
  bool long_help = false;
  // The variables it may set whatever its words, separated by blanks
  // (read's REPLY, getopts' OPTARG).
  std::string_view sets = {};
  // zsh: the module that makes it a builtin, when zsh does not load it by
  // itself; empty for the others.
  std::string_view module = {};
  // zsh: a reserved word that works as a precommand (nocorrect).
  bool reserved_word = false;
  // zsh/files: a builtin that does what the program of the same name does,
  // read as that program ("zf_rm" as rm).
  bool as_program = false;
};

// Every builtin of a dialect's shell, in the order of the table.
std::span<const Builtin> builtins_of(Dialect dialect);

// The builtin a word names in a dialect; none for every other word. A zsh
// builtin of a module is found only where `loaded` says the line loads it.
const Builtin* find_builtin(Dialect dialect, std::string_view name,
                            const std::function<bool(std::string_view module)>& loaded);

// The program a zsh/files builtin stands for: "rm" for "rm" and "zf_rm".
std::string_view program_of(const Builtin& builtin);

// A builtin's words read by the table.
struct BuiltinWords {
  // A word that plays a role: an option's value (the rest of its word, or
  // the next word) or an operand.
  struct Part {
    std::size_t index;  // of the word in the command
    Word word;
    Role role;
    std::string_view extra;  // Callback: the words it runs with
  };
  std::vector<Part> parts;
  std::vector<Effect> effects;
  // An option the builtin does not take, or one without its value: the
  // builtin fails.
  bool refused = false;
  // A word in the place of an option that may be one, known only when the
  // line runs: which one cannot be told.
  bool spliced = false;
  // bash's "--help": it only prints its help.
  bool help_only = false;
  // "-" or "--" ended the options (set: the positional parameters are set,
  // to nothing if no operand follows).
  bool options_ended = false;
};

// Reads the words after the builtin's name at `at`. `may_be_option` tells
// whether a word whose text is known only when the line runs may then start
// with "-" or "+".
BuiltinWords read_builtin_words(const Builtin& builtin, Dialect dialect,
                                const std::vector<Word>& words, std::size_t at,
                                const std::function<bool(const Word&)>& may_be_option);

}  // namespace vorandel_tools::policy::shell_line
