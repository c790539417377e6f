// Editors run in batch: the commands vim, ex and Neovim take from -c, "+",
// --cmd, their input and their startup files, nano's spell checker and
// rc files, emacs's Lisp, ed's commands. vim 9.0 and Neovim 0.7 as Debian
// 12 ships them (macOS's vi and vim are vim 9), nano 7.2, GNU Emacs 28,
// GNU ed 1.19 (macOS's ed takes the same commands). Each table holds every
// option the program takes (tests/policy/option_lists/), and those of the
// versions macOS and Homebrew ship: a word it does not list makes the line
// unreadable.

#include <algorithm>
#include <array>

#include "policy/shell_line/programs/command_values.h"
#include "policy/shell_line/programs/editor_commands.h"
#include "policy/shell_line/programs/program_values.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;
using util::is_one_of;

// A vimrc vim reads instead of its own; "NONE" and its kin read none.
std::vector<ValueRun> vim_startup_file(const Word& value) {
  // The match is on the whole word and its case: "NONE" yields no run, since no file is read,
  // while "none" or "./NONE" is a file name and becomes Settings. Vim runs whatever commands a
  // startup file holds, so such a file is judged as settings and not as text to edit.
  if (is_one_of(value.text, {"NONE", "NORC", "DEFAULTS", "NOPLUGIN"})) return {};
  return {{Use::Settings, value}};
}

// vim's "-s FILE" reads Normal mode keys from FILE, unless Ex mode (-e, -E,
// ex) came before it, where it is -s for silent; "-S" sources FILE, or
// Session.vim where an option follows it.
std::vector<ValueRun> vim_script_files(const ProgramReading& reading,
                                       const std::vector<Word>& words, bool ex) {
  // The result holds at most one run for each -s or -S, in the order the options stand. An empty
  // result means that neither option named a file.
  std::vector<ValueRun> runs;
  // The walk has to follow the order of the options, because the meaning of -s depends on what
  // came before it. In "vim -s keys -e -s" the first -s is met while ex is still false, so "keys"
  // is a script; -e then sets ex, and the second -s merely asks for silence.
  for (const ReadOption& option : reading.options) {
    // Once set, ex stays set for the rest of the walk, as no option here leads back out of Ex
    // mode. It is the function's own copy, so the caller's starting mode is untouched.
    if (is_option(option, {"e", "E", "-es", "-Es"})) ex = true;
    // Letters are named without their dash and longer names with it, so "s" is the option -s. Only
    // its meaning depends on the mode; -S names a script to source in either mode.
    const bool keys = option.name == "s" && !ex;
    if (!keys && option.name != "S") continue;
    // Both grammars list s and S among the flag letters, so the reading attaches no value to them
    // and the file has to be looked up here, as the word after the one that holds the option. That
    // index may lie one past the end, hence the size check in each branch that uses it.
    const std::size_t next = option.word + 1;
    // A word that does not start with a dash is the file, even where part of it is known only when
    // the line runs; the run carries the whole word, so that is still visible to whoever judges
    // it.
    if (next < words.size() && !words[next].text.starts_with('-')) {
      runs.push_back({Use::Settings, words[next]});
    } else if (next < words.size() && !is_literal(words[next])) {
      // A word that starts with a dash but is not fully known, such as "-$x", cannot be told apart
      // as an option or a file name. It is reported as unreadable instead of being taken for an
      // option, which would settle on Session.vim or on nothing.
      runs.push_back({Use::Unreadable, words[next]});
    } else if (option.name == "S") {
      // This is reached when -S is the last word or a known option follows it. In "vim -S -c q"
      // the next word is "-c", so the file sourced is Session.vim in the folder vim runs in. A -s
      // in the same place adds no run.
      runs.push_back({Use::Settings, literal_word("Session.vim")});
    }
  }
  // These runs come on top of those the value roles give for options such as -c and -u, which this
  // function passes over.
  return runs;
}
// The grammar's word_runs takes just the reading and the words, so the starting mode is fixed by a
// wrapper for each way of starting. This one serves vim, rvim and nvim, which begin in Normal mode
// until an option says otherwise.
std::vector<ValueRun> vim_words(const ProgramReading& reading, const std::vector<Word>& words) {
  return vim_script_files(reading, words, false);
}
// Started as ex, the editor is in Ex mode before its first option, so here -s never names a file
// of keys. In "ex -s notes.txt" the file is only edited, while the same words after vim would make
// it a script.
std::vector<ValueRun> ex_words(const ProgramReading& reading, const std::vector<Word>& words) {
  return vim_script_files(reading, words, true);
}

// What vim reads from its input: Ex command lines in Ex mode, keys
// otherwise; nothing where "-" has it read the text to edit there, where a
// command before surely quits, or where it only prints or hands its files
// to a server.
InputReading vim_input_of(const ProgramReading& reading, const std::vector<Word>& words, bool ex) {
  // Empty input means there is nothing to judge on standard input, so each early return below has
  // to rest on something certain. The whole list is walked before the mode is used: an -e anywhere
  // on the line counts, unless an option on the way already returned.
  for (const ReadOption& option : reading.options) {
    // This is the same set of options that vim_script_files tests. The two must agree, or one line
    // would be read as Ex mode for its scripts and as Normal mode for its input.
    if (is_option(option, {"e", "E", "-es", "-Es"})) ex = true;
    // The prefix covers the --remote family of flags as well as --remote-send and --remote-expr.
    // Skipping the input loses nothing of the last two, as the text they carry is a value that
    // kVimValueRoles marks unreadable in its own right.
    if (is_option(option, {"h", "--help", "--version", "--serverlist"}) ||
        option.name.starts_with("--remote")) {
      return {};
    }
    // The value must be present and fully literal before it may rule the input out. A bare "+"
    // carries no command, and a value that expands when the line runs might turn out not to quit,
    // so in both cases the walk goes on and the input is still read as commands or keys.
    if (is_option(option, {"c", "+", "--cmd"}) && option.value && is_literal(*option.value) &&
        vim_surely_quits(option.value->text)) {
      return {};
    }
  }
  // The mode is decided before the operands are looked at, so a "-" does not cancel the input of
  // Ex mode: "ex -" still has its input read as command lines. Swapping this with the loop below
  // would let a lone dash hide those commands.
  if (ex) return {vim_ex_input};
  // Operands are indexes into words, not words themselves. With "vim -" the piped text fills the
  // buffer to edit and is not typed as keys, so it holds no commands to judge.
  for (const std::size_t operand : reading.operands) {
    if (words[operand].text == "-") return {};
  }
  // What is left is Normal mode with no "-" operand. Keys piped in can start a command line with
  // ":" or run a filter with "!", so they are judged too.
  return {vim_keys};
}
// Like vim_words, this fixes the starting mode for the vim, rvim and nvim entries. A program's
// word_runs and input must start from the same mode, which is why each has a pair of wrappers.
InputReading vim_input(const ProgramReading& reading, const std::vector<Word>& words) {
  return vim_input_of(reading, words, false);
}
// With ex already true, the only ways to an empty result are the early returns for help, version
// and server options and for a command that surely quits.
InputReading ex_input(const ProgramReading& reading, const std::vector<Word>& words) {
  return vim_input_of(reading, words, true);
}

// Words shared by vim and Neovim, kept with their dashes. "-es" and "-Es" stand here whole because
// the mode tests look for them by that name. The --remote flags take no value of their own: the
// files after them are ordinary operands, unlike the text of --remote-send, which is in the value
// list.
constexpr Names kVimFlagWords[] = {"-es",
                                   "-Es",
                                   "--noplugin",
                                   "--not-a-term",
                                   "--ttyfail",
                                   "--clean",
                                   "--help",
                                   "--version",
                                   "--literal",
                                   "--nofork",
                                   "--serverlist",
                                   "--echo-wid",
                                   "--remote",
                                   "--remote-silent",
                                   "--remote-wait",
                                   "--remote-wait-silent",
                                   "--remote-tab",
                                   "--remote-tab-silent",
                                   "--remote-tab-wait",
                                   "--remote-tab-wait-silent",
                                   "--embed",
                                   "--headless",
                                   "--api-info",
                                   "--remote-ui"};
// Each of these takes a value, so a name moved from here to the flag list would leave its value to
// be read as an operand. For --cmd that would turn a command vim runs into the name of a file to
// edit.
constexpr Names kVimValueWords[] = {
    "--cmd",         "--startuptime", "--log",    "--servername", "--socketid",       "--windowid",
    "--remote-send", "--remote-expr", "--listen", "--server",     "--gui-dialog-file"};
// vim's own: "-nb" (or "-nb:HOST:PORT:PASSWORD", "-nbFILE") hands the editor
// to a NetBeans server, which may have it run any command; gvim's X
// arguments.
constexpr Names kVimOwnValues[] = {"-nb",       "-background", "-foreground", "-font",
                                   "-geometry", "-display",    "--role"};
constexpr Names kVimOwnFlags[] = {"-reverse"};
// Vim's grammar takes the shared words and its own, joined into one list; Neovim's takes the
// shared lists alone. So "-geometry" is known to the vim entries and not to nvim. A word both
// editors take belongs in the shared list, and one that only vim takes in the own list.
constexpr auto kVimValueNames = joined(kVimValueWords, kVimOwnValues);
constexpr auto kVimFlagNames = joined(kVimFlagWords, kVimOwnFlags);
// One table serves both editors, and a row counts only where the grammar gives that option a
// value. "l" is a flag letter for vim and a value letter for Neovim, so its Settings row matters
// to nvim alone; "-nb" is listed for vim alone. The rows for -c, "+" and --cmd share one reader
// because all three carry Ex commands, whether run before or after the startup files.
constexpr ValueUse kVimValueRoles[] = {{"c", Use::Text, read_once_known<vim_command_line>},
                                       {"+", Use::Text, read_once_known<vim_command_line>},
                                       {"--cmd", Use::Text, read_once_known<vim_command_line>},
                                       {"u", Use::Text, read_once_known<vim_startup_file>},
                                       {"U", Use::Text, read_once_known<vim_startup_file>},
                                       {"l", Use::Settings},
                                       {"--remote-send", Use::Unreadable},
                                       {"--remote-expr", Use::Unreadable},
                                       {"-nb", Use::Unreadable}};
// Its startup commands, and the places its startup files and plugins come
// from.
constexpr ValueUse kVimEnvironment[] = {{"VIMINIT", Use::Text, read_once_known<vim_command_line>},
                                        {"EXINIT", Use::Text, read_once_known<vim_command_line>},
                                        {"VIMRUNTIME", Use::Unreadable},
                                        {"VIM", Use::Unreadable},
                                        {"XDG_CONFIG_HOME", Use::Unreadable},
                                        {"XDG_DATA_HOME", Use::Unreadable},
                                        {"NVIM_APPNAME", Use::Unreadable}};
// "~/.vim/" and Neovim's folders hold the plugins it loads; the files of a
// folder it starts in are read where 'exrc' is set.
constexpr Names kVimSettings[] = {"~/.vimrc",
                                  "~/.vim/",
                                  "~/.exrc",
                                  "~/.gvimrc",
                                  "~/.config/vim/",
                                  "~/.config/nvim/",
                                  "~/.local/share/nvim/site/",
                                  ".vimrc",
                                  ".exrc",
                                  ".gvimrc",
                                  ".nvimrc",
                                  ".nvim.lua"};
// Restricted (-Z, rvim): no shell, no system(), no interpreters.
constexpr Names kVimRestricting[] = {"Z"};

// "-q" takes the next word for its file of errors, whatever it is.
constexpr OptionGrammar kVimOptions = {.flag_letters = "vedEyRZmMbClNDnrLAHFxhfgXdsS",
                                       .value_letters = "TuUitwWcPq",
                                       .optional_letters = "VpoO",
                                       .flag_names = kVimFlagNames,
                                       .value_names = kVimValueNames,
                                       .whole_long_names = true,
                                       .permutes = true,
                                       .glued_one_dash_values = true,
                                       .plus_options = true};
// Neovim's "-l SCRIPT" runs a Lua script (0.9 on; in 0.7 it is Lisp mode,
// its word after a file), and "-v" prints its version.
constexpr OptionGrammar kNvimOptions = {.flag_letters = "bdeEhLmMnrRvDsSAHNXf",
                                        .value_letters = "iuWcltqwU",
                                        .optional_letters = "VpoO",
                                        .flag_names = kVimFlagWords,
                                        .value_names = kVimValueWords,
                                        .whole_long_names = true,
                                        .permutes = true,
                                        .plus_options = true};

// These names share the vim entry, so they start in Normal mode without restriction. The read-only
// ones, such as view, belong here too, since read-only mode guards the file and does not stop
// commands from running. A name that starts in Ex mode or restricted must not be added here, as it
// needs the ex or rvim entry.
constexpr Names kVimNames[] = {"vi",      "view",     "vimdiff", "vim.basic", "vim.tiny",
                               "vim.nox", "vim.gtk3", "gvim",    "gview",     "gvimdiff",
                               "evim",    "eview",    "vim.gtk", "mvim"};
// Kept apart from kVimNames because the rvim entry sets restricted outright: these names behave as
// if -Z had been given, though no such option is on the line.
constexpr Names kRestrictedVimNames[] = {"rview", "rgvim", "rgview"};

// nano's speller is a program and its words, which it splits itself.
constexpr Names kNanoFlags[] = {
    "--smarthome",    "--backup",         "--boldtext",      "--tabstospaces",   "--multibuffer",
    "--locking",      "--historylog",     "--ignorercfiles", "--rawsequences",   "--nonewlines",
    "--trimblanks",   "--noconvert",      "--bookstyle",     "--positionlog",    "--restricted",
    "--softwrap",     "--quickblank",     "--version",       "--wordbounds",     "--zap",
    "--atblanks",     "--breaklonglines", "--constantshow",  "--rebinddelete",   "--emptyline",
    "--showcursor",   "--help",           "--autoindent",    "--jumpyscrolling", "--cutfromcursor",
    "--linenumbers",  "--mouse",          "--noread",        "--preserve",       "--indicator",
    "--saveonexit",   "--unix",           "--view",          "--nowrap",         "--nohelp",
    "--afterends",    "--stateflags",     "--minibar",       "--zero",           "--magic",
    "--listsyntaxes", "--modernbindings"};
// The words that take a value, among them the two that kNanoValueRoles goes on to judge, --speller
// and --rcfile.
constexpr Names kNanoValues[] = {"--backupdir", "--guidestripe", "--quotestr", "--tabsize",
                                 "--wordchars", "--syntax",      "--rcfile",   "--operatingdir",
                                 "--fill",      "--speller"};
// Every option here has two rows, its letter and its long name, because roles are looked up by the
// name as read. Dropping one would leave that spelling without a role while the other was still
// judged. ProgramWords and not ShellLine fits the speller, as nano starts the program itself
// without a shell.
constexpr ValueUse kNanoValueRoles[] = {{"s", Use::ProgramWords},
                                        {"--speller", Use::ProgramWords},
                                        {"f", Use::Settings},
                                        {"--rcfile", Use::Settings}};
// SPELL names the speller just as -s does, so it gets the same use. XDG_CONFIG_HOME moves the
// folder nano looks in for its nanorc away from the "~/.config" path listed in kNanoSettings, so
// whatever value it is given makes the rc file unknown.
constexpr ValueUse kNanoEnvironment[] = {{"SPELL", Use::ProgramWords},
                                         {"XDG_CONFIG_HOME", Use::Unreadable}};
// Its rc files name the speller, and syntaxes' formatters and linters.
constexpr Names kNanoSettings[] = {"~/.nanorc", "~/.config/nano/nanorc"};
// Both spellings put nano in restricted mode. The rnano entry needs no such list, as it is marked
// restricted from the start.
constexpr Names kNanoRestricting[] = {"R", "--restricted"};
// Some of nano's letters are punctuation or a digit, so "-%" and "-0" are flags like any other and
// must stay in the list. plus_options is for "+LINE,COLUMN", which only places the cursor; that is
// why "+" has no row among nano's roles, while for vim it carries a command.
constexpr OptionGrammar kNanoOptions = {
    .flag_letters = "ABDEFGHIKLMNOPRSUVWZabcdeghijklmnpqtuvwxyz%_0!/$",
    .value_letters = "CJQTXYforsi",
    .flag_names = kNanoFlags,
    .value_names = kNanoValues,
    .permutes = true,
    .plus_options = true};

// The functions emacs may call by -f that run no code of the caller's
// choosing but what the files it is given hold.
std::vector<ValueRun> emacs_function(const Word& value) {
  // A list of what is allowed: a function not named here is unreadable, whatever it does. In
  // "emacs --batch -l tests.el -f ert-run-tests-batch-and-exit" the function adds no run, and
  // tests.el is judged through the Settings role of -l. Before a name is added, check that it
  // neither evaluates its arguments as Lisp nor starts a program that the line itself names.
  if (is_one_of(
          value.text,
          {"kill-emacs", "save-buffer", "save-buffers-kill-emacs", "batch-byte-compile",
           "batch-byte-compile-if-not-done", "batch-byte-recompile-directory",
           "batch-native-compile", "batch-update-autoloads", "ert-run-tests-batch",
           "ert-run-tests-batch-and-exit", "org-babel-tangle", "toggle-debug-on-error",
           "package-initialize", "checkdoc", "whitespace-cleanup", "delete-trailing-whitespace"})) {
    return {};
  }
  // The name is refused as a whole, since a Lisp function can do anything emacs can and its body
  // is not on the line.
  return unreadable(value);
}

// emacs spells its long options with one dash or two ("-batch", "-eval"),
// those of two shortened to any unique start; "-e" is -funcall, "-x"
// (and "-scriptload", which it stands for) runs a script.
constexpr Names kEmacsFlags[] = {"--batch",
                                 "-batch",
                                 "--daemon",
                                 "-daemon",
                                 "--bg-daemon",
                                 "-bg-daemon",
                                 "--fg-daemon",
                                 "-fg-daemon",
                                 "--debug-init",
                                 "-debug-init",
                                 "--module-assertions",
                                 "-module-assertions",
                                 "--no-build-details",
                                 "-no-build-details",
                                 "--no-desktop",
                                 "-no-desktop",
                                 "--no-init-file",
                                 "-no-init-file",
                                 "-q",
                                 "--no-loadup",
                                 "-nl",
                                 "--no-shared-memory",
                                 "-nsm",
                                 "--no-site-file",
                                 "-no-site-file",
                                 "--no-x-resources",
                                 "-no-x-resources",
                                 "--no-site-lisp",
                                 "-no-site-lisp",
                                 "-nsl",
                                 "--no-splash",
                                 "-no-splash",
                                 "--no-window-system",
                                 "-nw",
                                 "--quick",
                                 "-quick",
                                 "-Q",
                                 "--kill",
                                 "-kill",
                                 "--basic-display",
                                 "-basic-display",
                                 "-D",
                                 "--color",
                                 "-color",
                                 "--fullheight",
                                 "-fh",
                                 "--fullscreen",
                                 "-fs",
                                 "--fullwidth",
                                 "-fw",
                                 "--maximized",
                                 "-mm",
                                 "--no-bitmap-icon",
                                 "-nbi",
                                 "--iconic",
                                 "-iconic",
                                 "--no-blinking-cursor",
                                 "-nbc",
                                 "--reverse-video",
                                 "-reverse",
                                 "-r",
                                 "-rv",
                                 "--vertical-scroll-bars",
                                 "-vb",
                                 "--horizontal-scroll-bars",
                                 "-hb",
                                 "--help",
                                 "-help",
                                 "--version",
                                 "-version",
                                 "--fingerprint",
                                 "-fingerprint"};
// The emacs entry has no option letters, so even "-l" and "-L" are whole names here, dash
// included, and the roles below spell them the same way. Vim's tables write such an option as a
// bare letter. Every spelling needs its own line, with one dash or two, because nothing here
// derives one from the other.
constexpr Names kEmacsValues[] = {"--chdir",
                                  "-chdir",
                                  "--display",
                                  "-display",
                                  "-d",
                                  "--dump-file",
                                  "-dump-file",
                                  "--seccomp",
                                  "-seccomp",
                                  "--script",
                                  "-script",
                                  "-x",
                                  "-scriptload",
                                  "--terminal",
                                  "-terminal",
                                  "-t",
                                  "--user",
                                  "-user",
                                  "-u",
                                  "--directory",
                                  "-directory",
                                  "-L",
                                  "--eval",
                                  "-eval",
                                  "--execute",
                                  "-execute",
                                  "--file",
                                  "-file",
                                  "--find-file",
                                  "-find-file",
                                  "--visit",
                                  "-visit",
                                  "--funcall",
                                  "-funcall",
                                  "-f",
                                  "-e",
                                  "--insert",
                                  "-insert",
                                  "--load",
                                  "-load",
                                  "-l",
                                  "--background-color",
                                  "-background",
                                  "-bg",
                                  "--border-color",
                                  "-bd",
                                  "--border-width",
                                  "-bw",
                                  "--cursor-color",
                                  "-cr",
                                  "--font",
                                  "-font",
                                  "-fn",
                                  "--foreground-color",
                                  "-foreground",
                                  "-fg",
                                  "--geometry",
                                  "-geometry",
                                  "-g",
                                  "--internal-border",
                                  "-ib",
                                  "--line-spacing",
                                  "-lsp",
                                  "--mouse-color",
                                  "-ms",
                                  "--name",
                                  "-name",
                                  "--title",
                                  "-title",
                                  "-T",
                                  "--xrm",
                                  "-xrm",
                                  "--parent-id",
                                  "-parent-id",
                                  "--smid",
                                  "-smid",
                                  "--sm-client-id",
                                  "--temacs",
                                  "--init-directory",
                                  "-init-directory"};
// Lisp given on the line is unreadable whatever it says, a function goes through the list in
// emacs_function, and a file of Lisp is judged as settings. The options that swap the init folder
// or the dumped image are unreadable because they change what emacs starts from. An option with
// several spellings has a row for each, so a new spelling in kEmacsValues needs the same role
// here.
constexpr ValueUse kEmacsValueRoles[] = {{"--eval", Use::Unreadable},
                                         {"-eval", Use::Unreadable},
                                         {"--execute", Use::Unreadable},
                                         {"-execute", Use::Unreadable},
                                         {"-f", Use::Text, read_once_known<emacs_function>},
                                         {"-e", Use::Text, read_once_known<emacs_function>},
                                         {"--funcall", Use::Text, read_once_known<emacs_function>},
                                         {"-funcall", Use::Text, read_once_known<emacs_function>},
                                         {"-l", Use::Settings},
                                         {"--load", Use::Settings},
                                         {"-load", Use::Settings},
                                         {"--script", Use::Settings},
                                         {"-script", Use::Settings},
                                         {"-x", Use::Settings},
                                         {"-scriptload", Use::Settings},
                                         {"--init-directory", Use::Unreadable},
                                         {"-init-directory", Use::Unreadable},
                                         {"--dump-file", Use::Unreadable},
                                         {"-dump-file", Use::Unreadable},
                                         {"--temacs", Use::Unreadable}};
// The folders its Lisp is loaded from.
constexpr ValueUse kEmacsEnvironment[] = {{"EMACSLOADPATH", Use::Unreadable},
                                          {"EMACSPATH", Use::Unreadable}};
// Its init files, and a folder's local variables (which may evaluate
// Lisp) in the folder of each file it visits and every folder above.
constexpr Names kEmacsSettings[] = {"~/.emacs",        "~/.emacs.el",      "~/.emacs.elc",
                                    "~/.emacs.d/",     "~/.config/emacs/", ".dir-locals.el",
                                    ".dir-locals-2.el"};

// emacsclient hands files and Lisp to a running emacs (-e has its operands
// evaluated as Lisp); with no server, it runs its alternate editor (an
// empty one starts a daemon).
constexpr Names kEmacsclientFlags[] = {"--version",      "--help", "--quiet", "--suppress-output",
                                       "--create-frame", "--tty",  "-nw",     "--no-wait",
                                       "--reuse-frame",  "--eval"};
constexpr Names kEmacsclientValues[] = {
    "--alternate-editor", "--socket-name",      "--server-file", "--display",
    "--parent-id",        "--frame-parameters", "--tramp",       "--timeout"};
// The alternate editor is judged even though it runs only when no server answers, since the line
// alone does not tell whether one will.
constexpr ValueUse kEmacsclientValueRoles[] = {{"a", Use::ShellLine},
                                               {"--alternate-editor", Use::ShellLine}};
// The variable stands in for -a where that option is absent, so its value gets the same use as the
// option's.
constexpr ValueUse kEmacsclientEnvironment[] = {{"ALTERNATE_EDITOR", Use::ShellLine}};
// Here -e is a flag and not an option with a value, so the Lisp arrives as operands and no value
// role can catch it. This function reads it from there.
std::vector<ValueRun> emacsclient_words(const ProgramReading& reading,
                                        const std::vector<Word>& words) {
  std::vector<ValueRun> runs;
  // The flag applies to every operand wherever it stands, as the grammar lets options and operands
  // mix: "emacsclient '(foo)' -e" evaluates (foo) just as it would with -e first. So all options
  // are searched before any operand is taken.
  if (!std::any_of(reading.options.begin(), reading.options.end(), [](const ReadOption& option) {
        return is_option(option, {"e", "--eval"});
      })) {
    // Without -e the operands are files or "+LINE" positions handed to the server to visit, and
    // they give no runs.
    return runs;
  }
  // Each operand gets its own run, since emacsclient evaluates them one by one.
  for (const std::size_t operand : reading.operands)
    runs.push_back({Use::Unreadable, words[operand]});
  return runs;
}

// ed: its commands come from its input; a file "!CMD" is that command's
// output.
std::vector<ValueRun> ed_file(const ProgramReading& reading, const std::vector<Word>& words) {
  // A plain file name adds nothing: in "ed notes.txt" the result stays empty, and what ed does to
  // the file is judged from its input instead.
  std::vector<ValueRun> runs;
  for (const std::size_t operand : reading.operands) {
    // The mark is tested before the word is checked for being literal, so "!cat $f" is read as a
    // shell line with an unknown part and not refused whole. In "ed '!ls src'" the part from index
    // 1 on is "ls src", the line ed passes to the shell.
    if (words[operand].text.starts_with('!')) {
      runs.push_back({Use::ShellLine, part_of(words[operand], 1)});
    } else if (!is_literal(words[operand])) {
      // A name known only when the line runs might begin with "!" and so be a command, which is
      // why it cannot be let through as a file.
      runs.push_back({Use::Unreadable, words[operand]});
    }
  }
  return runs;
}
// The words are not needed, but the signature is the one that the grammar's input field takes.
// Unlike vim_input_of, no operand changes the answer, because ed reads commands from its input
// whether or not it was given a file.
InputReading ed_input(const ProgramReading& reading, const std::vector<Word>& /*words*/) {
  for (const ReadOption& option : reading.options) {
    // Help and version print and exit before a command is read, so input piped to them does
    // nothing.
    if (is_option(option, {"h", "--help", "V", "--version"})) return {};
  }
  return {ed_commands};
}
constexpr Names kEdFlags[] = {"--extended-regexp",
                              "--traditional",
                              "--help",
                              "--loose-exit-status",
                              "--quiet",
                              "--silent",
                              "--restricted",
                              "--script",
                              "--verbose",
                              "--version",
                              "--strip-trailing-cr",
                              "--unsafe-names"};
// The prompt is only printed, so the ed and red entries give no value roles. It still has to be
// listed, or its text would be read as the file to edit.
constexpr Names kEdValues[] = {"--prompt"};
// The ed entry becomes restricted by one of these options, and the red entry is so by its name
// alone. Both use the same ed_file and ed_input, so a "!" file is reported for red as well, with
// the restriction noted beside it in the grammar.
constexpr Names kEdRestricting[] = {"r", "--restricted"};
constexpr OptionGrammar kEdOptions = {.flag_letters = "EGhlqrsvVx",
                                      .value_letters = "p",
                                      .flag_names = kEdFlags,
                                      .value_names = kEdValues,
                                      .permutes = true};

// Programs share an entry only where they start in the same state; otherwise the tables are shared
// and the entry differs in its functions or in restricted. The nvim entry names no restricting
// option because its grammar has no Z. A field left out keeps its default, so nano, which has no
// input function, reports no commands from its input. The entries refer to the tables above, so a
// change to kVimValueRoles reaches vim, ex, rvim and nvim at once.
const std::array kEditors = {
    ProgramGrammar{.name = "vim",
                   .other_names = kVimNames,
                   .options = kVimOptions,
                   .values = kVimValueRoles,
                   .environment = kVimEnvironment,
                   .settings_files = kVimSettings,
                   .word_runs = vim_words,
                   .input = vim_input,
                   .restricting = kVimRestricting},
    ProgramGrammar{.name = "ex",
                   .options = kVimOptions,
                   .values = kVimValueRoles,
                   .environment = kVimEnvironment,
                   .settings_files = kVimSettings,
                   .word_runs = ex_words,
                   .input = ex_input,
                   .restricting = kVimRestricting},
    ProgramGrammar{.name = "rvim",
                   .other_names = kRestrictedVimNames,
                   .options = kVimOptions,
                   .values = kVimValueRoles,
                   .environment = kVimEnvironment,
                   .settings_files = kVimSettings,
                   .word_runs = vim_words,
                   .input = vim_input,
                   .restricted = true},
    ProgramGrammar{.name = "nvim",
                   .options = kNvimOptions,
                   .values = kVimValueRoles,
                   .environment = kVimEnvironment,
                   .settings_files = kVimSettings,
                   .word_runs = vim_words,
                   .input = vim_input},
    ProgramGrammar{.name = "nano",
                   .options = kNanoOptions,
                   .values = kNanoValueRoles,
                   .environment = kNanoEnvironment,
                   .settings_files = kNanoSettings,
                   .restricting = kNanoRestricting},
    ProgramGrammar{.name = "rnano",
                   .options = kNanoOptions,
                   .values = kNanoValueRoles,
                   .environment = kNanoEnvironment,
                   .settings_files = kNanoSettings,
                   .restricted = true},
    ProgramGrammar{.name = "emacs",
                   .options = {.value_letters = "",
                               .flag_names = kEmacsFlags,
                               .value_names = kEmacsValues,
                               .permutes = true,
                               .plus_options = true},
                   .values = kEmacsValueRoles,
                   .environment = kEmacsEnvironment,
                   .settings_files = kEmacsSettings},
    ProgramGrammar{.name = "emacsclient",
                   .options = {.flag_letters = "VHhvnquecrt",
                               .value_letters = "afsdFTw",
                               .flag_names = kEmacsclientFlags,
                               .value_names = kEmacsclientValues,
                               .permutes = true,
                               .plus_options = true},
                   .values = kEmacsclientValueRoles,
                   .environment = kEmacsclientEnvironment,
                   .word_runs = emacsclient_words},
    ProgramGrammar{.name = "ed",
                   .options = kEdOptions,
                   .word_runs = ed_file,
                   .input = ed_input,
                   .restricting = kEdRestricting},
    ProgramGrammar{.name = "red",
                   .options = kEdOptions,
                   .word_runs = ed_file,
                   .input = ed_input,
                   .restricted = true},
};

}  // namespace

// The span is a view of the static array and copies nothing, so it stays valid for as long as the
// program runs and callers need not keep the grammars alive. Everything else here is local to this
// unit, which leaves this function as the one way to reach the tables.
std::span<const ProgramGrammar> editor_grammars() { return kEditors; }

}  // namespace vorandel_tools::policy::shell_line
