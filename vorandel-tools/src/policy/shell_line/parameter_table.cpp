/*
 * Builds one constant table per shell (bash, dash, zsh) and answers lookups by parameter name.
 * Small constexpr helpers make the entries, each fixing one kind of held value, and the tables are
 * written as nested calls to them. parameters_of hands out a whole table in its written order,
 * while find_parameter searches hash indexes that point into the same tables, built once on its
 * first call. value_name sits on top of find_parameter and folds the different names of one
 * parameter into a single key, so callers that store or read values under its result agree on
 * where they are.
 */
#include "policy/shell_line/parameter_table.h"

#include <unordered_map>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using H = Held;

// Leaves text empty, since the values come from the arguments. value_name turns each name of this
// kind into "@", so bash's "*" and zsh's argv share one key.
constexpr ShellParameter positional(std::string_view name) { return {name, H::Positional}; }
// The target must be the name of an entry that is not itself an alias, because value_name follows
// one step and stops. Both zsh's prompt and PROMPT therefore name PS1 directly, rather than one
// naming the other.
constexpr ShellParameter alias(std::string_view name, std::string_view of) {
  return {name, H::Alias, of};
}
// The braces fill name, held and text by position, so reordering the fields of ShellParameter
// would break these helpers. The integer and array flags keep their false defaults until a wrapper
// sets them.
constexpr ShellParameter fixed(std::string_view name, std::string_view text) {
  return {name, H::Fixed, text};
}
// A number is stored as a fixed "0", with no kind of its own: number("PPID") gives {"PPID", Fixed,
// "0"}. Code that tells numbers from other fixed text has to look at the text.
constexpr ShellParameter number(std::string_view name) { return fixed(name, "0"); }
// The second argument is the shell's own default, used where the environment gives no value.
// Leaving it out, as for CDPATH, records that there is none, while inherited("PS2", "> ") records
// one.
constexpr ShellParameter inherited(std::string_view name, std::string_view text = {}) {
  return {name, H::Inherited, text};
}
// Carries no text: the entry says which kind of value to expect, and the candidate directories
// have to come from whoever reads the entry.
constexpr ShellParameter directory(std::string_view name) { return {name, H::Directory}; }
// Also without text, but here the empty text means that the value is unknown, not that it is
// empty. A reader of the table must check held before using text.
constexpr ShellParameter any(std::string_view name) { return {name, H::Any}; }
// Takes a finished entry by value, sets one flag on the copy and returns it, so it wraps any
// helper and nests with array in either order. integer(number("RANDOM")) becomes {"RANDOM", Fixed,
// "0"} with integer true, all at compile time.
constexpr ShellParameter integer(ShellParameter parameter) {
  parameter.integer = true;
  return parameter;
}
// Marks the one name it wraps and leaves an alias's target alone: in zsh, array(alias("path",
// "PATH")) flags path as an array, while the entry for PATH stays a scalar.
constexpr ShellParameter array(ShellParameter parameter) {
  parameter.array = true;
  return parameter;
}

// ---- bash 5.2: its special parameters and the variables of its manual's
// "Shell Variables", those it sets and those it uses.

constexpr ShellParameter kBashParameters[] = {
    number("!"),
    number("#"),
    number("$"),
    positional("*"),
    fixed("-", "hBc"),
    fixed("0", "bash"),
    number("?"),
    positional("@"),
    any("_"),
    fixed("BASH", "/usr/bin/bash"),
    fixed("BASHOPTS",
          "checkwinsize:cmdhist:complete_fullquote:extquote:force_fignore:globasciiranges:"
          "globskipdots:hostcomplete:interactive_comments:patsub_replacement:progcomp:"
          "promptvars:sourcepath"),
    integer(number("BASHPID")),
    array(any("BASH_ALIASES")),
    array(number("BASH_ARGC")),
    array(positional("BASH_ARGV")),  // a function's arguments, in extended debugging
    alias("BASH_ARGV0", "0"),
    array(any("BASH_CMDS")),
    any("BASH_COMMAND"),
    inherited("BASH_COMPAT"),
    inherited("BASH_ENV"),
    any("BASH_EXECUTION_STRING"),
    array(number("BASH_LINENO")),
    inherited("BASH_LOADABLES_PATH",
              "/usr/local/lib/bash:/usr/lib/bash:/opt/local/lib/bash:/usr/pkg/lib/bash:"
              "/opt/pkg/lib/bash:."),
    array(inherited("BASH_REMATCH")),  // set by "[[ =~ ]]"
    array(any("BASH_SOURCE")),
    number("BASH_SUBSHELL"),
    array(fixed("BASH_VERSINFO", "5")),
    fixed("BASH_VERSION", "5.2.15(1)-release"),
    inherited("BASH_XTRACEFD"),
    inherited("CDPATH"),
    inherited("CHILD_MAX"),
    inherited("COLUMNS"),
    array(inherited("COMPREPLY")),
    number("COMP_CWORD"),
    number("COMP_KEY"),
    any("COMP_LINE"),
    number("COMP_POINT"),
    number("COMP_TYPE"),
    inherited("COMP_WORDBREAKS", " \t\n\"'><=;|&(:"),
    array(any("COMP_WORDS")),
    array(inherited("COPROC")),  // set by coproc
    number("COPROC_PID"),
    array(directory("DIRSTACK")),
    inherited("EMACS"),
    inherited("ENV"),
    number("EPOCHREALTIME"),
    number("EPOCHSECONDS"),
    number("EUID"),
    inherited("EXECIGNORE"),
    inherited("FCEDIT"),
    inherited("FIGNORE"),
    array(any("FUNCNAME")),
    inherited("FUNCNEST"),
    inherited("GLOBIGNORE"),
    array(number("GROUPS")),
    integer(number("HISTCMD")),
    inherited("HISTCONTROL"),
    inherited("HISTFILE"),
    inherited("HISTFILESIZE"),
    inherited("HISTIGNORE"),
    inherited("HISTSIZE"),
    inherited("HISTTIMEFORMAT"),
    inherited("HOME"),
    inherited("HOSTFILE"),
    inherited("HOSTNAME", "localhost"),
    inherited("HOSTTYPE", "x86_64"),
    fixed("IFS", " \t\n"),
    inherited("IGNOREEOF"),
    inherited("INPUTRC"),
    inherited("INSIDE_EMACS"),
    inherited("LANG"),
    inherited("LC_ALL"),
    inherited("LC_COLLATE"),
    inherited("LC_CTYPE"),
    inherited("LC_MESSAGES"),
    inherited("LC_NUMERIC"),
    inherited("LC_TIME"),
    number("LINENO"),
    inherited("LINES"),
    inherited("MACHTYPE", "x86_64-pc-linux-gnu"),
    inherited("MAIL"),
    integer(inherited("MAILCHECK", "60")),
    inherited("MAILPATH"),
    array(inherited("MAPFILE")),  // set by mapfile
    directory("OLDPWD"),
    inherited("OPTARG"),  // set by getopts
    fixed("OPTERR", "1"),
    integer(fixed("OPTIND", "1")),
    inherited("OSTYPE", "linux-gnu"),
    inherited("PATH", "/usr/local/bin:/usr/local/sbin:/usr/bin:/usr/sbin:/bin:/sbin:."),
    array(number("PIPESTATUS")),
    inherited("POSIXLY_CORRECT"),
    number("PPID"),
    inherited("PROMPT_COMMAND"),
    inherited("PROMPT_DIRTRIM"),
    inherited("PS0"),
    inherited("PS1", "\\s-\\v\\$ "),
    inherited("PS2", "> "),
    inherited("PS3"),
    inherited("PS4", "+ "),
    directory("PWD"),
    integer(number("RANDOM")),
    number("READLINE_ARGUMENT"),
    any("READLINE_LINE"),
    number("READLINE_MARK"),
    number("READLINE_POINT"),
    inherited("REPLY"),  // set by read and select
    number("SECONDS"),
    inherited("SHELL", "/bin/bash"),
    fixed("SHELLOPTS", "braceexpand:hashall:interactive-comments"),
    fixed("SHLVL", "1"),
    integer(number("SRANDOM")),
    inherited("TERM", "dumb"),
    inherited("TIMEFORMAT"),
    inherited("TMOUT"),
    inherited("TMPDIR"),
    number("UID"),
    inherited("auto_resume"),
    inherited("histchars"),
};

// ---- dash 0.5.12: the special parameters and the variables it sets.

constexpr ShellParameter kDashParameters[] = {
    number("!"),
    number("#"),
    number("$"),
    positional("*"),
    fixed("-", ""),
    fixed("0", "sh"),
    number("?"),
    positional("@"),
    inherited("HOME"),
    fixed("IFS", " \t\n"),
    directory("OLDPWD"),
    inherited("OPTARG"),  // set by getopts
    fixed("OPTIND", "1"),
    inherited("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"),
    number("PPID"),
    inherited("PS1", "$ "),
    inherited("PS2", "> "),
    inherited("PS4", "+ "),
    directory("PWD"),
};

// ---- zsh 5.9: its manual's "Parameters Set By The Shell", every parameter
// it has in a clean environment (the tables of zsh/parameter among them),
// what a match, read, select and coproc set, and the parameters of the
// modules the reader follows (zsh/datetime's). Its tied pairs (path and
// PATH, ...) and the names of its prompts (PROMPT and PS1, ...) are one
// parameter each.

constexpr ShellParameter kZshParameters[] = {
    number("!"),
    number("#"),
    number("$"),
    array(positional("*")),
    fixed("-", "569X"),
    fixed("0", "zsh"),  // a function's name within it
    number("?"),
    array(positional("@")),
    number("ARGC"),
    array(inherited("BASH_REMATCH")),  // set by "[[ =~ ]]" with bashrematch
    inherited("CDPATH"),
    integer(inherited("COLUMNS", "0")),
    fixed("CPUTYPE", "x86_64"),
    integer(number("EGID")),
    number("EPOCHREALTIME"),
    number("EPOCHSECONDS"),
    integer(number("ERRNO")),
    integer(number("EUID")),
    inherited("FIGNORE"),
    inherited("FPATH", "/usr/share/zsh/functions"),
    integer(fixed("FUNCNEST", "500")),
    integer(number("GID")),
    fixed("HISTCHARS", "!^#"),
    number("HISTCMD"),
    integer(inherited("HISTSIZE", "30")),
    inherited("HOME"),
    inherited("HOST", "localhost"),
    fixed("IFS", " \t\n"),
    inherited("KEYBOARD_HACK"),
    integer(inherited("KEYTIMEOUT", "40")),
    number("LINENO"),
    integer(inherited("LINES", "0")),
    integer(inherited("LISTMAX", "100")),
    inherited("LOGNAME", "user"),
    fixed("MACHTYPE", "x86_64"),
    integer(inherited("MAILCHECK", "60")),
    inherited("MAILPATH"),
    inherited("MANPATH"),
    inherited("MATCH"),  // set by "[[ =~ ]]", as are MBEGIN, MEND, match, mbegin and mend
    integer(inherited("MBEGIN")),
    integer(inherited("MEND")),
    inherited("MODULE_PATH", "/usr/lib/x86_64-linux-gnu/zsh/5.9"),
    inherited("NULLCMD", "cat"),
    directory("OLDPWD"),
    inherited("OPTARG"),  // set by getopts
    integer(fixed("OPTIND", "1")),
    fixed("OSTYPE", "linux-gnu"),
    inherited("PATH", "/bin:/usr/bin:/usr/ucb:/usr/local/bin"),
    number("PPID"),
    alias("PROMPT", "PS1"),
    alias("PROMPT2", "PS2"),
    alias("PROMPT3", "PS3"),
    alias("PROMPT4", "PS4"),
    inherited("PS1"),
    inherited("PS2"),
    inherited("PS3", "?# "),
    inherited("PS4", "+%N:%i> "),
    inherited("PSVAR"),
    directory("PWD"),
    integer(number("RANDOM")),
    inherited("READNULLCMD", "pager"),
    inherited("REPLY"),  // set by read and select, as reply is
    integer(inherited("SAVEHIST", "0")),
    integer(number("SECONDS")),
    integer(fixed("SHLVL", "1")),
    inherited("SPROMPT", "zsh: correct '%R' to '%r' [nyae]? "),
    inherited("TIMEFMT", "%J  %U user %S system %P cpu %*E total"),
    inherited("TMPPREFIX", "/tmp/zsh"),
    integer(fixed("TRY_BLOCK_ERROR", "-1")),
    integer(fixed("TRY_BLOCK_INTERRUPT", "-1")),
    fixed("TTY", ""),
    fixed("TTYIDLE", "-1"),
    integer(number("UID")),
    fixed("USERNAME", "user"),
    fixed("VENDOR", "debian"),
    inherited("WATCH"),
    inherited("WORDCHARS", "*?_-.[]~=/&;!#$%^(){}<>"),
    alias("ZSH_ARGZERO", "0"),
    fixed("ZSH_EVAL_CONTEXT", "toplevel"),
    any("ZSH_EXECUTION_STRING"),
    fixed("ZSH_NAME", "zsh"),
    fixed("ZSH_PATCHLEVEL", "debian/5.9"),
    any("ZSH_SCRIPT"),
    number("ZSH_SUBSHELL"),
    fixed("ZSH_VERSION", "5.9"),
    any("_"),
    array(any("aliases")),
    array(positional("argv")),
    array(any("builtins")),
    array(alias("cdpath", "CDPATH")),
    array(any("commands")),
    array(directory("dirstack")),
    array(any("dis_aliases")),
    array(any("dis_builtins")),
    array(any("dis_functions")),
    array(any("dis_functions_source")),
    array(any("dis_galiases")),
    array(any("dis_patchars")),
    array(any("dis_reswords")),
    array(any("dis_saliases")),
    array(number("epochtime")),
    array(alias("fignore", "FIGNORE")),
    array(alias("fpath", "FPATH")),
    array(any("funcfiletrace")),
    array(any("funcsourcetrace")),
    array(any("funcstack")),
    array(any("functions")),
    array(any("functions_source")),
    array(any("functrace")),
    array(any("galiases")),
    alias("histchars", "HISTCHARS"),
    array(any("history")),
    array(any("historywords")),
    array(directory("jobdirs")),
    array(any("jobstates")),
    array(any("jobtexts")),
    array(any("keymaps")),
    array(alias("mailpath", "MAILPATH")),
    array(alias("manpath", "MANPATH")),
    array(inherited("match")),
    array(inherited("mbegin")),
    array(inherited("mend")),
    array(alias("module_path", "MODULE_PATH")),
    array(any("modules")),
    array(any("nameddirs")),
    array(any("options")),
    array(any("parameters")),
    array(any("patchars")),
    array(alias("path", "PATH")),
    array(number("pipestatus")),
    alias("prompt", "PS1"),
    array(alias("psvar", "PSVAR")),
    array(inherited("reply")),
    array(any("reswords")),
    array(any("saliases")),
    array(fixed("signals", "EXIT")),
    number("status"),
    array(any("termcap")),
    array(any("terminfo")),
    array(any("userdirs")),
    array(any("usergroups")),
    array(alias("watch", "WATCH")),
    array(any("widgets")),
    array(inherited("zle_bracketed_paste")),  // set when select starts the line editor
    array(alias("zsh_eval_context", "ZSH_EVAL_CONTEXT")),
    array(any("zsh_scheduled_events")),
};

using ParameterIndex = std::unordered_map<std::string_view, const ShellParameter*>;

// Taking the table by reference to an array lets N be deduced and keeps the loop over its elements
// possible; a plain pointer parameter would lose the length.
template <std::size_t N>
ParameterIndex parameter_index(const ShellParameter (&table)[N]) {
  ParameterIndex index;
  // The loop variable must stay a reference, since its address is stored: a copy would leave every
  // pointer dangling. The tables have static storage, so pointers and name views stay valid for
  // the whole run. Keys are case-sensitive, which keeps zsh's path and PATH apart, and emplace
  // would keep the first of two entries with the same name.
  for (const ShellParameter& parameter : table) index.emplace(parameter.name, &parameter);
  return index;
}

}  // namespace

// The span views the static table itself, so nothing is copied and it may be kept for as long as
// the program runs.
std::span<const ShellParameter> parameters_of(Dialect dialect) {
  switch (dialect) {
    // POSIX mode shares bash's table, so both dialects get the same entries and defaults;
    // Dialect::Posix below means dash.
    case Dialect::Bash:
    case Dialect::BashPosix:
      return kBashParameters;
    case Dialect::Posix:
      return kDashParameters;
    case Dialect::Zsh:
      return kZshParameters;
  }
  // Reached only by a value outside the cases above, which gets an empty span. With no default
  // label, a compiler can warn when a new enumerator is left out of the switch.
  return {};
}

// All three indexes are built on the first call, whatever the dialect, and the language makes that
// initialisation happen once even with several threads. Later calls only read them.
const ShellParameter* find_parameter(Dialect dialect, std::string_view name) {
  // Every variable a line reads asks: looked up by hashing.
  static const ParameterIndex bash = parameter_index(kBashParameters);
  static const ParameterIndex dash = parameter_index(kDashParameters);
  static const ParameterIndex zsh = parameter_index(kZshParameters);
  // Bash and BashPosix both take the last branch, matching parameters_of. A new dialect needs its
  // own branch here too, or it would be looked up as bash.
  const ParameterIndex& index = dialect == Dialect::Posix ? dash
                                : dialect == Dialect::Zsh ? zsh
                                                          : bash;
  const auto found = index.find(name);
  // A null result is the ordinary answer for a name the shell does not set, such as a variable of
  // the user's, so callers must test it. Otherwise the pointer leads into the static table.
  return found == index.end() ? nullptr : found->second;
}

// The result may be the caller's own view handed back, so it must not outlive the text behind
// name; "@" and alias targets are literals and last.
std::string_view value_name(Dialect dialect, std::string_view name) {
  // Numbered parameters are not in the tables, so they are caught by their first digit: "1" and
  // "10" both give "@". "0" is left out because it is the shell's name, with an entry of its own.
  // The empty check comes first because front() on an empty view is undefined.
  if (!name.empty() && name != "0" &&
      vorandel_platform::is_ascii_digit(static_cast<unsigned char>(name.front()))) {
    return "@";
  }
  const ShellParameter* own = find_parameter(dialect, name);
  // An ordinary variable, or an empty name, has no entry and keeps its own name as its key.
  if (own == nullptr) return name;
  if (own->held == Held::Positional) return "@";
  // One step is enough, as no alias in the tables names another alias. In bash, BASH_ARGV0 gives
  // "0", the same key that "0" itself gets from the last return; in zsh, path and PATH both end as
  // PATH.
  if (own->held == Held::Alias) return own->text;
  return name;
}

}  // namespace vorandel_tools::policy::shell_line
