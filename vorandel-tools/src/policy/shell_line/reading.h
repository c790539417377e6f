#pragma once

// What the parts of the shell-line reader share while they read one line:
// the state of the reading, and the steps each part offers the others.
//
// A line is parsed once (parser.h) and its syntax tree walked (walk.cpp) in
// two passes. The first finds what may change anywhere in the line: the
// directories a "cd" may lead to, whether HOME or CDPATH may be set. Shells
// run loops, functions and traps out of text order, so the second pass,
// which collects the commands and the places written, judges every relative
// place below all of those directories and every "~" against the HOME the
// whole line may leave; at its end, every value bash evaluates (in
// arithmetic, as a name, as a prompt) is judged against everything the
// whole line may put into it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "policy/shell_line.h"
#include "policy/shell_line/parser.h"
#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {

// Strings the line runs (an eval in an sh -c in ...) nested deeper than this
// are not read; the line is then opaque.
inline constexpr int kMaxNesting = 16;

// Every directory relative places may land in; none once one of them cannot
// be known.
using Directories = std::optional<std::vector<std::filesystem::path>>;

enum class Pass {
  // Collects the directories and the changes to HOME and CDPATH.
  Discover,
  // Collects the commands, the places written and the scripts run, and
  // judges what bash evaluates.
  Judge,
};

// What an attribute of a variable makes of the values it holds (declare
// -l, -u, -i; zsh's typeset -L, -R, -Z, -E, -F, ...): bash converts a value
// given it, zsh one it expands. Bits of VariableSources::conversions.
enum Conversion : std::uint8_t {
  kLowercase = 1,
  kUppercase = 2,
  kNumber = 4,  // an integer: some digits
  // Cut or padded to a width, capitalized, a float's form, a number in
  // another base: text the reader does not follow.
  kReshaped = 8,
};

// Where a variable's values may come from, over the whole line.
struct VariableSources {
  // Text that cannot be known before the line runs: what read or mapfile
  // read, a program's output, a file's name a glob found, ...
  bool unknown = false;
  // Literal values that hold "$" or "`": code, should bash evaluate them.
  std::vector<std::string> code;
  // Variables whose values flow into this one.
  std::vector<std::string> from;
  // The words it is given, as far as they can be listed (a glob's words as
  // the pattern); `any_value` once some cannot.
  std::vector<Word> values;
  bool any_value = false;
  // Some value not listed is the line's own text all the same, which may
  // be an option (see Piece::line_text).
  bool any_option = false;
  // The line may make it an array (a compound assignment, a subscript,
  // declare -a, read -a, mapfile, coproc).
  bool array = false;
  // Conversion bits: what its attributes may make of its values.
  std::uint8_t conversions = 0;
};

// A file the line writes whose whole text it gives (a literal here-document
// given to cat, a quoted echo), so that running it can be judged by that text.
struct KnownScript {
  std::filesystem::path place;      // its place_key
  std::optional<std::string> text;  // none once it is written otherwise too
  // The dialects its text has been read in: each shell that runs it reads
  // it its own way.
  std::vector<Dialect> read_as;
  // Those it has been read in as code that may run more than once (sourced
  // again, in a loop, or from where the reader does not follow), where a
  // relative "cd" leads anywhere (first pass).
  std::vector<Dialect> read_repeating;
};

// A link the line makes (ln, cp -s or -l, link, zsh/files' ln), as its
// words give it (see links.cpp).
struct LinkMade {
  // The link's name; with `in_folder`, the folder it is made in, named as
  // the target's last part there.
  Word name;
  bool in_folder = false;
  Word target;
  bool symbolic = false;
  // A hard link's target, and that of "ln -r", count from the directory
  // the command runs in; a symbolic link's from the link's own folder.
  bool target_from_directory = false;
  // The directories the command runs in, where they are not the line's.
  std::optional<Directories> run_in;
  // "ln -n": a symbolic link already standing at the name is replaced, not
  // taken for the folder to make the link in.
  bool replaces_link = false;
};

// A link resolved against every directory the line may be in: a write to
// its name, or below it, reaches its targets there.
struct Link {
  // A place, or a pattern for one (fnmatch), in its caseless form.
  std::string name;
  bool pattern = false;
  // None when they cannot be known.
  std::optional<std::vector<std::string>> targets;
  // Which of the links made it is (none for one that stands for any).
  std::optional<std::size_t> made = std::nullopt;
};

// The places the words of a command name that may change them by its own
// means (cp, sed -i, dd of=, sort -o, tar, git checkout, ...): a script the
// line wrote in full is changed where they name it or a folder above it,
// and text the line wrote may be carried from one of them to the others.
struct NamedPlaces {
  std::vector<std::string> places;    // place keys
  std::vector<std::string> patterns;  // caseless, for words known only when the line runs
};

// What all such commands of the line name (see changed_files.cpp).
struct ChangedFiles {
  std::vector<NamedPlaces> by_command;
  std::size_t count = 0;
  // More than is followed: any file may be changed.
  bool unknown = false;
};

// The files of settings a program reads as it starts, which may name
// commands it runs, by its grammar's names (see
// ProgramGrammar::settings_files), and the folders it runs in. They matter
// only where the line writes a file: they are noted as the scripts the line
// runs once the whole line is read, and only then (note_settings_read).
struct SettingsRead {
  std::span<const std::string_view> files;
  Directories run_in;
  Dialect dialect;
};

// A script the line runs, and how.
struct ScriptRun {
  enum class Kind {
    Shell,    // read by a shell (bash s.sh, ". s.sh", BASH_ENV, ENV, .zshenv)
    Program,  // run by its path or name: its "#!" line decides
    // Runs as it is, never read as text: a library programs load
    // (LD_PRELOAD), zsh's compiled ".zwc", a "{name}" bash 3.2 takes for a word.
    AsIs,
  };
  std::filesystem::path place;
  Kind kind;
  // The shell that reads it; for a program, the shell that starts it, which
  // decides how a file without a "#!" line runs.
  Dialect dialect = Dialect::Bash;
  // A program's arguments: the positional parameters of the script it is.
  std::vector<Word> arguments = {};
  // Read by a shell before the commands that follow it there (". file",
  // "source file", the files a shell reads as it starts), so that a "cd" in
  // it moves where they run.
  bool sourced = false;
};

// A script or program the line runs by a bare name, which is looked up
// where the reader does not follow: a program or a script given to ".",
// "source" or a shell along PATH (zsh's path) or in the directory the
// command runs in; a shell's startup file in the HOME or ZDOTDIR it starts
// with. Any file the line writes by that name may be the one that runs.
struct NamedRun {
  std::string name;
  ScriptRun::Kind kind;
  Dialect dialect;
  std::vector<Word> arguments = {};
  bool sourced = false;
};

// The lines a reading has parsed, kept for its later passes: each text is
// parsed once, whatever the passes read again.
class ParsedLines {
 public:
  // The parse of `text`, parsed now (paid from `budget`) or before.
  // The tree's texts are views into the text kept here.
  const ParsedList& parse(std::string_view text, Dialect dialect, ParseBudget& budget) {
    auto [entry, fresh] = parsed_.try_emplace({std::string(text), dialect});
    if (fresh) {
      entry->second = std::make_unique<ParsedList>(parse_line(entry->first.first, dialect, budget));
    }
    return *entry->second;
  }

 private:
  std::map<std::pair<std::string, Dialect>, std::unique_ptr<ParsedList>> parsed_;
};

// What one of the line's redirections gives a descriptor: a file opened
// there, another descriptor's, or neither (a pipe, a here-document's text,
// a descriptor closed).
struct DescriptorSource {
  std::optional<Word> file;
  std::optional<int> duplicate;
};

// What the line's redirections may give each descriptor, over the whole
// line (see descriptors.cpp).
struct Descriptors {
  std::map<int, std::vector<DescriptorSource>> by_number;
  // "{name}>file": a descriptor bash chooses, 10 and up.
  std::vector<Word> chosen_by_shell;
  std::size_t sources = 0;
  // Some descriptor is given a number or a file known only when the line runs.
  bool unknown = false;
};

// A setting the line gives a program (see Use::Setting), by any road.
struct GivenSetting {
  const void* program;  // its grammar
  Word setting;
};

// xargs reading its items from a file (-a FILE): read again after the line,
// with the text the line writes there in full (see xargs_input.h).
struct XargsFileRead;

struct LineState {
  LineState(Pass pass, Reading& out, std::optional<std::filesystem::path> home, bool cd_searches,
            Directories directories)
      : pass(pass),
        out(out),
        home(std::move(home)),
        cd_searches(cd_searches),
        directories(std::move(directories)) {}

  Pass pass;
  Reading& out;
  // What "~" stands for; none when it cannot be known.
  std::optional<std::filesystem::path> home;
  // Whether a plain relative "cd" searches a CDPATH.
  bool cd_searches = false;
  // Discover: grows with every "cd"; Judge: all the line may be in.
  Directories directories;

  // Found while reading.
  bool home_may_change = false;
  // Where a plain "cd" or "popd" leads may change: CDPATH, DIRSTACK or
  // cdable_vars are set.
  bool cd_path_may_change = false;
  // zsh's "command" may run a builtin ("command pushd"), as it does where
  // the option POSIX_BUILTINS is set: the line emulates sh ("emulate sh
  // -c"), and a function it defines there keeps sh's options wherever it is
  // called.
  bool posix_builtins = false;
  std::map<std::string, VariableSources, std::less<>> variables;
  // Names the line's own commands never see as they were before the line:
  // the line sets each first thing, before any word names it (see
  // walk.cpp). Empty while a string, a script or another shell is read.
  std::set<std::string, std::less<>> set_first;
  Descriptors descriptors;
  // Words judged as what a program may run (see commands.cpp), and whether
  // they name danger.
  std::unordered_map<std::string, bool> named_danger;
  // The simple commands the second pass has judged, by their text and where
  // they stand (see walk.cpp).
  std::unordered_set<std::string> judged_commands;
  // The functions the line defines: a call gives the positional parameters
  // of its body.
  std::set<std::string, std::less<>> functions;
  // The zsh modules the line loads (zmodload), whose builtins it may run.
  std::set<std::string, std::less<>> modules;
  // The variables whose values bash evaluates: as arithmetic (whose
  // subscripts run their command substitutions), as a name (${!x}).
  std::set<std::string, std::less<>> evaluated;
  // The variables whose values bash expands as a prompt (${x@P}): its
  // escapes decoded, then its expansions run.
  std::set<std::string, std::less<>> prompted;
  // Some "declare -i" whose names the reader does not follow (none given,
  // or known only when the line runs): a value assigned to any variable may
  // be evaluated as arithmetic. One given its names evaluates those.
  bool integer_variables = false;
  // The places of the scripts the line runs (a shell's script, ". file",
  // BASH_ENV, a program given by its path) and the scripts and programs it
  // runs by a bare name (a shell's startup files among them): a line that
  // writes one of them runs what it wrote.
  std::vector<ScriptRun> scripts;
  std::vector<NamedRun> runs_by_name;
  // Folders whose every file a program the line runs may run or read as
  // its settings (git's hooks), as place keys: a line that writes in one
  // runs what it wrote. An empty key stands for every folder.
  std::vector<std::string> settings_folders;
  // The programs whose environment is being read (by their grammar), so
  // that a command one of its values runs that starts that program again
  // ("BORG_PASSCOMMAND='pass show borg'") does not read it again.
  std::vector<const void*> environments_in_reading;
  std::vector<KnownScript> known_scripts;
  std::vector<std::shared_ptr<const XargsFileRead>> xargs_file_reads;
  // The files the line writes under a name made with a number it computes,
  // as patterns (fnmatch) of their place_keys: "/w/log-*.sh" for
  // "log-$(date +%s).sh". A script run at one runs what the line wrote.
  std::vector<std::string> digits_named_writes;
  // The links the line makes: gathered by the first pass, resolved for the
  // second against all the directories the line may be in.
  std::vector<LinkMade> links_made;
  std::vector<Link> links;
  // What the commands that change files by their own means name (second
  // pass).
  ChangedFiles changed;
  // How "sh" reads a line on this system (dash, or bash in POSIX mode).
  Dialect sh_dialect = Dialect::Posix;
  // sed may be BSD's too (see Start).
  bool bsd_sed = true;
  // A program named by a glob stands for every program its pattern may
  // name, rather than for any: where a word a program may run is read as
  // the line it would be, only the programs it may name matter.
  bool programs_by_pattern = false;
  // The variables that decide how bash reads text by its locale, as the
  // shell starts with them (see locale.cpp).
  std::vector<std::pair<std::string, std::string>> locale_at_start;
  // What bash reads by its locale, of all the text it reads.
  ByLocale read_by_bash;
  // The variables some program starts without ("env -u NAME").
  std::set<std::string, std::less<>> started_without;
  // The variables of a program's environment whose commands are being read
  // ("NAME=VALUE"): a command such a value runs that reads the same value
  // again (git's alias, which runs git with the same environment) reads it
  // once, not over and over to the limit of nesting.
  std::set<std::string, std::less<>> environment_being_read;
  // The files of settings the programs the line runs read as they start
  // (see SettingsRead), each list once for the folders it is read in: a
  // program run again where it ran reads the same files (git in every
  // command of a line).
  std::vector<SettingsRead> settings_read;
  std::set<std::string, std::less<>> settings_noted;
  // The settings the whole line gives its programs, by every road: the
  // first pass gathers them, and each command of the second is judged with
  // all of them, as with the values of variables.
  std::vector<GivenSetting> settings_given;

  // What parsing and reading may still spend, in bytes: the line, the
  // strings it runs (an eval inside an eval inside ...), the commands'
  // texts, which the rules then match. Judging stays linear in the line,
  // however it nests.
  ParseBudget budget;
  // Shared by the passes of one reading (none: parse anew).
  ParsedLines* parsed_lines = nullptr;

  bool judging() const { return pass == Pass::Judge; }
  void opaque() { out.opaque = true; }
  bool spend(std::size_t bytes) {
    if (bytes > budget.bytes) {
      budget.bytes = 0;
      return false;
    }
    budget.bytes -= bytes;
    return true;
  }
};

// The budget of a reading: a few times the line, and some room for short
// lines that nest.
inline std::size_t reading_budget(std::size_t line_bytes) { return 4 * line_bytes + 64 * 1024; }

// What a command reads on its input, as far as the line tells: the whole
// text, where a here-document or here-string gives it, or echo or printf
// print it into its pipe; else whether that is the line's own text all the
// same (what echo or printf print that the reader does not decode); a file
// "<" names; or other input (a pipe, a descriptor, a file not known).
struct CommandInput {
  std::optional<std::string> text;
  bool line_text = false;
  std::optional<Word> file;
  bool elsewhere = false;
  bool given() const { return text || line_text || file || elsewhere; }
};

// Where a command stands in the line.
struct CommandPlace {
  // Part of a shell line (else of a program's own argument list), and judged
  // as such.
  bool in_shell_line = true;
  // Its words are a shell's: assignments may come before the program (else
  // they are a program's argument list, as find -exec runs it).
  bool shell_syntax = true;
  // The shell that reads it.
  Dialect dialect = Dialect::Bash;
  int nesting = 0;
  // It may run more than once (in a loop, a function or a trap), so a
  // relative "cd" in it leads ever further.
  bool repeats = false;
  // The directories it runs in, when not the line's (find -execdir).
  const Directories* run_in = nullptr;
  // What it reads where it has no input of its own (no redirection, no
  // pipe): the input of the command that starts it, or of a command around
  // it; none for the line's own, which the runner leaves empty.
  const CommandInput* input = nullptr;
};

// Reads shell text as a line of commands, in the shell's dialect.
void read_line(LineState& state, std::string_view text, const CommandPlace& place);

// Text a shell reads in `dialect`, parsed: what bash reads of it by its
// locale is noted (see locale.cpp).
void note_text_read(LineState& state, Dialect dialect, const ByLocale& by_locale);

// The variables of the environment a shell starts in that locale.cpp
// judges by, the call's set over the server's.
std::vector<std::pair<std::string, std::string>> locale_variables(const Start& start);

// A variable a program starts without (env -u), named by this word.
void note_started_without(LineState& state, const Word& name);

// Whether bash may read the text it was given otherwise than the reader
// did (see locale.cpp): after a pass that judged.
bool bash_may_read_by_locale(const LineState& state);

// Reads a line already parsed.
void read_list(LineState& state, const syntax::List& list, const CommandPlace& place);

// Reads only the expansions of text in which nothing else is special (a
// prompt, BASH_ENV's value): the commands of its substitutions.
void read_expansions(LineState& state, std::string_view text, const CommandPlace& place);

// Reads text bash evaluates as arithmetic (a value, a subscript given as
// text): the commands its substitutions run, the variables it evaluates.
void read_arithmetic_text(LineState& state, std::string_view text, const CommandPlace& place);

// One simple command: its words (assignments, program, arguments), the
// redirections that write, and what it reads on its input, where the line
// gives it input.
void take_command(LineState& state, std::vector<Word> words,
                  const std::vector<OutputRedirection>& writes, const CommandPlace& place,
                  CommandInput input = {});

// The places a word may name: an absolute path as it is, a relative one
// below each directory. None when that cannot be known.
std::optional<std::vector<std::filesystem::path>> places_of(const Word& word,
                                                            const Directories& directories);

// A place a word may name, or a pattern for such places (fnmatch's, "*"
// matching "/" too) where some part of it may be any text.
struct PossiblePlace {
  std::string text;
  bool pattern = false;
};

// A text as a place: below each directory where it is relative, below any
// folder where they cannot be known (a part that may be any text at its
// start may also make it absolute).
std::vector<PossiblePlace> placed_below(const PossiblePlace& text, const Directories& directories);

// Every text a word naming a place may have (an empty one names none), as
// far as the values of the line's variables can be listed.
std::vector<PossiblePlace> possible_place_texts(const LineState& state, const Word& word);

// Every place a word may name, as far as the values of the line's
// variables can be listed.
std::vector<PossiblePlace> possible_places(const LineState& state, const Word& word,
                                           const Directories& directories);

// A place as a disk that folds names may know it: lexically normal, in its
// caseless form (see vorandel_platform::caseless_form). Places with one key
// may be the same file ("S.SH" and "s.sh" on macOS), and are taken so
// wherever the line may write a file that something then reads or runs.
std::string place_key(const std::filesystem::path& place);

// A folder's place key, without the "/" that ends its name: the files in it
// are the keys that start with it and "/".
std::string folder_key(const std::filesystem::path& folder);

// What a redirection gives its descriptor (gathered in the first pass).
void note_descriptor(LineState& state, const syntax::Redirection& redirection, const Word& target);

// Whether a place is one a process reaches through its own names for its
// descriptors and directories ("/dev/stdout", "/dev/fd/N", "/proc/self/..."),
// however spelled.
bool is_process_relative(std::string_view text);

// The places a write through such a name reaches: the files the line's
// redirections may give the descriptor (none for the runner's own streams
// and pipes), each directory the line may be in for ".../cwd". None when
// that cannot be known.
std::optional<std::vector<std::filesystem::path>> process_relative_places(
    LineState& state, const std::string& text, const Directories& directories);

// A file a command writes, with the whole text it leaves there where that
// is known (none where it appends, or writes what cannot be known). It is
// judged in the second pass; in both, a script written there has that
// text, or none once written otherwise too (its script may cd).
void record_write(LineState& state, const Word& target, const Directories& directories,
                  const std::optional<std::string>& text = std::nullopt);

// A place written with this whole text, or with text not known.
void record_known_script(LineState& state, const std::filesystem::path& place,
                         const std::optional<std::string>& text);

// The path's parts, "//" and "." dropped.
std::vector<std::string> path_components(std::string_view text);

// The links ln, link, or cp with -s or -l make with these arguments, run
// in the line's directories unless `run_in` says: gathered by the first
// pass; the second takes the places they are made under as written.
void note_links_made(LineState& state, std::string_view program, std::span<const Word> arguments,
                     const std::optional<Directories>& run_in, const CommandPlace& place);

// The links the first pass gathered, resolved against the directories and
// values of the whole line (at the start of the second pass).
void resolve_links(LineState& state);

// The places a write to these places reaches: each of them, and through
// every link the line makes whose name is one of them or a folder above
// one, what it names there (but those of `not_followed`, by their index
// among the links made). A name a disk that folds names joins with the
// link's leads there too. None where a link's target cannot be known.
std::optional<std::vector<std::filesystem::path>> through_links(
    const LineState& state, std::vector<std::filesystem::path> places,
    std::span<const std::size_t> not_followed = {});

// The files a write to these places reaches: through a process's own names
// for its descriptors and folders, and through the links the line makes
// (but those of `links_not_followed`), whose targets may be such names in
// turn. None where that cannot be known.
std::optional<std::vector<std::filesystem::path>> files_reached(
    LineState& state, const std::vector<std::filesystem::path>& places,
    const Directories& directories, std::span<const std::size_t> links_not_followed = {});

// A place the line writes, or makes a link at, each once (second pass).
void add_place(LineState& state, std::vector<std::filesystem::path>& places,
               const std::filesystem::path& place);
void add_place(LineState& state, std::vector<LinkPlace>& places, const LinkPlace& place);

// The places a command that may change files by its own means names with
// these words (second pass only); `more` when it is given more words when
// it runs (by xargs).
void note_changed_files(LineState& state, std::span<const Word> words,
                        const Directories& directories, bool more);

// Whether a program of the line may have changed the file at this place
// by its own means (see NamedPlaces).
bool may_be_changed(const LineState& state, const std::filesystem::path& place);

// Whether a program of the line may have carried text the line wrote to
// this place (see NamedPlaces).
bool may_carry_written_text(const LineState& state, const std::filesystem::path& place);

// A directory a command runs in (env -C DIR), counted among those the line
// may be in (first pass only).
void add_directory(LineState& state, const Word& target, const Directories& from);

// Where "cd", "pushd" or "popd" leads with the operand at `operand` (none
// past the words), its options read already (first pass only).
void change_directory(LineState& state, const std::vector<Word>& words, std::size_t operand,
                      std::string_view command, const CommandPlace& place);

// Whether a path is a stream a shell would read commands from rather than a
// file: its input however spelled ("/dev//stdin", "/dev/fd/0",
// "/proc/self/fd/0", "/proc/self/root/dev/stdin"), another descriptor, a
// terminal.
bool is_input_stream(const std::filesystem::path& path);

// A variable set, by any means: its name as a word (it may be spliced when
// the line runs) and its value, none when it cannot be known. A number
// (arithmetic, a descriptor) is given as a literal word.
void set_variable(LineState& state, const Word& name, const std::optional<Word>& value,
                  const CommandPlace& place);

// A variable the line may make an array.
void note_array(LineState& state, std::string_view name);

// A variable given an attribute that converts its values (Conversion bits).
void note_conversions(LineState& state, Dialect dialect, std::string_view name,
                      std::uint8_t conversions);

// Whether a variable may be an array when the line runs: one the line may
// make so, or one of the shell's own.
bool may_be_array(const LineState& state, Dialect dialect, std::string_view name);

// An assignment word ("NAME=value", "NAME[i]+=value"), in front of a
// command, alone, or given to export, declare and the like.
void note_assignment(LineState& state, const Word& word, const CommandPlace& place);

// A variable put in the environment of a program by its name, whatever the
// name holds: a call's own environment, env's words. A name that is no shell
// variable's is read by no shell, but for the functions bash imports
// ("BASH_FUNC_ls%%"), and stays in the environment for the programs that
// read it by its name.
void set_environment_variable(LineState& state, const std::string& name, const Word& value,
                              const CommandPlace& place);

// A word "NAME=VALUE" that env, and the programs that set the environment as
// it does (sudo, arch -e, strace -E, ...), put in the environment of the
// program they start: any name without "=" ("BASH_FUNC_ls%%", "a.b"). A name
// the line's expansions give may be any; a word without "=" sets nothing.
void note_environment_word(LineState& state, const Word& word, const CommandPlace& place);

// A text a word may have when the line runs: "*" stands for each part that
// may be any text (a program's output, an unknown value), and a glob stays
// its pattern.
struct PossibleText {
  std::string text;
  bool any_part = false;
  // What the numbers (kDigitsMark) in it may hold: NumberForm bits.
  std::uint8_t number_forms = 0;
};

// Every text a word may have, as far as the values of the line's variables
// can be listed: where the shell splits it, each field it may give.
std::vector<PossibleText> possible_texts(const LineState& state, const Word& word);

// Whether a word known only when the line runs may start with "-" or "+"
// (where the shell splits it, any of its fields), and so be an option.
bool may_be_option(const LineState& state, const Word& word);

// Whether the shell gives a word to its command as one word, whatever the
// line's values: nothing to split, or nothing that splits it (a value that
// leaves no word names nothing, as an empty one does).
bool always_one_field(const LineState& state, const Word& word);

// Every list of words the shell may make of a word (one for a word it does
// not split); none where some split cannot be known, or some text may be
// any.
std::optional<std::vector<std::vector<std::string>>> possible_field_lists(const LineState& state,
                                                                          const Word& word);
// The same, each word with the forms of the numbers it holds.
std::optional<std::vector<std::vector<PossibleText>>> known_field_lists(const LineState& state,
                                                                        const Word& word);

// The values arithmetic text may give (once its expansions, given as the
// word's pieces, have their values), where every name and expansion in it
// holds an integer the line gives it and only "+", "-", "*", "/", "%" and
// parentheses act on them; none where some is not known.
std::optional<std::vector<std::int64_t>> arithmetic_values(const LineState& state,
                                                           const Word& expression, Dialect dialect);

// A variable whose value bash evaluates (as arithmetic, a name, a prompt).
void note_evaluated(LineState& state, std::string_view name);

// A word whose value bash evaluates as arithmetic ("shift $n", "[[ $x -eq
// 1 ]]"): its text read as arithmetic when literal, else its variables
// evaluated (and text a program printed cannot be).
void evaluate_word(LineState& state, const Word& word, const CommandPlace& place);

// A word bash reads as a variable's name, whose subscript it evaluates
// ("unset -v 'a[i]'", "[[ -v name ]]", "printf -v name").
void evaluate_name(LineState& state, const Word& word, const CommandPlace& place);

// The subscripts of literal text ("a[$(date)]"), read as bash evaluates them.
void read_subscripts(LineState& state, std::string_view text, const CommandPlace& place);

// Each name in arithmetic text, and whether it is assigned there.
void for_each_name(std::string_view text,
                   const std::function<void(std::string_view name, bool assigned)>& visit);

// The whole text a simple command's input holds, where its last input
// redirection gives it (a literal here-document or here-string).
std::optional<std::string> input_text(const std::vector<syntax::Redirection>& redirections);

// The text a simple command prints, when its words give it in full: cat of
// a literal here-document or here-string, echo of literal words, printf of
// a literal format of "%s" conversions and a few escapes (see
// known_scripts.cpp); none where a shell's builtins print it apart.
std::optional<std::string> printed_text(const std::vector<Word>& words,
                                        const std::vector<syntax::Redirection>& redirections);

// Gives each write of a simple command the whole text it leaves in its
// file, where the command's words give it (cat with a literal
// here-document, a quoted echo, printf of a literal format) and no function
// of the line by the program's name prints something else.
void give_printed_text(const LineState& state, const std::vector<Word>& words,
                       const std::vector<syntax::Redirection>& redirections,
                       std::vector<OutputRedirection>& writes);

// Scripts the line runs, at these places, and the shell that reads them (or
// starts them, for programs), with a program's arguments.
void note_scripts(LineState& state, const std::vector<std::filesystem::path>& places,
                  ScriptRun::Kind kind, Dialect dialect, const std::vector<Word>& arguments = {},
                  bool sourced = false);

// The files of settings the line's programs read (LineState::settings_read),
// noted as scripts the line runs or folders whose files run, where the line
// writes any file or makes a link; else none can be one it wrote.
void note_settings_read(LineState& state);

// Notes a setting the line gives a program (by its grammar), once.
void note_setting_given(LineState& state, const void* program, const Word& setting);

// Whether the line writes no file, by a redirection or a program's own
// means, as far as the reader follows.
bool writes_nothing(const LineState& state);

// A script a shell reads by a bare name, wherever it finds it.
void note_named_script(LineState& state, const std::string& name, Dialect dialect,
                       bool sourced = false);

// The scripts a shell sources from here on in `state.scripts` and
// `state.runs_by_name` (". file", "source file", the files a shell reads
// as it starts): the first pass reads those whose whole text the line has
// written by now where they run, so that the "cd"s after them lead on from
// where they leave the shell.
void read_where_sourced(LineState& state, std::size_t scripts_from, std::size_t names_from,
                        const CommandPlace& place);

// The files a shell (by its name, without its folder) reads as it starts
// and, as a login shell, as it exits, kept as scripts it sources by name
// where it starts, at `place`.
void note_startup_files(LineState& state, std::string_view shell, Dialect dialect, bool interactive,
                        bool login, bool no_startup_files, const CommandPlace& place);

// The commands xargs runs with items from a file the line writes in full
// (noted as xargs_file_reads), each run read with the items of that text.
void read_xargs_files(LineState& state);

// The scripts the line runs whose whole text it wrote, read as lines of
// their own (as the shell that runs them reads them), once each, after the
// line. Whether, in the first pass, one the line's own shell reads there
// led to a directory the line had not reached: the line's "cd"s lead on
// from it too.
bool read_known_scripts(LineState& state, const CommandPlace& place);

// Text a program may run, read apart as a line of its own from where
// `outer` stands, in the two passes a line is read in (see passes.cpp): the
// scripts it writes and runs, the links it makes and the code its values
// hold too. It spends `outer`'s budget; a program it names by a glob stands
// for the names the pattern may give.
Reading read_apart(LineState& outer, const syntax::List& list, const CommandPlace& place);

// Text a shell expands as a prompt (PS1, "${x@P}"): bash decodes its
// backslash escapes first ("\044" is "$"), other shells do not; what
// either reading expands is read.
void read_prompt(LineState& state, std::string_view text, const CommandPlace& place);

// After a pass: the values of the evaluated and prompted variables judged
// (second pass).
void judge_evaluated(LineState& state, const CommandPlace& place);

}  // namespace vorandel_tools::policy::shell_line
