#pragma once

// What the reader knows of a program from its own grammar: its options
// (option_grammar.h), its subcommands and theirs, and what each option's
// value, each operand and each variable of its environment is to it: text
// it reads, a line it hands "sh -c", a program it starts, a file of settings
// that may name commands. The tables are in programs/, one file a family of
// programs. With them the reader
//   - matches the built-in rules against each command as its program reads
//     it, besides as it is written: "git clean -fd" as "git clean -f -d",
//     "git reset --har" as "git reset --hard", "git push origin :x" as
//     "git push --delete origin x" (see spelled_out_command);
//   - reads each command such a program runs from an option's value, an
//     operand or a variable the line sets, as the command it is: "tar -xf
//     x.tar --to-command='rm -f v'" runs "rm -f v", "ssh -o
//     ProxyCommand='rm -f v' x" too; a value it cannot read makes the line
//     unreadable;
//   - takes the operands of a program listed here as text (files, names of
//     users, groups, packages or processes, patterns), never as a command:
//     "chgrp -R git ./" runs no git.
// A program that may start a command through its options, operands, input,
// environment or files of settings (see starts_commands) is read closed:
// an option word its table does not list, or a subcommand not listed, makes
// the line unreadable, and so does a word known only when the line runs
// where an option may stand, unless no option there runs anything. The
// other programs' words that their grammar does not read are judged as an
// unknown program's.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/option_grammar.h"
#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {

// What a value is to the program that reads it.
enum class Use : std::uint8_t {
  // A name, a number, a pattern, a file the program reads or writes by its
  // own means: it runs nothing.
  Text,
  // A line the program hands "sh -c" (tar --to-command, ssh's ProxyCommand).
  ShellLine,
  // A program it starts by its name or path, with words of its own choosing
  // (sort --compress-program, tar --rsh-command): read as that program
  // given words that may be any.
  Program,
  // A program and its words, split at blanks by the program itself (rsync
  // -e "ssh -p 22", git's GIT_SSH): read as that command, given more words.
  ProgramWords,
  // A program and all its words, split at blanks, that the program hands
  // on as they are ("cc -O2" of CFLAGS, read with cc's grammar): read as
  // that command.
  CommandWords,
  // A remote shell and its words, split at blanks (rsync -e, scp -S, mosh
  // --ssh): read as that command alone. The words the program adds are a
  // host and a command for it, which the line's operands give and which are
  // judged there.
  RemoteShell,
  // A file of the program's settings, which may name commands it runs (ssh
  // -F, GIT_CONFIG_GLOBAL): a line that writes it is unreadable. A value
  // ending in "/" is a folder whose every file may run (git's --template,
  // GIT_EXEC_PATH, dpkg's --admindir): a line that writes in it is
  // unreadable.
  Settings,
  // A folder the program takes programs from, or a prefix their names
  // start with (gcc's -B and COMPILER_PATH): a line that writes anywhere
  // below it (below the prefix's folder) is unreadable.
  Programs,
  // It starts what the reader does not follow (a plugin, a library, a
  // debugger, a command of a form the reader does not read).
  Unreadable,
  // A setting that changes what the program does to the data it keeps,
  // though it runs nothing (git's remote.NAME.push, whose refspecs a push
  // deletes refs by): "KEY=VALUE" as the program's reader of settings
  // writes it, its value a word known only when the line runs where the
  // line gives it so. Every command of the program in the line is given
  // it, whichever road gave it (an option, the environment, a setting
  // stored before or after), and is spelled out with what it implies (see
  // SettingOptions).
  Setting,
  // A command as the program carries it out by its own means, spelled out
  // for the rules as the command that does the same by its options ("git
  // update-ref -d REF" for a deletion git update-ref reads on its input):
  // no program runs it.
  SpelledOut,
};

struct ValueRun;

// Reads a value written in the program's own syntax ("ProxyCommand=CMD",
// "exec=CMD", "EXEC:CMD", git's "KEY=VALUE", an editor's commands, a
// database client's): the commands it runs, each with its role; a run of
// role Unreadable where that cannot be told. It is given literal words: a
// value known only when the line runs is read once for each text the line
// may give it.
using ValueReader = std::vector<ValueRun> (*)(const Word& value);

// A command a program runs, as a value of its gives it.
struct ValueRun {
  Use use = Use::Text;
  Word text;
  // A value in the program's own syntax whose text is known only when the
  // line runs: read by this, for each text the line may give it.
  ValueReader read = nullptr;
};

// What the value of an option (by its letter or long name as the grammar
// spells it), or of a variable (by its name), is to the program.
struct ValueUse {
  std::string_view name;
  // With a reader, the most it may yield: Use::Settings where it names only
  // files of settings (a root's login definitions).
  Use use = Use::Text;
  // Where the value is written in the program's own syntax: what it runs.
  ValueReader read = nullptr;
  // A family of variables, named "PREFIX*", whose value goes with the
  // variable of this prefix and the same ending ("GIT_CONFIG_KEY_0" and
  // "GIT_CONFIG_VALUE_0"): read as "VALUE=PAIRED".
  std::string_view paired = {};
  // A family of variables whose name says what the value is (npm's
  // npm_config_KEY, cargo's CARGO_TARGET_TRIPLE_RUNNER): `read` is given
  // "NAME=VALUE", a value known only when the line runs making that word
  // one too, and tells from the name whether that matters.
  bool named = false;
};

// An option spelled as the rules know it, implied by another the program
// takes for it ("--mirror" deletes refs as "--delete" does).
struct ImpliedOption {
  std::string_view option;
  std::string_view implies;
};

// What a program's (or a subcommand's) operands are.
enum class OperandUse : std::uint8_t {
  // Files, names, patterns: text it reads, never a command.
  Text,
  // Words it may hand on to be run (a command for another host, a program
  // it looks up): judged as an unknown program's words.
  Judged,
  // Files of settings that may name commands it runs (systemctl link's
  // unit files, launchctl load's property lists): each is read as a value
  // of Use::Settings.
  Settings,
  // Names or patterns of the processes it signals (pkill's, killall's):
  // each judged as an unknown program's word is, as they were before the
  // program's words were read ("pkill -f git" is asked about for the name),
  // while its options' values (a user, a group, a terminal) are text.
  JudgedNames,
};

// Options a subcommand spells out as the rules know them from its operands
// (git push's ":x" and "+x").
using OperandOptions = std::vector<std::string> (*)(std::span<const Word> operands);

// The command a program (or a subcommand) runs from its own words, given the
// words after its name: "cmake -E rm -f x" runs what "rm -f x" does, "ccache
// gcc -c x.c" runs "gcc -c x.c". Empty where it runs none; none where that
// cannot be told, which leaves its words judged as an unknown program's.
using CommandOf = std::optional<std::vector<Word>> (*)(std::span<const Word> words);

struct ProgramReading;

// The commands a program's words run besides its options' values, given
// its words as read from `words`: ed reads the output of a command its
// file names as "!CMD", sqlite3 runs the SQL and dot-commands after its
// database, vim's "-s FILE" reads keys from FILE unless Ex mode came first.
using WordRuns = std::vector<ValueRun> (*)(const ProgramReading& reading,
                                           const std::vector<Word>& words);

// How a program reads commands from its input (ed's commands, sqlite3's
// dot-commands, mail's escapes): the reader of their syntax, none where it
// reads none there. The input is read where the line gives its text; a file
// "<" names is taken for the program's own file of commands (see
// Use::Settings); input the line hands it otherwise (a pipe, a descriptor,
// what a command around it reads) makes the line unreadable, unless the
// program reads commands only from a terminal, which such input is not.
// Where the line gives none, it reads the runner's, which is empty.
struct InputReading {
  ValueReader read = nullptr;
  bool terminal_only = false;
  // Only text the line gives it is read: a file "<" names is no file of
  // the program's own, and makes the line unreadable as any other input
  // does (git update-ref --stdin's updates, whose deletions a file holds
  // whoever wrote it).
  bool text_only = false;
};

// How a program given these words (read from `words`) reads its input.
using InputCommands = InputReading (*)(const ProgramReading& reading,
                                       const std::vector<Word>& words);
// Options a subcommand spells out as the rules know them from the settings
// it is given (Use::Setting, by every road), its options and its operands:
// git push's ":x" of remote.NAME.push deletes x as its operand ":x" does.
using SettingOptions = std::vector<std::string> (*)(std::span<const Word> settings,
                                                    std::span<const ReadOption> options,
                                                    std::span<const Word> operands);

// What a subcommand's operands run, given its options (git config's KEY
// VALUE, a setting a later git reads; the hooks of a repository named by
// its path, which git push runs there).
using OperandRuns = std::vector<ValueRun> (*)(std::span<const ReadOption> options,
                                              std::span<const Word> operands);

struct SubcommandGrammar {
  std::string_view name;
  OptionGrammar options = {};
  std::span<const ValueUse> values = {};
  std::span<const ImpliedOption> implied = {};
  OperandUse operands = OperandUse::Text;
  OperandOptions operand_options = nullptr;
  // What each operand runs, where an operand may carry a command (a
  // compiler's "@FILE" of options).
  ValueReader operand_reader = nullptr;
  CommandOf command_of = nullptr;
  OperandRuns operand_runs = nullptr;
  SettingOptions setting_options = nullptr;
  // The commands, or the changes, it reads from its input (git update-ref
  // --stdin's); none: the program's own reading, where it has one.
  InputCommands input = nullptr;
  // It changes no file its words name (it reads them, or writes only the
  // program's own records: git add, git log).
  bool leaves_files_unchanged = false;
};

// The words a subcommand not listed stands for, where the program's own
// options define it (git's "-c alias.NAME=VALUE"); none where they do not.
using SubcommandAlias = std::optional<std::vector<std::string>> (*)(
    std::span<const ReadOption> options, std::string_view name);

struct ProgramGrammar {
  std::string_view name;
  // Other names the same program goes by ("scp" beside "ssh" where their
  // grammars agree, versioned names).
  std::span<const std::string_view> other_names = {};
  // Its own options (before a subcommand, where it has subcommands).
  OptionGrammar options = {};
  std::span<const ValueUse> values = {};
  std::span<const ImpliedOption> implied = {};
  OperandUse operands = OperandUse::Text;
  // Operands written in the program's own syntax, which may run commands
  // (socat's addresses "EXEC:CMD", "SYSTEM:CMD"): what each runs.
  ValueReader operand_reader = nullptr;
  CommandOf command_of = nullptr;
  // Its subcommands, the first operand naming one; a name not listed
  // leaves its words judged as an unknown program's.
  std::span<const SubcommandGrammar> subcommands = {};
  SubcommandAlias alias = nullptr;
  // A subcommand not listed runs the program of this prefix and its name,
  // looked up along PATH (git's "git x" runs "git-x").
  std::string_view external_prefix = {};
  // The variables of its environment that name commands or settings.
  std::span<const ValueUse> environment = {};
  // Files of settings it reads as it starts, which may name commands: "~/"
  // for the home, "/" for a place of its own, else below the folder it runs
  // in and each above it. One ending in "/" is a folder whose every file may
  // run (git's hooks).
  std::span<const std::string_view> settings_files = {};
  // What its words run besides its options' values, where some do.
  WordRuns word_runs = nullptr;
  // The commands it reads from its input.
  InputCommands input = nullptr;
  // Options (by their names as read) that keep it from running any command
  // its options, operands or input name (sqlite3's -safe, vim's -Z); files
  // of its own it still reads, and a value that is not followed stays so.
  // `restricted`: started by a name that does so (rvim, red).
  std::span<const std::string_view> restricting = {};
  bool restricted = false;
  // It starts a shell that reads its input, whatever its words (newgrp).
  bool starts_shell_on_input = false;
  // It hands its words on to this program, as they are (zless to less):
  // read as that program's.
  std::string_view runs_as = {};
  // It is installed under its name with a target's prefix and a version's
  // suffix too, as compilers are ("x86_64-linux-gnu-gcc-12", "clang++-14",
  // "clang-mp-17").
  bool versioned_names = false;
};

// The grammar of a program by its normalised name, or by one of its other
// names (with a target's prefix and a version's suffix where it goes by
// such names); none for a program not listed.
const ProgramGrammar* find_program_grammar(std::string_view name);

// A program's words read by its grammar (the program's name at `at`).
struct ProgramReading {
  const SubcommandGrammar* subcommand = nullptr;
  // Its options, and its subcommand's. Their indexes, and the operands',
  // are among the words read: where an alias stands for the subcommand,
  // the words with the alias's in its place.
  std::vector<ReadOption> options;
  std::vector<std::size_t> operands;
  // What they are: the subcommand's, else the program's.
  OperandUse operand_role = OperandUse::Text;
  // The commands its options' values and its operands run.
  std::vector<ValueRun> runs;
  // The command it runs from its words (see CommandOf).
  std::vector<Word> command;
  // The command as the program reads it, for the rules: its name, each
  // option spelled out (and those its operands imply), then its operands.
  std::string spelled_out;
  // Its words are not all read (see ReadWords::unknown), or name a
  // subcommand not listed. The commands of the options read before (its
  // own, where its subcommand is not listed) are in `runs` all the same,
  // and `subcommand` names a listed subcommand whose words are not all read.
  bool unknown = false;
  // It runs no command its words or its input name (see
  // ProgramGrammar::restricting).
  bool restricted = false;
  // Of the words not all read: an option word written out in full that the
  // table does not list, or a subcommand not listed named so.
  bool unlisted = false;
  // The subcommand named that is not listed, where one is.
  std::string unlisted_subcommand;
  // A word known only when the line runs, read as text, may be an option
  // naming a file of settings anywhere.
  bool settings_anywhere = false;
  // The words of options whose glued value may be no text, the program
  // then taking the next word for it (see ReadOption::alone_length): the
  // words are read so too, each such word in turn the options alone.
  std::vector<BareOption> bare_options;
  // Its words end where an option's value should be: it refuses them and
  // runs nothing (ReadWords::missing_value).
  bool refused = false;
};

// `settings`: those the line gives the program by roads other than its
// words (its environment, a setting stored by another of its commands).
ProgramReading read_program_words(const ProgramGrammar& grammar, std::string_view name,
                                  const std::vector<Word>& words, std::size_t at,
                                  std::span<const Word> settings = {},
                                  const MayBeOption& may_be_option = {});

// Whether no option of these runs anything, whatever its value.
bool options_run_nothing(std::span<const ValueUse> roles);

// Whether the program may start a command, a shell line or another program
// through its options, operands, input, environment or files of settings,
// or through a subcommand's: then its table holds every option it takes, and
// what it does not list is not read as harmless.
bool starts_commands(const ProgramGrammar& grammar);

// Whether words of such a program that its grammar did not read in full may
// start what the reader cannot tell: an option or a subcommand its table
// does not list, or a word known only when the line runs where an option
// may stand, unless no option there runs anything (a subcommand's, or the
// program's own where it has none).
bool unread_words_may_start_commands(const ProgramGrammar& grammar,
                                     const ProgramReading& reading);

// How the program, as read, reads its input: its subcommand's reading
// where that has one, else its own.
InputCommands input_commands_of(const ProgramGrammar& grammar, const ProgramReading& reading);

// The index among `words` of the subcommand, past the program's own
// options (the program's name at `at`); none where there is none, or where
// an option's word is known only when the line runs.
std::optional<std::size_t> subcommand_index(const ProgramGrammar& grammar,
                                            const std::vector<Word>& words, std::size_t at);

// The listed subcommand named by a word; none for another word.
const SubcommandGrammar* subcommand_named(const ProgramGrammar& grammar, const Word& name);

// The role of a variable of the program's environment, by its name; none
// where it names nothing the reader reads.
const ValueUse* environment_role(const ProgramGrammar& grammar, std::string_view variable);

// A program's value split into its words as the programs that split a
// command themselves do (rsync's -e): at blanks, quotes keeping them
// together; none where a quote is left open.
std::optional<std::vector<std::string>> split_command_words(std::string_view text);

// Every program's grammar, family by family.
const std::vector<const ProgramGrammar*>& all_program_grammars();

// The tables of each family (programs/*.cpp), gathered by all_program_grammars.
std::span<const ProgramGrammar> archiver_grammars();
std::span<const ProgramGrammar> pager_grammars();
std::span<const ProgramGrammar> editor_grammars();
std::span<const ProgramGrammar> database_grammars();
std::span<const ProgramGrammar> mail_grammars();
std::span<const ProgramGrammar> git_grammars();
std::span<const ProgramGrammar> ssh_grammars();
std::span<const ProgramGrammar> rsync_grammars();
std::span<const ProgramGrammar> network_client_grammars();
std::span<const ProgramGrammar> account_grammars();
std::span<const ProgramGrammar> process_grammars();
std::span<const ProgramGrammar> service_grammars();
std::span<const ProgramGrammar> package_query_grammars();
std::span<const ProgramGrammar> lookup_grammars();
std::span<const ProgramGrammar> text_tool_grammars();
std::span<const ProgramGrammar> compiler_grammars();
std::span<const ProgramGrammar> build_tool_grammars();
std::span<const ProgramGrammar> system_package_grammars();
std::span<const ProgramGrammar> language_package_grammars();
std::span<const ProgramGrammar> backup_grammars();

}  // namespace vorandel_tools::policy::shell_line
