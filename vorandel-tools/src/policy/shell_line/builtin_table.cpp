#include "policy/shell_line/builtin_table.h"

#include <algorithm>
#include <unordered_map>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using R = Role;
using E = Effect;

// ---- Operand forms several builtins share.

constexpr Role kScriptThenParameters[] = {R::Script};
constexpr Role kTrapAction[] = {R::ShellString};
constexpr Role kGetoptsName[] = {R::Inert, R::VariableSet};
constexpr Role kPrintfFormat[] = {R::Format};
constexpr Role kPromptedName[] = {R::PromptedName};
constexpr Role kEmulation[] = {R::Emulation};
constexpr Role kSchedTime[] = {R::Inert};
constexpr Role kStyleDefinition[] = {R::Inert, R::Inert};
constexpr Role kStyleLookup[] = {R::Inert, R::Inert, R::VariableSet};
constexpr Role kFirstSet[] = {R::VariableSet};
constexpr Role kFormatTarget[] = {R::VariableSet, R::Inert};
constexpr Role kModuleFirst[] = {R::Module};

constexpr Operands kInert{};
constexpr Operands kScript{kScriptThenParameters, R::Positional};
constexpr Operands kTestWords{{}, R::TestWord};
constexpr Operands kAliases{{}, R::AliasDefinition};
constexpr Operands kUnfollowed{{}, R::NotFollowed};
constexpr Operands kCommand{{}, R::Command};
constexpr Operands kDirectory{{}, R::Directory};
constexpr Operands kDeclarations{{}, R::Declaration};
constexpr Operands kAttributes{{}, R::Attribute};
constexpr Operands kNamesRead{{}, R::VariableRead};
constexpr Operands kNamesSet{{}, R::VariableSet};
constexpr Operands kNamesUnset{{}, R::VariableUnset};
constexpr Operands kArithmetic{{}, R::Arithmetic};
constexpr Operands kEval{{}, R::ShellWords};
constexpr Operands kPositional{{}, R::Positional};
constexpr Operands kShellOptions{{}, R::ShellOption};
constexpr Operands kTrap{kTrapAction, R::Inert};
constexpr Operands kGetopts{kGetoptsName, R::Inert};

// ---- Option roles several builtins share.

// compgen and complete: -C runs its command with the command completed, the
// word and the word before it; -F calls a function; -W's word list is
// expanded.
constexpr OptionRole kCompletionRoles[] = {
    {.letter = 'C', .value = R::Callback, .extra = " compgen word word"},
    {.letter = 'F', .value = R::Function},
    {.letter = 'W', .value = R::Expanded},
};

// bash's declare, typeset and local: -f and -F name functions, -p prints,
// -i makes values arithmetic, -l, -u and -c change their letters' case (and
// -n, not followed, makes a name stand for another variable).
constexpr OptionRole kBashDeclareRoles[] = {
    {.letter = 'f', .operands = &kInert},          {.letter = 'F', .operands = &kInert},
    {.letter = 'p', .operands = &kNamesRead},      {.letter = 'i', .effect = E::IntegerValues},
    {.letter = 'a', .effect = E::Arrays},          {.letter = 'A', .effect = E::Arrays},
    {.letter = 'l', .effect = E::LowercaseValues}, {.letter = 'u', .effect = E::UppercaseValues},
    {.letter = 'c', .effect = E::ReshapedValues},
};

constexpr OptionRole kBashExportRoles[] = {
    {.letter = 'f', .operands = &kInert},
    {.letter = 'p', .operands = &kNamesRead},
    {.letter = 'a', .effect = E::Arrays},
    {.letter = 'A', .effect = E::Arrays},
};

// mapfile -C runs its callback with the index and the line read.
constexpr OptionRole kMapfileRoles[] = {
    {.letter = 'C', .value = R::Callback, .extra = " 0 line"},
};

// set -o names an option.
constexpr OptionRole kSetRoles[] = {
    {.letter = 'o', .value = R::ShellOption},
};

// ---- bash 5.2.

constexpr OptionRole kBindRoles[] = {
    {.letter = 'f', .value = R::NotFollowed},  // a readline file of bindings
    {.letter = 'x', .value = R::KeyBinding},
};
constexpr OptionRole kCommandRoles[] = {
    {.letter = 'v', .operands = &kInert},  // says what the name is
    {.letter = 'V', .operands = &kInert},
};
constexpr OptionRole kEnableRoles[] = {
    {.letter = 'f', .value = R::NotFollowed},  // loads a builtin from a shared object
};
constexpr OptionRole kBashExecRoles[] = {
    {.letter = 'l', .effect = E::Login},
    {.letter = 'a', .value = R::ProgramName},
};
constexpr OptionRole kHashRoles[] = {
    {.letter = 'p', .value = R::NotFollowed},  // binds the name to another file
};
constexpr OptionRole kJobsRoles[] = {
    {.letter = 'x', .operands = &kCommand},
};
constexpr OptionRole kPrintfRoles[] = {
    {.letter = 'v', .value = R::VariableSet},
};
constexpr OptionRole kBashReadRoles[] = {
    {.letter = 'a', .value = R::VariableSet},
};
constexpr OptionRole kShoptRoles[] = {
    {.letter = 's', .operands = &kShellOptions},
};
constexpr OptionRole kTrapRoles[] = {
    {.letter = 'l', .operands = &kInert},
    {.letter = 'p', .operands = &kInert},
};
constexpr OptionRole kUnsetRoles[] = {
    {.letter = 'f', .operands = &kInert},
};
constexpr OptionRole kWaitRoles[] = {
    {.letter = 'p', .value = R::VariableSet},
};

constexpr Builtin kBash[] = {
    {.name = ".", .operands = kScript, .long_help = true},
    {.name = ":", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "[", .operands = kTestWords, .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "alias", .flags = "p", .operands = kAliases, .long_help = true},
    {.name = "bg", .long_help = true},
    {.name = "bind",
     .flags = "lpsvPSVX",
     .values = "mfqurx",
     .roles = kBindRoles,
     .operands = kUnfollowed,  // bindings read from the words
     .long_help = true},
    {.name = "break", .unknown = Unknown::Operand, .long_help = true},
    {.name = "builtin",
     .operands = kCommand,
     .precommand = true,
     .skips_functions = true,
     .long_help = true},
    {.name = "caller", .long_help = true},
    {.name = "cd", .flags = "eLP@", .operands = kDirectory, .long_help = true},
    {.name = "command",
     .flags = "pvV",
     .roles = kCommandRoles,
     .operands = kCommand,
     .precommand = true,
     .skips_functions = true,
     .long_help = true},
    {.name = "compgen",
     .flags = "abcdefgjksuv",
     .values = "oACFGPSWX",
     .roles = kCompletionRoles,
     .long_help = true},
    {.name = "complete",
     .flags = "abcdefgjkprsuvDEI",
     .values = "oACFGPSWX",
     .roles = kCompletionRoles,
     .long_help = true},
    {.name = "compopt", .flags = "DEI", .values = "o", .plus = "oDEI", .long_help = true},
    {.name = "continue", .unknown = Unknown::Operand, .long_help = true},
    {.name = "declare",
     .flags = "acfgilnprtuxAFGI",
     .plus = "acfgilnprtuxAFGI",
     .not_followed = "n",
     .roles = kBashDeclareRoles,
     .operands = kDeclarations,
     .long_help = true},
    {.name = "dirs", .flags = "clpv", .unknown = Unknown::Operand, .long_help = true},
    {.name = "disown", .flags = "ahr", .long_help = true},
    {.name = "echo", .flags = "neE", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "enable", .flags = "adnps", .values = "f", .roles = kEnableRoles, .long_help = true},
    {.name = "eval", .operands = kEval, .long_help = true},
    {.name = "exec",
     .flags = "cl",
     .values = "a",
     .roles = kBashExecRoles,
     .operands = kCommand,
     .precommand = true,
     .long_help = true},
    {.name = "exit", .unknown = Unknown::Operand, .long_help = true},
    {.name = "export",
     .flags = "afnpA",
     .roles = kBashExportRoles,
     .operands = kAttributes,
     .long_help = true},
    {.name = "false", .unknown = Unknown::Operand, .dashes = Dashes::None},
    // Edits and runs commands of the history.
    {.name = "fc", .flags = "lnrs", .values = "e", .unread = Unread::Always, .long_help = true},
    {.name = "fg", .long_help = true},
    {.name = "getopts", .operands = kGetopts, .long_help = true, .sets = "OPTARG"},
    {.name = "hash", .flags = "dlrt", .values = "p", .roles = kHashRoles, .long_help = true},
    {.name = "help", .flags = "dms", .long_help = true},
    // Lines put into the history, or a history file read or written, are
    // for fc to run.
    {.name = "history",
     .flags = "acnprsw",
     .values = "d",
     .not_followed = "anrw",
     .operands = kUnfollowed,
     .long_help = true},
    {.name = "jobs", .flags = "lnprsx", .roles = kJobsRoles, .long_help = true},
    {.name = "kill",
     .flags = "lL",
     .values = "ns",
     .unknown = Unknown::Operand,  // "-SIGNAL"
     .long_help = true},
    {.name = "let", .operands = kArithmetic, .unknown = Unknown::Operand, .long_help = true},
    {.name = "local",
     .flags = "acfgilnprtuxAFGI",
     .plus = "acfgilnprtuxAFGI",
     .not_followed = "n",
     .roles = kBashDeclareRoles,
     .operands = kDeclarations,
     .long_help = true},
    {.name = "logout", .unknown = Unknown::Operand, .long_help = true},
    {.name = "mapfile",
     .flags = "t",
     .values = "cdnsuCO",
     .roles = kMapfileRoles,
     .operands = kNamesSet,
     .long_help = true,
     .sets = "MAPFILE"},
    {.name = "popd",
     .flags = "n",
     .operands = kDirectory,
     .unknown = Unknown::Operand,  // "-N"
     .long_help = true},
    {.name = "printf", .values = "v", .roles = kPrintfRoles, .long_help = true},
    {.name = "pushd",
     .flags = "n",
     .operands = kDirectory,
     .unknown = Unknown::Operand,  // "-N"
     .long_help = true},
    {.name = "pwd", .flags = "LP", .long_help = true},
    {.name = "read",
     .flags = "ers",
     .values = "adinNptu",
     .roles = kBashReadRoles,
     .operands = kNamesSet,
     .long_help = true,
     .sets = "REPLY"},
    {.name = "readarray",
     .flags = "t",
     .values = "cdnsuCO",
     .roles = kMapfileRoles,
     .operands = kNamesSet,
     .long_help = true,
     .sets = "MAPFILE"},
    {.name = "readonly",
     .flags = "afnpA",
     .roles = kBashExportRoles,
     .operands = kAttributes,
     .long_help = true},
    {.name = "return", .unknown = Unknown::Operand, .long_help = true},
    {.name = "set",
     .flags = "abefhkmnprtuvxBCEHPT",
     .optional_values = "o",
     .plus = "abefhkmnoprtuvxBCEHPT",
     .not_followed = "kH",  // assignments after the program; history expansion
     .roles = kSetRoles,
     .operands = kPositional,
     .dashes = Dashes::Both,
     .long_help = true},
    {.name = "shift", .unknown = Unknown::Operand, .long_help = true},
    {.name = "shopt", .flags = "opqsu", .roles = kShoptRoles, .long_help = true},
    {.name = "source", .operands = kScript, .long_help = true},
    {.name = "suspend", .flags = "f", .long_help = true},
    {.name = "test", .operands = kTestWords, .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "times", .long_help = true},
    {.name = "trap", .flags = "lp", .roles = kTrapRoles, .operands = kTrap, .long_help = true},
    {.name = "true", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "type", .flags = "afptP", .long_help = true},
    {.name = "typeset",
     .flags = "acfgilnprtuxAFGI",
     .plus = "acfgilnprtuxAFGI",
     .not_followed = "n",
     .roles = kBashDeclareRoles,
     .operands = kDeclarations,
     .long_help = true},
    {.name = "ulimit", .flags = "acdefilmnpqrstuvxHRS", .long_help = true},
    {.name = "umask", .flags = "pS", .long_help = true},
    {.name = "unalias", .flags = "a", .long_help = true},
    {.name = "unset",
     .flags = "fnv",
     .roles = kUnsetRoles,
     .operands = kNamesUnset,
     .long_help = true},
    {.name = "wait", .flags = "fn", .values = "p", .roles = kWaitRoles, .long_help = true},
};

// ---- dash 0.5.12: options as getopt reads them, with no "--help".

constexpr OptionRole kExportPrintRoles[] = {
    {.letter = 'p', .operands = &kNamesRead},
};

constexpr Builtin kDash[] = {
    {.name = ".", .operands = kScript},
    {.name = ":", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "[", .operands = kTestWords, .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "alias", .operands = kAliases, .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "bg"},
    {.name = "break", .unknown = Unknown::Operand},
    {.name = "cd", .flags = "LP", .operands = kDirectory},
    {.name = "chdir", .flags = "LP", .operands = kDirectory},
    {.name = "command",
     .flags = "pvV",
     .roles = kCommandRoles,
     .operands = kCommand,
     .precommand = true,
     .skips_functions = true},
    {.name = "continue", .unknown = Unknown::Operand},
    {.name = "echo", .flags = "n", .unknown = Unknown::Operand, .dashes = Dashes::None},
    // No options, and no "--": "eval -- x" runs the command "--".
    {.name = "eval", .operands = kEval, .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "exec",
     .operands = kCommand,
     .unknown = Unknown::Operand,
     .dashes = Dashes::None,
     .precommand = true},
    {.name = "exit", .unknown = Unknown::Operand},
    {.name = "export", .flags = "p", .roles = kExportPrintRoles, .operands = kAttributes},
    {.name = "false", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "fg"},
    {.name = "getopts",
     .operands = kGetopts,
     .unknown = Unknown::Operand,
     .dashes = Dashes::None,
     .sets = "OPTARG"},
    {.name = "hash", .flags = "r"},
    {.name = "jobs", .flags = "lp"},
    {.name = "kill", .flags = "l", .values = "s", .unknown = Unknown::Signal},
    {.name = "local",
     .operands = kDeclarations,
     .unknown = Unknown::Operand,  // "-" alone keeps the options local
     .dashes = Dashes::None},
    {.name = "printf"},
    {.name = "pwd", .flags = "LP"},
    {.name = "read", .flags = "r", .values = "p", .operands = kNamesSet},
    {.name = "readonly", .flags = "p", .roles = kExportPrintRoles, .operands = kAttributes},
    {.name = "return", .unknown = Unknown::Operand},
    {.name = "set",
     .flags = "abefimnpsuvxCEIV",
     .optional_values = "o",
     .plus = "abefimnopsuvxCEIV",
     .not_followed = "is",  // interactive; commands from the input
     .roles = kSetRoles,
     .operands = kPositional,
     .dashes = Dashes::Both},
    {.name = "shift", .unknown = Unknown::Operand},
    {.name = "test", .operands = kTestWords, .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "times", .unknown = Unknown::Operand},
    {.name = "trap", .operands = kTrap},
    {.name = "true", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "type", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "ulimit", .flags = "acdflmnprstvwHS"},
    {.name = "umask", .flags = "S"},
    {.name = "unalias", .flags = "a"},
    {.name = "unset", .flags = "fv", .roles = kUnsetRoles, .operands = kNamesUnset},
    {.name = "wait"},
};

// ---- zsh 5.9, with its own default options.

constexpr Operands kZshRead{kPromptedName, R::VariableSet};
constexpr Operands kZshPrintf{kPrintfFormat, R::FormatArgument};
constexpr Operands kFormatArguments{{}, R::FormatArgument};
constexpr Operands kEmulate{kEmulation, R::NotFollowed};
constexpr Operands kSched{kSchedTime, R::KeptShellWords};
constexpr Operands kStyleCode{kStyleDefinition, R::KeptShellWords};
constexpr Operands kStyleInto{kStyleLookup, R::Inert};
constexpr Operands kStyleNames{kFirstSet, R::Inert};
constexpr Operands kFormatInto{kFormatTarget, R::FormatSpec};
constexpr Operands kAlignInto{kFirstSet, R::Inert};
constexpr Operands kModuleFeatures{kModuleFirst, R::Inert};
constexpr Operands kModules{{}, R::Module};
constexpr Operands kDirectoryStack{{}, R::DirectoryStack};
constexpr Operands kHashEntries{{}, R::HashEntry};
constexpr Operands kOptionSpecs{{}, R::OptionSpec};

// typeset and its kin: -p prints, -i, -E and -F make values arithmetic
// (-i N shows them in base N, -E and -F as floats), -l and -u change their
// letters' case, -L, -R and -Z cut or pad them to a width (and -m, not
// followed, takes patterns of names and sets each variable that matches;
// -T, not followed, ties a variable to an array of another name, so that
// setting one sets the other). typeset -f is functions, whose -u, -U, -k and
// -z mark the functions named to load from FPATH: those names are not
// followed.
constexpr OptionRole kZshTypesetRoles[] = {
    {.letter = 'f', .operands = &kUnfollowed},
    {.letter = 'p', .operands = &kNamesRead},
    {.letter = 'i', .effect = E::IntegerValues, .with_number = E::ReshapedValues},
    {.letter = 'E', .effect = E::FloatValues},
    {.letter = 'F', .effect = E::FloatValues},
    {.letter = 'l', .effect = E::LowercaseValues},
    {.letter = 'u', .effect = E::UppercaseValues},
    {.letter = 'L', .effect = E::ReshapedValues},
    {.letter = 'R', .effect = E::ReshapedValues},
    {.letter = 'Z', .effect = E::ReshapedValues},
};
constexpr OptionRole kZshLocalRoles[] = {
    {.letter = 'p', .operands = &kNamesRead},
    {.letter = 'i', .effect = E::IntegerValues, .with_number = E::ReshapedValues},
    {.letter = 'E', .effect = E::FloatValues},
    {.letter = 'F', .effect = E::FloatValues},
    {.letter = 'l', .effect = E::LowercaseValues},
    {.letter = 'u', .effect = E::UppercaseValues},
    {.letter = 'L', .effect = E::ReshapedValues},
    {.letter = 'R', .effect = E::ReshapedValues},
    {.letter = 'Z', .effect = E::ReshapedValues},
};
constexpr OptionRole kZshIntegerRoles[] = {
    {.letter = 'p', .operands = &kNamesRead},
    {.letter = 'i', .effect = E::IntegerValues, .with_number = E::ReshapedValues},
    {.letter = 'l', .effect = E::LowercaseValues},
    {.letter = 'u', .effect = E::UppercaseValues},
    {.letter = 'L', .effect = E::ReshapedValues},
    {.letter = 'R', .effect = E::ReshapedValues},
    {.letter = 'Z', .effect = E::ReshapedValues},
};
constexpr OptionRole kZshFloatRoles[] = {
    {.letter = 'p', .operands = &kNamesRead},      {.letter = 'E', .effect = E::FloatValues},
    {.letter = 'F', .effect = E::FloatValues},     {.letter = 'l', .effect = E::LowercaseValues},
    {.letter = 'u', .effect = E::UppercaseValues}, {.letter = 'L', .effect = E::ReshapedValues},
    {.letter = 'R', .effect = E::ReshapedValues},  {.letter = 'Z', .effect = E::ReshapedValues},
};

// The options zsh's single letters set or unset (its own emulation's) that
// change how lines are read, how words are globbed or what runs: -0
// CORRECT, -2 NO_BAD_PATTERN, -3 NO_NOMATCH, -4 GLOB_DOTS, -8 MARK_DIRS, -D
// PUSHD_TO_HOME, -F NO_GLOB, -G NULL_GLOB, -I IGNORE_BRACES, -J AUTO_CD, -K
// NO_BANG_HIST, -L SUN_KEYBOARD_HACK, -O CORRECT_ALL, -P RC_EXPAND_PARAM, -Q
// PATH_DIRS, -T CDABLE_VARS, -W AUTO_RESUME, -i INTERACTIVE, -k
// INTERACTIVE_COMMENTS, -l LOGIN, -t SINGLE_COMMAND, -y SH_WORD_SPLIT; and
// for setopt, -s SHIN_STDIN and -m (patterns of names). set's -s sorts its
// operands.
constexpr std::string_view kUnvettedZshLetters = "02348DFGIJKLOPQTWiklty";
constexpr std::string_view kUnvettedSetoptLetters = "02348DFGIJKLOPQTWikltyms";

constexpr OptionRole kZshSetRoles[] = {
    {.letter = 'o', .value = R::ShellOption},
    {.letter = 'A', .value = R::VariableSet},  // the array the operands go to
};

constexpr OptionRole kEmulateRoles[] = {
    {.letter = 'l', .operands = &kInert},  // lists the options it would set
};
constexpr OptionRole kZshExecRoles[] = {
    {.letter = 'l', .effect = E::Login},
    {.letter = 'a', .value = R::ProgramName},
};
// print -f formats as printf does.
constexpr OptionRole kPrintRoles[] = {
    {.letter = 'v', .value = R::VariableSet},
    {.letter = 'f', .value = R::Format, .operands = &kFormatArguments},
};
constexpr OptionRole kZshReadRoles[] = {
    {.letter = 't', .value = R::Arithmetic},  // the time-out, evaluated
};
constexpr OptionRole kZmodloadRoles[] = {
    {.letter = 'P', .value = R::VariableSet},
    // Aliases of modules, and modules loaded with another.
    {.letter = 'A', .operands = &kUnfollowed},
    {.letter = 'R', .operands = &kUnfollowed},
    {.letter = 'd', .operands = &kUnfollowed},
    // Unloads, tests and lists.
    {.letter = 'u', .operands = &kInert},
    {.letter = 'e', .operands = &kInert},
    {.letter = 'l', .operands = &kInert},
    {.letter = 'L', .operands = &kInert},
    // A module, then its features to load or to load when first used.
    {.letter = 'F', .operands = &kModuleFeatures},
    {.letter = 'a', .operands = &kModuleFeatures},
};
constexpr OptionRole kZparseoptsRoles[] = {
    {.letter = 'a', .value = R::VariableSet},
    {.letter = 'A', .value = R::VariableSet},
};
// -e keeps code to run when the style is looked up; -g, -s, -b and -a set
// a variable to what they look up.
constexpr OptionRole kZstyleRoles[] = {
    {.letter = 'e', .operands = &kStyleCode}, {.letter = 'g', .operands = &kStyleNames},
    {.letter = 's', .operands = &kStyleInto}, {.letter = 'b', .operands = &kStyleInto},
    {.letter = 'a', .operands = &kStyleInto},
};
// -f evaluates the values of its specifications as arithmetic.
constexpr OptionRole kZformatRoles[] = {
    {.letter = 'f', .operands = &kFormatInto},
    {.letter = 'F', .operands = &kAlignInto},
    {.letter = 'a', .operands = &kAlignInto},
};
constexpr OptionRole kStatRoles[] = {
    {.letter = 'A', .value = R::VariableSet},
    {.letter = 'H', .value = R::VariableSet},
};
constexpr OptionRole kStrftimeRoles[] = {
    {.letter = 's', .value = R::VariableSet},
};

constexpr std::string_view kDeclareLetters = "afghklmrtuxzAHTU";
constexpr std::string_view kDeclareNumbers = "EFLRZip";
constexpr std::string_view kDeclarePlus = "afghiklmprtuxzAEFHLRTUZ";
constexpr std::string_view kSetoptLetters =
    "0123456789adefghiklmnprstuvwxyBCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kSetoptPlus = "0123456789adefghiklmnoprstuvwxyBCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr Builtin kZsh[] = {
    // Runs its command with "-" before its name: a shell starts as a login shell.
    {.name = "-",
     .operands = kCommand,
     .unknown = Unknown::Operand,
     .dashes = Dashes::None,
     .effect = E::Login,
     .precommand = true},
    {.name = ".", .operands = kScript, .unknown = Unknown::Operand},
    {.name = ":", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "[", .operands = kTestWords, .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "alias", .flags = "gmrsL", .plus = "gmrsL", .operands = kAliases},
    // Marks functions to load from FPATH when first called.
    {.name = "autoload",
     .flags = "dkmrtwzRTUWX",
     .plus = "dkmrtwzRTUWX",
     .not_followed = "X",  // loads the function that runs it from FPATH, and runs it
     .operands = kUnfollowed},
    {.name = "bg", .unknown = Unknown::Operand},
    // Keys bound to widgets or strings the editor types.
    {.name = "bindkey", .flags = "adelmprsvADLNR", .values = "M", .operands = kUnfollowed},
    {.name = "break", .operands = kArithmetic, .unknown = Unknown::Operand},
    {.name = "builtin",
     .operands = kCommand,
     .unknown = Unknown::Operand,
     .dashes = Dashes::None,
     .precommand = true,
     .skips_functions = true},
    {.name = "bye", .operands = kArithmetic, .unknown = Unknown::Operand},
    {.name = "cd",
     .flags = "qsLP",
     .operands = kDirectory,
     .unknown = Unknown::Operand,
     .dashes = Dashes::DoubleDash},
    {.name = "chdir",
     .flags = "qsLP",
     .operands = kDirectory,
     .unknown = Unknown::Operand,
     .dashes = Dashes::DoubleDash},
    {.name = "command",
     .flags = "pvV",
     .roles = kCommandRoles,
     .operands = kCommand,
     .unknown = Unknown::Operand,
     .precommand = true,
     .skips_functions = true,
     .skips_builtins = true},
    // The completion system's: outside a completion function they only fail.
    {.name = "compadd", .unknown = Unknown::Operand},
    {.name = "comparguments", .unknown = Unknown::Operand},
    {.name = "compcall", .flags = "DT"},
    {.name = "compctl",
     .flags = "abcdefghjklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
     .unread = Unread::WithWords},
    {.name = "compdescribe", .unknown = Unknown::Operand},
    {.name = "compfiles", .unknown = Unknown::Operand},
    {.name = "compgroups", .unknown = Unknown::Operand},
    {.name = "compquote", .flags = "p"},
    {.name = "compset", .unknown = Unknown::Operand},
    {.name = "comptags", .unknown = Unknown::Operand},
    {.name = "comptry", .unknown = Unknown::Operand},
    {.name = "compvalues", .unknown = Unknown::Operand},
    {.name = "continue", .operands = kArithmetic, .unknown = Unknown::Operand},
    {.name = "declare",
     .flags = kDeclareLetters,
     .numbers = kDeclareNumbers,
     .plus = kDeclarePlus,
     .not_followed = "mT",
     .roles = kZshTypesetRoles,
     .operands = kDeclarations},
    {.name = "dirs", .flags = "clpv", .operands = kDirectoryStack},
    // Reserved words (-r) and patterns (-p) change how the text after them is read.
    {.name = "disable", .flags = "afmprs", .not_followed = "rp"},
    {.name = "disown", .unknown = Unknown::Operand},
    {.name = "echo", .flags = "neE", .unknown = Unknown::Operand, .dashes = Dashes::DashAlone},
    {.name = "echotc", .unknown = Unknown::Operand},
    {.name = "echoti", .unknown = Unknown::Operand},
    {.name = "emulate", .flags = "lLR", .roles = kEmulateRoles, .operands = kEmulate},
    {.name = "enable", .flags = "afmprs", .not_followed = "rp"},
    {.name = "eval", .operands = kEval, .unknown = Unknown::Operand},
    {.name = "exec",
     .flags = "cl",
     .values = "a",
     .roles = kZshExecRoles,
     .operands = kCommand,
     .precommand = true},
    {.name = "exit", .operands = kArithmetic, .unknown = Unknown::Operand},
    {.name = "export",
     .flags = "ahlrtuHTU",
     .numbers = kDeclareNumbers,
     .plus = "ahilprtuEFHLRTUZ",
     .not_followed = "T",
     .roles = kZshLocalRoles,
     .operands = kAttributes},
    {.name = "false", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "fc", .flags = "adfilmnprsADEILPRW", .values = "et", .unread = Unread::Always},
    {.name = "fg", .unknown = Unknown::Operand},
    {.name = "float",
     .flags = "ghlrtuxH",
     .numbers = "EFLRZp",
     .plus = "ghlprtuxEFHLRZ",
     .roles = kZshFloatRoles,
     .operands = kDeclarations,
     .effect = E::FloatValues},
    // -c copies a function under a name whose calls give it words the reader
    // does not follow, -M makes one that arithmetic calls with words it does
    // not follow; -u, -U, -k and -z mark functions to load from FPATH.
    {.name = "functions",
     .flags = "ckmstuzMTUW",
     .values = "x",
     .plus = "ckmstxzMTUW",
     .not_followed = "cMuUkz"},
    {.name = "getln", .flags = "celnAE", .operands = kNamesSet},
    {.name = "getopts", .operands = kGetopts, .unknown = Unknown::Operand, .sets = "OPTARG"},
    {.name = "hash", .flags = "dfmrvL", .operands = kHashEntries},
    {.name = "history", .flags = "adfimnprDELP", .values = "t", .operands = kUnfollowed},
    {.name = "integer",
     .flags = "ghlrtuxH",
     .numbers = "iLRZp",
     .plus = "ghilprtuxHLRZ",
     .roles = kZshIntegerRoles,
     .operands = kDeclarations,
     .effect = E::IntegerValues},
    {.name = "jobs", .flags = "dlprs", .values = "Z"},
    {.name = "kill", .flags = "l", .values = "ns", .unknown = Unknown::Operand},
    {.name = "let", .operands = kArithmetic, .unknown = Unknown::Operand},
    {.name = "limit", .flags = "hs"},
    {.name = "local",
     .flags = "ahlrtuxAHTU",
     .numbers = kDeclareNumbers,
     .plus = "ahilprtuxAEFHLRTUZ",
     .not_followed = "T",
     .roles = kZshLocalRoles,
     .operands = kDeclarations},
    {.name = "log", .unknown = Unknown::Operand},
    {.name = "logout", .operands = kArithmetic, .unknown = Unknown::Operand},
    {.name = "noglob",
     .operands = kCommand,
     .unknown = Unknown::Operand,
     .dashes = Dashes::None,
     .precommand = true},
    {.name = "popd",
     .flags = "q",
     .operands = kDirectory,
     .unknown = Unknown::Operand,
     .dashes = Dashes::DoubleDash},
    // -s and -S put words into the history, -z onto the editor's buffer
    // stack, whence the next line typed comes.
    {.name = "print",
     .flags = "abcilmnoprszDNOPRS",
     .values = "fuvxCX",
     .not_followed = "sSz",
     .roles = kPrintRoles},
    {.name = "printf",
     .values = "v",
     .roles = kPrintfRoles,
     .operands = kZshPrintf,
     .unknown = Unknown::Operand},
    {.name = "private",
     .flags = "ahlmrtuxAHPU",
     .numbers = kDeclareNumbers,
     .plus = "ahilmprtuxAEFHLPRUZ",
     .not_followed = "m",
     .roles = kZshLocalRoles,
     .operands = kDeclarations},
    {.name = "pushd",
     .flags = "qsLP",
     .operands = kDirectory,
     .unknown = Unknown::Operand,
     .dashes = Dashes::DoubleDash},
    // print -nz: onto the editor's buffer stack.
    {.name = "pushln", .operands = kUnfollowed, .unknown = Unknown::Operand},
    {.name = "pwd", .flags = "rLP"},
    // fc -e -: runs a command of the history again.
    {.name = "r", .flags = "lnrIL", .unread = Unread::Always},
    {.name = "read",
     .flags = "celnpqrszAE",
     .values = "du",
     .numbers = "kt",
     .roles = kZshReadRoles,
     .operands = kZshRead,
     .sets = "REPLY reply"},
    {.name = "readonly",
     .flags = "afghltuxAHTU",
     .numbers = kDeclareNumbers,
     .plus = "afghilptuxAEFHLRTUZ",
     .not_followed = "T",
     .roles = kZshTypesetRoles,
     .operands = kAttributes},
    {.name = "rehash", .flags = "df"},
    {.name = "return", .operands = kArithmetic, .unknown = Unknown::Operand},
    {.name = "sched", .flags = "o", .operands = kSched},
    {.name = "set",
     .flags = "0123456789adefghiklmnprstuvwxyBCDEFGHIJKLMNOPQRSTUVWXYZ",
     .optional_values = "oA",
     .plus = "0123456789adefghiklmnoprstuvwxyABCDEFGHIJKLMNOPQRSTUVWXYZ",
     .not_followed = kUnvettedZshLetters,
     .roles = kZshSetRoles,
     .operands = kPositional,
     .dashes = Dashes::Both},
    {.name = "setopt",
     .flags = kSetoptLetters,
     .values = "o",
     .plus = kSetoptPlus,
     .not_followed = kUnvettedSetoptLetters,
     .roles = kSetRoles,
     .operands = kShellOptions},
    {.name = "shift", .flags = "p", .operands = kArithmetic},
    {.name = "source", .operands = kScript, .unknown = Unknown::Operand},
    {.name = "suspend", .flags = "f"},
    {.name = "test", .operands = kTestWords, .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "times", .unknown = Unknown::Operand},
    {.name = "trap", .operands = kTrap, .unknown = Unknown::Operand},
    {.name = "true", .unknown = Unknown::Operand, .dashes = Dashes::None},
    {.name = "ttyctl", .flags = "fu"},
    {.name = "type", .flags = "afmpswS"},
    {.name = "typeset",
     .flags = kDeclareLetters,
     .numbers = kDeclareNumbers,
     .plus = kDeclarePlus,
     .not_followed = "mT",
     .roles = kZshTypesetRoles,
     .operands = kDeclarations},
    {.name = "ulimit", .flags = "acdefilmnqrstuvxHNS"},
    {.name = "umask", .flags = "S"},
    {.name = "unalias", .flags = "ams"},
    {.name = "unfunction", .flags = "m"},
    {.name = "unhash", .flags = "adfms"},
    {.name = "unlimit", .flags = "hs"},
    // -m unsets every variable a pattern matches.
    {.name = "unset",
     .flags = "fmv",
     .not_followed = "m",
     .roles = kUnsetRoles,
     .operands = kNamesUnset},
    {.name = "unsetopt",
     .flags = kSetoptLetters,
     .values = "o",
     .plus = kSetoptPlus,
     .not_followed = kUnvettedSetoptLetters,
     .roles = kSetRoles,
     .operands = kShellOptions},
    // Edits a variable on the terminal.
    {.name = "vared", .flags = "aceghA", .values = "fimprtM", .operands = kUnfollowed},
    {.name = "wait", .unknown = Unknown::Operand},
    {.name = "whence", .flags = "acfmpsvwS", .values = "x"},
    {.name = "where", .flags = "mpswS", .values = "x"},
    {.name = "which", .flags = "ampswS", .values = "x"},
    // Compiles functions, for autoload to load.
    {.name = "zcompile", .flags = "ackmtzMRU", .operands = kUnfollowed},
    {.name = "zformat", .flags = "afF", .roles = kZformatRoles},
    // Widgets: functions the editor runs.
    {.name = "zle", .flags = "acfglmrwACDFGIKLMNRTU", .operands = kUnfollowed},
    {.name = "zmodload",
     .flags = "abcdefilmpsuAFILR",
     .values = "P",
     .roles = kZmodloadRoles,
     .operands = kModules},
    {.name = "zparseopts",
     .flags = "DEFKM",
     .values = "aA",
     .roles = kZparseoptsRoles,
     .operands = kOptionSpecs,
     .unknown = Unknown::Operand},
    // Its actions are code it evaluates.
    {.name = "zregexparse", .flags = "c", .operands = kUnfollowed},
    {.name = "zstyle", .flags = "abdegmstLT", .roles = kZstyleRoles},
    {.name = "nocorrect",
     .operands = kCommand,
     .unknown = Unknown::Operand,
     .dashes = Dashes::None,
     .precommand = true,
     .reserved_word = true},
    // The modules the reader follows (see is_vetted_zsh_module).
    {.name = "strftime",
     .flags = "nqr",
     .values = "s",
     .roles = kStrftimeRoles,
     .module = "zsh/datetime"},
    {.name = "stat",
     .flags = "glnorstLNT",
     .values = "AHfF",
     .roles = kStatRoles,
     .module = "zsh/stat"},
    {.name = "zstat",
     .flags = "glnorstLNT",
     .values = "AHfF",
     .roles = kStatRoles,
     .module = "zsh/stat"},
    {.name = "chgrp", .module = "zsh/files", .as_program = true},
    {.name = "chmod", .module = "zsh/files", .as_program = true},
    {.name = "chown", .module = "zsh/files", .as_program = true},
    {.name = "ln", .module = "zsh/files", .as_program = true},
    {.name = "mkdir", .module = "zsh/files", .as_program = true},
    {.name = "mv", .module = "zsh/files", .as_program = true},
    {.name = "rm", .module = "zsh/files", .as_program = true},
    {.name = "rmdir", .module = "zsh/files", .as_program = true},
    {.name = "sync", .module = "zsh/files", .as_program = true},
    {.name = "zf_chgrp", .module = "zsh/files", .as_program = true},
    {.name = "zf_chmod", .module = "zsh/files", .as_program = true},
    {.name = "zf_chown", .module = "zsh/files", .as_program = true},
    {.name = "zf_ln", .module = "zsh/files", .as_program = true},
    {.name = "zf_mkdir", .module = "zsh/files", .as_program = true},
    {.name = "zf_mv", .module = "zsh/files", .as_program = true},
    {.name = "zf_rm", .module = "zsh/files", .as_program = true},
    {.name = "zf_rmdir", .module = "zsh/files", .as_program = true},
    {.name = "zf_sync", .module = "zsh/files", .as_program = true},
};

using Index = std::unordered_map<std::string_view, const Builtin*>;

Index index_of(std::span<const Builtin> table) {
  Index index;
  for (const Builtin& builtin : table) index.emplace(builtin.name, &builtin);
  return index;
}

bool starts_with_digit(std::string_view text) {
  return !text.empty() &&
         vorandel_platform::is_ascii_digit(static_cast<unsigned char>(text.front()));
}

// What an option letter takes.
enum class Takes { Nothing, Value, OptionalValue, Number, NotTaken };

Takes takes(const Builtin& builtin, char letter) {
  if (contains(builtin.flags, letter)) return Takes::Nothing;
  if (contains(builtin.values, letter)) return Takes::Value;
  if (contains(builtin.optional_values, letter)) return Takes::OptionalValue;
  if (contains(builtin.numbers, letter)) return Takes::Number;
  return Takes::NotTaken;
}

const OptionRole* role_of(const Builtin& builtin, char letter) {
  const auto found = std::find_if(builtin.roles.begin(), builtin.roles.end(),
                                  [&](const OptionRole& role) { return role.letter == letter; });
  return found == builtin.roles.end() ? nullptr : &*found;
}

bool ends_options(const Builtin& builtin, Dialect dialect, std::string_view text) {
  switch (builtin.dashes) {
    case Dashes::None:
      return false;
    case Dashes::Both:
      return text == "-" || text == "--";
    case Dashes::DoubleDash:
      return text == "--";
    case Dashes::DashAlone:
      return text == "-";
    case Dashes::Usual:
      return text == "--" || (text == "-" && dialect == Dialect::Zsh);
  }
  return false;
}

// Whether the builtin reads its operands alike whatever options it is given:
// a word that may be an option or an operand is then read as an operand.
bool options_change_nothing(const Builtin& builtin) {
  const bool roles_inert =
      std::all_of(builtin.roles.begin(), builtin.roles.end(), [](const OptionRole& role) {
        return role.value == Role::Inert && role.effect == Effect::None && role.operands == nullptr;
      });
  return roles_inert && builtin.not_followed.empty() && builtin.operands.leading.empty() &&
         !builtin.precommand;
}

// The options of one word, read: the letters it gives, with their values.
struct OptionWord {
  struct Given {
    char letter;
    std::optional<Word> value;
    std::size_t value_index;
  };
  std::vector<Given> letters;
  bool refused = false;      // a letter the builtin does not take
  bool missing = false;      // a value that does not follow
  std::size_t consumed = 1;  // words taken, the next word as a value included
};

OptionWord read_option_word(const Builtin& builtin, const std::vector<Word>& words, std::size_t i) {
  OptionWord out;
  const Word& word = words[i];
  const std::string& text = word.text;
  const bool plus = text.front() == '+';
  for (std::size_t k = 1; k < text.size(); ++k) {
    const char letter = text[k];
    const Takes kind =
        plus && !contains(builtin.plus, letter) ? Takes::NotTaken : takes(builtin, letter);
    if (kind == Takes::NotTaken) {
      out.refused = true;
      return out;
    }
    if (kind == Takes::Nothing) {
      out.letters.push_back({letter, std::nullopt, i});
      continue;
    }
    const bool rest = k + 1 < text.size();
    const bool next = i + 1 < words.size();
    if (kind == Takes::Number) {
      // A number only where one follows; else the letters go on.
      if (rest && !starts_with_digit(text.substr(k + 1))) {
        out.letters.push_back({letter, std::nullopt, i});
        continue;
      }
      if (!rest && !(next && starts_with_digit(words[i + 1].text))) {
        out.letters.push_back({letter, std::nullopt, i});
        return out;
      }
    }
    if (rest) {
      out.letters.push_back({letter, part_of(word, k + 1), i});
    } else if (next) {
      out.letters.push_back({letter, words[i + 1], i + 1});
      out.consumed = 2;
    } else {
      out.missing = kind == Takes::Value;
      out.letters.push_back({letter, std::nullopt, i});
    }
    return out;
  }
  return out;
}

bool is_option_word(const Builtin& builtin, std::string_view text) {
  if (text.size() < 2) return false;
  return text.front() == '-' || (text.front() == '+' && !builtin.plus.empty());
}

}  // namespace

std::span<const Builtin> builtins_of(Dialect dialect) {
  switch (dialect) {
    case Dialect::Bash:
    case Dialect::BashPosix:
      return kBash;
    case Dialect::Posix:
      return kDash;
    case Dialect::Zsh:
      return kZsh;
  }
  return {};
}

const Builtin* find_builtin(Dialect dialect, std::string_view name,
                            const std::function<bool(std::string_view module)>& loaded) {
  // Every command of a line asks: looked up by hashing.
  static const Index bash = index_of(kBash);
  static const Index dash = index_of(kDash);
  static const Index zsh = index_of(kZsh);
  const Index& index = dialect == Dialect::Posix ? dash : dialect == Dialect::Zsh ? zsh : bash;
  const auto found = index.find(name);
  if (found == index.end()) return nullptr;
  const Builtin* builtin = found->second;
  if (!builtin->module.empty() && !loaded(builtin->module)) return nullptr;
  return builtin;
}

std::string_view program_of(const Builtin& builtin) {
  std::string_view name = builtin.name;
  if (name.starts_with("zf_")) name.remove_prefix(3);
  return name;
}

BuiltinWords read_builtin_words(const Builtin& builtin, Dialect dialect,
                                const std::vector<Word>& words, std::size_t at,
                                const std::function<bool(const Word&)>& may_be_option) {
  BuiltinWords out;
  std::size_t i = at + 1;
  if (builtin.long_help && i < words.size() && is_literal(words[i]) && words[i].text == "--help") {
    out.help_only = true;
    return out;
  }
  std::string given;  // the letters given with "-"
  for (; i < words.size(); ++i) {
    const Word& word = words[i];
    if (!is_literal(word)) {
      // Known only when the line runs: where it may be an option, which one
      // cannot be told, unless none of them matters.
      if (may_be_option(word) && !options_change_nothing(builtin)) out.spliced = true;
      break;
    }
    if (ends_options(builtin, dialect, word.text)) {
      out.options_ended = true;
      ++i;
      break;
    }
    if (!is_option_word(builtin, word.text)) break;
    const OptionWord option = read_option_word(builtin, words, i);
    if (option.refused) {
      if (builtin.unknown == Unknown::Operand) break;  // the first operand
      if (builtin.unknown == Unknown::Signal) continue;
      out.refused = true;
      return out;
    }
    if (option.missing) out.refused = true;
    for (const auto& letter : option.letters) {
      if (word.text.front() == '-') given += letter.letter;
      if (contains(builtin.not_followed, letter.letter)) out.effects.push_back(Effect::NotFollowed);
      const OptionRole* role = role_of(builtin, letter.letter);
      if (role == nullptr) continue;
      if (role->effect != Effect::None) out.effects.push_back(role->effect);
      if (role->with_number != Effect::None && letter.value)
        out.effects.push_back(role->with_number);
      if (letter.value) {
        out.parts.push_back({letter.value_index, *letter.value, role->value, role->extra});
      }
    }
    i += option.consumed - 1;
  }
  // The operands, as the first option given that reads them otherwise says.
  Operands operands = builtin.operands;
  for (const OptionRole& role : builtin.roles) {
    if (role.operands != nullptr && contains(given, role.letter)) {
      operands = *role.operands;
      break;
    }
  }
  for (std::size_t n = 0; i < words.size(); ++i, ++n) {
    const Role role = n < operands.leading.size() ? operands.leading[n] : operands.rest;
    out.parts.push_back({i, words[i], role, {}});
    // The words after a command, or after a string joined from them, are theirs.
    if (role == Role::Command || role == Role::ShellWords || role == Role::KeptShellWords) break;
  }
  return out;
}

}  // namespace vorandel_tools::policy::shell_line
