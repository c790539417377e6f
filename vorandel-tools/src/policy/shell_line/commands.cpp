// One simple command: the program it runs past its wrappers, and what that
// program runs, writes or changes in turn.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <utility>

#include "policy/shell_line/builtins.h"
#include "policy/shell_line/launcher_options.h"
#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/program_table.h"
#include "policy/shell_line/reading.h"
#include "policy/shell_line/shell_options.h"
#include "policy/shell_line/text_programs.h"
#include "policy/shell_line/wrapper_table.h"
#include "policy/shell_line/xargs_input.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;
using util::is_one_of;

// What xargs, find and parallel put in place of this text is known only
// when the command runs.
constexpr std::string_view kFoundFile = "{}";

// Whether a word a command may start with is no program but the shell's own:
// where the reader took it for a program, it misread the line.
bool is_reserved_word(std::string_view text) {
  return is_one_of(
      text, {"{",     "}",   "if",     "then", "else", "elif", "fi",       "do", "done", "while",
             "until", "for", "select", "case", "esac", "in",   "function", "[[", "]]",   "coproc"});
}

// The words with every one holding `marker` made a value known only when
// the command runs; with `line_text`, text the line writes that may be an
// option.
void mark_run_time_values(std::vector<Word>& words, std::size_t from, std::string_view marker,
                          bool line_text = false) {
  for (std::size_t i = from; i < words.size(); ++i) {
    if (words[i].text.find(marker) != std::string::npos) {
      words[i].expands = true;
      words[i].any_output = true;
      if (line_text) words[i].pieces = line_text_word().pieces;
    }
  }
}

// Whether text holds what would make it more than one word, were it read
// as a shell line.
bool has_line_syntax(std::string_view text) {
  return text.find_first_of(" \t\n;&|$`()<>\\'\"") != std::string_view::npos;
}

// The word a program the reader does not know may take for a command to
// run: the word, or the value an option spells after "=" ("--exec=rm");
// none for an option of its own.
std::optional<Word> command_word(const Word& word) {
  const bool option = word.text.starts_with('-') && !has_line_syntax(word.text);
  if (!option) return word;
  const std::size_t equals = word.text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return part_of(word, equals + 1);
}

// Whether a property systemd-run gives its unit only limits or describes
// it (systemd 252's resource control, limits, timeouts and scheduling):
// none of these runs, loads or writes anything.
bool harmless_unit_property(const Word& value) {
  if (!is_literal(value)) return false;
  const std::string_view name = std::string_view(value.text).substr(0, value.text.find('='));
  return name.starts_with("Limit") ||
         is_one_of(name, {"CPUWeight", "StartupCPUWeight", "CPUQuota", "CPUQuotaPeriodSec",
                          "AllowedCPUs", "StartupAllowedCPUs", "AllowedMemoryNodes",
                          "CPUAccounting", "MemoryAccounting", "MemoryMin", "MemoryLow",
                          "MemoryHigh", "MemoryMax", "MemorySwapMax", "TasksAccounting",
                          "TasksMax", "IOAccounting", "IOWeight", "StartupIOWeight", "Nice",
                          "CPUSchedulingPolicy", "CPUSchedulingPriority", "CPUAffinity",
                          "IOSchedulingClass", "IOSchedulingPriority", "OOMScoreAdjust",
                          "TimeoutSec", "TimeoutStartSec", "TimeoutStopSec", "RuntimeMaxSec",
                          "RuntimeRandomizedExtraSec", "Description", "CollectMode",
                          "AccuracySec", "RandomizedDelaySec"});
}

// Whether a word starts with literal text whose first character is no "-"
// and none that braces or a pattern expand.
bool starts_plainly(const Word& word) {
  if (!word.pieces.empty() && word.pieces.front().kind != Piece::Kind::Literal) return false;
  const std::string& text = word.pieces.empty() ? word.text : word.pieces.front().text;
  return !text.empty() && !contains("-*?[{", text.front());
}

// The variables the line knows (the runner's whole environment among them)
// that a program's grammar gives a role, in the order of their names: each
// role's name looked up, or the names its family's prefix starts.
std::vector<const std::string*> variables_read_by(
    const ProgramGrammar& grammar,
    const std::map<std::string, VariableSources, std::less<>>& variables) {
  std::vector<const std::string*> names;
  for (const ValueUse& role : grammar.environment) {
    const bool family = role.name.ends_with('*');
    const std::string_view prefix = role.name.substr(0, role.name.size() - (family ? 1 : 0));
    for (auto found = variables.lower_bound(prefix);
         found != variables.end() &&
         (family ? found->first.starts_with(prefix) : found->first == prefix);
         ++found) {
      names.push_back(&found->first);
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Single-letter shell options that change how commands are read: keyword
// assignments anywhere (-k), history expansion (-H).
bool is_vetted_shell_letter(char letter) { return letter != 'k' && letter != 'H'; }

class CommandReader {
 public:
  CommandReader(LineState& state, std::vector<Word> words, const CommandPlace& place,
                CommandInput input)
      : state_(state),
        words_(std::move(words)),
        place_(place),
        run_in_(place.run_in != nullptr ? *place.run_in : state.directories),
        input_(std::move(input)) {}

  void read(const std::vector<OutputRedirection>& writes);
  void keep_arguments();

 private:
  struct WrapperEffects {
    bool shell_on_input = false;  // sudo -s or -i, doas -s: a shell reading its input
    bool runs_string = false;     // flock, su, runuser and script run a "-c" string
    std::string replaced;         // xargs -I: the text it replaces with its input
  };

  void read_from(std::size_t i, std::size_t wrapper);
  void read_bare_options(std::size_t at, std::span<const BareOption> bare, bool wrapper);
  std::optional<std::vector<Word>> option_words(const std::vector<Word>& words) const;
  std::optional<std::size_t> past_wrapper(std::size_t at);
  std::size_t command_of_operands(std::size_t at, const std::vector<std::size_t>& found);
  std::size_t command_in_place(std::size_t at, std::vector<Word> command);
  std::optional<std::size_t> command_of_daemon(std::size_t at, const WrapperWords& given);
  bool read_launcher_options(const WrapperCommand& wrapper, const WrapperWords& given,
                             std::size_t program);
  const Builtin* builtin_at(std::size_t at) const;
  std::optional<std::size_t> past_precommand(const Builtin& builtin, std::size_t at);
  void read_builtin_command(const Builtin& builtin, std::size_t at);
  bool starts_subcommand(const WrapperCommand& wrapper, std::size_t at);
  std::optional<WrapperEffects> read_wrapper_options(std::string_view name,
                                                     const std::vector<WrapperOption>& options);
  void read_program(std::size_t at, const std::vector<OutputRedirection>& writes);

  void read_string(const Word& string, Dialect dialect, bool repeats = false);
  void read_shell_arguments(std::string_view shell, std::size_t i);
  void read_script(const Word& script, Dialect dialect, bool sourced = false);
  void read_find_actions(std::size_t i);
  std::optional<std::vector<std::string>> find_starts(std::size_t i) const;
  std::optional<std::vector<std::string>> places_of_starts(const std::vector<std::string>& starts,
                                                           bool absolute) const;
  static std::vector<Word> found_at(std::vector<Word> command, const std::string& start);
  void record_tee_files(std::size_t i);
  void note_changes(std::string_view name, std::size_t at, bool shell_or_builtin);
  void note_links(std::string_view name, std::size_t at);
  void read_eval(std::size_t i, bool repeats = false);
  void read_parallel(std::size_t first, std::size_t end);
  bool read_xargs_runs(std::size_t at, std::size_t program,
                       const std::vector<WrapperOption>& options);
  bool xargs_reads_line_text(std::size_t at, const std::vector<WrapperOption>& options) const;
  void note_program(std::size_t at, bool shell);
  void note_run(std::size_t at, std::vector<Word> arguments);
  void note_wrapper_run(std::size_t at);
  std::vector<Word> arguments_of(std::size_t at) const;
  void judge_arguments(std::size_t at, const std::vector<std::size_t>* only = nullptr);
  void read_by_grammar(const ProgramGrammar& grammar, const std::string& name, std::size_t at);
  bool read_for_each_value(std::size_t at);
  void read_value_run(const ValueRun& run);
  std::vector<Word> settings_given(const ProgramGrammar& grammar) const;
  void read_input_commands(const ProgramGrammar& grammar, const ProgramReading& reading,
                           const std::vector<Word>& words);
  // What it reads: its own input, else what the command that starts it reads.
  const CommandInput* input() const { return input_.given() ? &input_ : place_.input; }
  void read_environment_of(const ProgramGrammar& grammar);
  void spell_out_given_words(const ProgramGrammar& grammar, const std::string& name, std::size_t at,
                             std::span<const Word> settings);
  void note_settings_files(const ProgramGrammar& grammar);
  bool reads_its_words(std::string_view name) const;
  bool may_run_danger(const PossibleText& text);
  bool names_danger(const std::string& text);
  void judge_options(std::string_view name, std::size_t i);
  bool subcommand_globs(std::string_view name, std::size_t at);
  void add_expanded_texts(const std::string& name, std::size_t first);

  CommandPlace nested() const {
    CommandPlace inner = place_;
    inner.nesting = place_.nesting + 1;
    inner.run_in = &run_in_;
    // What it starts reads what it reads.
    inner.input = input();
    return inner;
  }
  std::vector<std::size_t> operands(std::size_t from) const;

  LineState& state_;
  std::vector<Word> words_;
  const CommandPlace& place_;
  Directories run_in_;
  // Its own input, where the line gives it one.
  CommandInput input_;
  // xargs gives the program more arguments, read from its input.
  bool appends_ = false;
  // The program starts as a login shell (exec -l, exec -a -name, zsh's "-").
  bool login_ = false;
  // A precommand that never runs a function started it (builtin, command).
  bool skips_functions_ = false;
  // A precommand before it started a program outside the shell (zsh's command).
  bool skips_builtins_ = false;
  // The run by name noted for the program (its index), and where the
  // program stands: the words after it are its arguments.
  std::optional<std::pair<std::size_t, std::size_t>> named_run_;
  // The redirections of the command.
  const std::vector<OutputRedirection>* writes_ = nullptr;
  // It reads the command again with an option whose glued value may be no
  // text given alone (see read_bare_options): words that end where a value
  // should be then start nothing, as the program refuses them.
  bool bare_reading_ = false;
  // The program read by its grammar, whose settings the values read give.
  const ProgramGrammar* grammar_ = nullptr;
};

void CommandReader::read(const std::vector<OutputRedirection>& writes) {
  for (const auto& write : writes)
    record_write(state_, write.target, state_.directories, write.text);
  writes_ = &writes;
  read_from(0, 0);
}

// Reads the command from its word `i` on, past the wrappers to its program;
// `wrapper` is the wrapper the word comes after.
void CommandReader::read_from(std::size_t i, std::size_t wrapper) {
  while (i < words_.size() && (is_literal(words_[i]) || !words_[i].found_program.empty())) {
    const Builtin* builtin = builtin_at(i);
    if (builtin != nullptr && builtin->as_program) {
      // zsh/files' builtins do what the programs of their names do.
      words_[i].text = std::string(program_of(*builtin));
      break;
    }
    const auto next =
        builtin != nullptr && builtin->precommand ? past_precommand(*builtin, i) : past_wrapper(i);
    if (!next) return;
    if (*next == i) break;
    wrapper = i;
    i = *next;
  }
  if (i >= words_.size()) {
    if (!appends_) return;
    // xargs without a command runs echo with what it reads; another wrapper
    // under it starts what its input names.
    if (normalize_program_name(words_[wrapper].text) != "xargs") {
      state_.opaque();
      return;
    }
    words_.push_back(literal_word("echo"));
  }
  read_program(i, *writes_);
}

// A value glued to its letter that may be no text when the line runs leaves
// the program taking the next word for it ("-m$msg" of an empty msg is
// "-m"): the command is read so too, from the wrapper or the program at
// `at`, each such word in turn the options alone.
void CommandReader::read_bare_options(std::size_t at, std::span<const BareOption> bare,
                                      bool wrapper) {
  for (const BareOption& option : bare) {
    if (option.word >= words_.size()) continue;
    if (!state_.spend(words_.size() - at)) {
      state_.opaque();
      return;
    }
    CommandReader again(*this);
    again.bare_reading_ = true;
    again.named_run_.reset();
    again.words_[option.word] = literal_word(words_[option.word].text.substr(0, option.length));
    if (wrapper) {
      again.read_from(at, at);
    } else {
      again.read_program(at, *writes_);
    }
    again.keep_arguments();
  }
}

// The words as a program reads its options from them, where an option's
// value holds an unquoted expansion the shell splits: a word that always
// makes one field is read as that field ("--exclude=$ex", "--exclude $ex" of
// ex=build). None where no word is such.
std::optional<std::vector<Word>> CommandReader::option_words(const std::vector<Word>& words) const {
  std::optional<std::vector<Word>> read;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    // Options whose own part is written out, and the values that may follow
    // them.
    if (is_literal(word) || !may_split(word) || (is_option_word(word) && plain_head(word) < 2) ||
        !always_one_field(state_, word)) {
      continue;
    }
    if (!read) read = words;
    (*read)[i] = unsplit(word);
  }
  return read;
}

// The index of the program a wrapper starts; the index itself when the word
// is no wrapper; none when it starts nothing that can be read further (the
// line is made opaque where that is unknown).
std::optional<std::size_t> CommandReader::past_wrapper(std::size_t at) {
  const WrapperCommand* wrapper =
      find_wrapper_command(normalize_program_name(words_[at].text).value_or(""),
                           at + 1 < words_.size() ? words_[at + 1].text : std::string());
  if (wrapper == nullptr) return at;
  note_wrapper_run(at);
  // By the name the table knows it by, whichever it goes by here.
  const std::string_view name = wrapper->name;
  if (!wrapper->subcommand.empty() && !starts_subcommand(*wrapper, at)) return at;
  const auto split_read = option_words(words_);
  const WrapperWords given = read_wrapper_words(*wrapper, split_read ? *split_read : words_, at);
  // What the wrapper's words cost to read, once per wrapper: a chain of
  // wrappers that read every word after them stays within the budget.
  if (!state_.spend(wrapper->options.permutes ? words_.size() - at : given.first_operand - at)) {
    state_.opaque();
    return std::nullopt;
  }
  if (given.unknown) {
    // Read with an option alone, words that end where its value should be
    // start nothing.
    if (!(bare_reading_ && given.refused)) state_.opaque();
    return std::nullopt;
  }
  read_bare_options(at, given.bare_options, true);
  for (const Word& assignment : given.assignments) note_environment_word(state_, assignment, place_);
  const auto effects = read_wrapper_options(name, given.options);
  if (!effects) return std::nullopt;
  std::size_t program = given.first_operand;
  if (!read_launcher_options(*wrapper, given, program)) return std::nullopt;
  if (name == "start-stop-daemon") return command_of_daemon(at, given);
  if (name == "flock") {
    // flock FILE -c STRING, after the file.
    const std::size_t after_file = program + 1;
    if (after_file < words_.size() && is_one_of(words_[after_file].text, {"-c", "--command"})) {
      if (after_file + 1 < words_.size()) {
        read_string(words_[after_file + 1], state_.sh_dialect);
      } else {
        state_.opaque();
      }
      return std::nullopt;
    }
    if (after_file < words_.size() && words_[after_file].text.starts_with("--command=")) {
      read_string(part_of(words_[after_file], 10), state_.sh_dialect);
      return std::nullopt;
    }
  }
  if (effects->runs_string) return std::nullopt;
  if (name == "chroot") {
    state_.opaque();
    run_in_.reset();
  }
  if (name == "choom" ||
      (name == "runuser" &&
       std::any_of(given.options.begin(), given.options.end(), [](const WrapperOption& option) {
         return is_option(option, {"u", "--user"});
       }))) {
    // choom -n N COMMAND, runuser -u USER COMMAND: the words that are no
    // options, in order.
    return command_of_operands(at, given.operands);
  }
  if (name == "sg") {
    // sg GROUP [-c] COMMAND runs COMMAND, one word, as "sh -c" does; the
    // words after it go nowhere. Without one it starts a shell that reads
    // its input.
    std::size_t command = program + 1;
    if (command < words_.size() && words_[command].text == "-c") ++command;
    if (command < words_.size()) {
      read_string(words_[command], state_.sh_dialect);
    } else {
      state_.opaque();
    }
    return std::nullopt;
  }
  if (is_one_of(name, {"su", "runuser", "script"})) {
    // Without a command string these start a shell that reads its input.
    state_.opaque();
    return std::nullopt;
  }
  if (name == "parallel") {
    read_parallel(program, words_.size());
    return std::nullopt;
  }
  if (name == "watch" &&
      std::none_of(given.options.begin(), given.options.end(), [](const WrapperOption& option) {
        return is_option(option, {"x", "--exec"});
      })) {
    read_eval(program);  // sh -c with the operands joined
    return std::nullopt;
  }
  if (name == "xargs") {
    if (read_xargs_runs(at, program, given.options)) return std::nullopt;
    appends_ = true;
    const bool line_text = xargs_reads_line_text(at, given.options);
    if (!effects->replaced.empty()) {
      mark_run_time_values(words_, program, effects->replaced, line_text);
    } else if (line_text) {
      words_.push_back(line_text_word());
    }
  }
  program = std::min(program + wrapper->leading_operands, words_.size());
  const bool ends_first = std::any_of(
      given.options.begin(), given.options.end(),
      [&](const WrapperOption& option) { return is_one_of(option.name, wrapper->ending_options); });
  if ((effects->shell_on_input || (wrapper->shell_without_program && !ends_first)) &&
      program >= words_.size()) {
    state_.opaque();
  }
  return program;
}

// The command a wrapper that takes its options among the command's words
// starts: those words that are no options, in order. Mostly they follow the
// options; else they are gathered, at a cost.
std::size_t CommandReader::command_of_operands(std::size_t at,
                                               const std::vector<std::size_t>& found) {
  const bool in_order = !found.empty() && found.back() == words_.size() - 1 &&
                        found.back() - found.front() + 1 == found.size();
  if (in_order) return found.front();
  if (found.empty()) return words_.size();
  std::vector<Word> command;
  for (const std::size_t operand : found) command.push_back(words_[operand]);
  return command_in_place(at, std::move(command));
}

// The words after the wrapper at `at` made `command`; the index of its
// program.
std::size_t CommandReader::command_in_place(std::size_t at, std::vector<Word> command) {
  words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(at + 1), words_.end());
  words_.insert(words_.end(), std::make_move_iterator(command.begin()),
                std::make_move_iterator(command.end()));
  return at + 1;
}

// start-stop-daemon starts a program only with --start: the one --startas
// names, else --exec, given the words that are no options.
std::optional<std::size_t> CommandReader::command_of_daemon(std::size_t at,
                                                            const WrapperWords& given) {
  const auto value_of = [&](std::initializer_list<std::string_view> names) -> std::optional<Word> {
    for (const WrapperOption& option : given.options) {
      if (is_option(option, names) && option.value) return option.value;
    }
    return std::nullopt;
  };
  const bool starts =
      std::any_of(given.options.begin(), given.options.end(), [](const WrapperOption& option) {
        return is_option(option, {"S", "--start"});
      });
  auto program = value_of({"a", "--startas"});
  if (!program) program = value_of({"x", "--exec"});
  if (!starts || !program) return std::nullopt;
  std::vector<Word> command = {std::move(*program)};
  for (const std::size_t operand : given.operands) command.push_back(words_[operand]);
  return command_in_place(at, std::move(command));
}

// What a launcher's options do besides starting its command (see
// launcher_options.h): the files they write, from where the launcher runs
// and from where its command does; the lines they run; the environment they
// give it; the files and variables it takes more options from, which the
// line may write or set.
// False when that is not read.
bool CommandReader::read_launcher_options(const WrapperCommand& wrapper, const WrapperWords& given,
                                          std::size_t program) {
  const std::optional<std::string> program_name =
      program < words_.size() ? std::optional(words_[program].text) : std::nullopt;
  const LauncherEffects effects = launcher_effects(wrapper, given.options, program_name);
  const bool set_by_line =
      std::any_of(effects.option_variables.begin(), effects.option_variables.end(),
                  [&](std::string_view variable) { return state_.variables.contains(variable); });
  if (effects.unreadable || set_by_line) {
    state_.opaque();
    return false;
  }
  for (const std::string& file : effects.option_files)
    state_.runs_by_name.push_back({file, ScriptRun::Kind::AsIs, place_.dialect});
  for (const Word& assignment : effects.assignments) note_environment_word(state_, assignment, place_);
  for (const Word& file : effects.written) record_write(state_, file, run_in_, std::nullopt);
  for (const Word& string : effects.strings) read_string(string, state_.sh_dialect);
  if (effects.directory) {
    add_directory(state_, *effects.directory, run_in_);
    run_in_ = places_of(*effects.directory, run_in_);
    for (const Word& file : effects.written) record_write(state_, file, run_in_, std::nullopt);
  }
  return true;
}

// What a wrapper's options do to the reading: where its program runs, what
// strings it runs itself, which words it fills in when it runs. None when it
// starts nothing that can be read further.
std::optional<CommandReader::WrapperEffects> CommandReader::read_wrapper_options(
    std::string_view name, const std::vector<WrapperOption>& options) {
  WrapperEffects effects;
  for (const WrapperOption& option : options) {
    const auto value = [&]() { return option.value.value_or(Word{}); };
    if ((name == "env" && is_option(option, {"S", "--split-string"})) ||
        (name == "sudo" && is_option(option, {"e", "--edit"}))) {
      // env -S splits a string of its own; sudo -e edits the files it is given.
      state_.opaque();
      return std::nullopt;
    }
    if ((name == "fakeroot" && is_option(option, {"l", "--lib", "f", "--faked"})) ||
        (name == "ld.so" && is_option(option, {"--preload", "--audit", "--argv0"})) ||
        (name == "dbus-run-session" && is_option(option, {"--dbus-daemon", "--config-file"}))) {
      // What runs is not only the program read: a library loaded into it,
      // the name it is started by (a multi-call program's choice), a daemon
      // of the caller's choosing beside it, or a bus configured to start
      // services and write where its file says. fakeroot's shell also
      // evaluates its library's name as code.
      state_.opaque();
      return std::nullopt;
    }
    if (name == "fakeroot" && is_option(option, {"i", "s"})) {
      // fakeroot's shell evaluates the name of the file its daemon loads
      // (-i) or saves to (-s) as code; -s empties that file and writes the
      // daemon's database there when the program ends.
      if (!reads_as_itself(value())) {
        state_.opaque();
        return std::nullopt;
      }
      if (is_option(option, {"s"})) record_write(state_, value(), run_in_, std::nullopt);
    }
    if (name == "env" && is_option(option, {"u", "--unset"})) note_started_without(state_, value());
    if ((name == "env" && is_option(option, {"C", "--chdir"})) ||
        (name == "sudo" && is_option(option, {"D", "--chdir"})) ||
        (name == "uv" && is_option(option, {"--directory"})) ||
        (name == "bun" && is_option(option, {"--cwd"}))) {
      add_directory(state_, value(), run_in_);
      run_in_ = places_of(value(), run_in_);
    }
    if ((name == "sudo" && is_option(option, {"R", "--chroot"})) ||
        (name == "unshare" && is_option(option, {"R", "--root", "w", "--wd"})) ||
        (name == "nsenter" && is_option(option, {"r", "--root", "w", "--wd"}))) {
      // Below another root, or in another directory, every place the
      // program names lands elsewhere.
      state_.opaque();
      run_in_.reset();
    }
    if (name == "systemd-run" && is_option(option, {"p", "--property", "--timer-property"}) &&
        !harmless_unit_property(value())) {
      // A unit's property may run commands of its own (ExecStartPre=), set
      // the environment (Environment=) or write files (StandardOutput=file:).
      state_.opaque();
      return std::nullopt;
    }
    if ((name == "sudo" && is_option(option, {"s", "i", "--shell", "--login"})) ||
        (name == "doas" && is_option(option, {"s"})) ||
        (name == "systemd-run" && is_option(option, {"S", "--shell"}))) {
      effects.shell_on_input = true;
    }
    if (name == "xargs" && is_option(option, {"I", "i", "--replace"}) && option.value &&
        !is_literal(*option.value)) {
      // Text known only when the line runs, which any word may hold.
      state_.opaque();
      return std::nullopt;
    }
    if (name == "xargs" && is_option(option, {"I", "i", "--replace"})) {
      effects.replaced = option.value ? option.value->text : std::string(kFoundFile);
    }
    if (is_one_of(name, {"flock", "su", "runuser", "script"}) &&
        is_option(option, {"c", "C", "--command", "--session-command"})) {
      read_string(value(), state_.sh_dialect);
      effects.runs_string = true;
    }
    if (is_one_of(name, {"su", "runuser"}) && is_option(option, {"s", "--shell"})) {
      const auto shell = normalize_program_name(value().text);
      if (!is_literal(value()) || !shell || !is_shell_program(*shell)) state_.opaque();
    }
    if (name == "strace" && is_option(option, {"o", "--output"}) &&
        (value().text.starts_with('|') || value().text.starts_with('!'))) {
      // The trace goes to a command.
      read_string(part_of(value(), 1), state_.sh_dialect);
    }
  }
  return effects;
}

// Whether the subcommand that makes the program a wrapper ("uv run") follows
// it. Options of the program's own before the subcommand leave that unknown.
bool CommandReader::starts_subcommand(const WrapperCommand& wrapper, std::size_t at) {
  const std::size_t next = at + 1;
  if (next >= words_.size()) return false;
  if (words_[next].text == wrapper.subcommand) return true;
  if (words_[next].text.starts_with('-') &&
      std::any_of(words_.begin() + static_cast<std::ptrdiff_t>(next), words_.end(),
                  [&](const Word& word) { return word.text == wrapper.subcommand; })) {
    state_.opaque();
  }
  return false;
}

void CommandReader::read_program(std::size_t at, const std::vector<OutputRedirection>& writes) {
  const Word& program = words_[at];
  // A program known only when the line runs; zsh's "=name" runs the
  // program name, wherever it finds it.
  const bool by_pattern = state_.programs_by_pattern && program.globs && !program.expands;
  if ((!is_literal(program) && program.found_program.empty() && !by_pattern) ||
      (!program.quoted && program.text.starts_with('=')) ||
      (by_pattern && path_may_name_destructive_program_or_shell(program.text))) {
    state_.opaque();
    return;
  }
  // A name of blanks alone is still a program bash looks for.
  const std::string name = normalize_program_name(program.text).value_or("");
  if (place_.shell_syntax && !program.quoted && is_reserved_word(program.text)) {
    state_.opaque();
  }
  const bool shell = is_shell_program(name);
  note_program(at, shell);
  if (state_.functions.contains(program.text)) {
    for (std::size_t arg = at + 1; arg < words_.size(); ++arg) {
      set_variable(state_, literal_word("@"), words_[arg], place_);
    }
  }
  if (state_.judging()) {
    std::string text = name;
    for (std::size_t arg = at + 1; arg < words_.size(); ++arg) text += " " + words_[arg].text;
    for (const auto& write : writes) text += " " + write.op + " " + write.target.text;
    // Every command's text is matched against the rules: their sum is bounded.
    if (!state_.spend(text.size())) {
      state_.opaque();
      return;
    }
    state_.out.commands.push_back({std::move(text), place_.in_shell_line});
  }
  // Options and settings that decide danger are judged in the second pass.
  if (state_.judging() && options_decide_danger(name)) {
    judge_options(name, at + 1);
    add_expanded_texts(name, at + 1);
  }
  if (state_.judging() && options_decide_danger(name) && subcommand_globs(name, at)) {
    state_.opaque();
  }

  const Builtin* builtin = builtin_at(at);
  const bool runs_builtin = builtin != nullptr && !builtin->as_program;
  note_links(name, at);
  note_changes(name, at, shell || runs_builtin);
  if (shell) {
    read_shell_arguments(name, at + 1);
  } else if (name == "find") {
    read_find_actions(at + 1);
  } else if (name == "tee") {
    record_tee_files(at + 1);
  } else if (const auto awks = awks_named(name)) {
    read_awk_arguments(state_, *awks, std::span(words_).subspan(at + 1), appends_, place_, run_in_);
  } else if (const auto seds = seds_named(state_, name)) {
    read_sed_arguments(state_, *seds, std::span(words_).subspan(at + 1), appends_, place_, run_in_);
  } else if (runs_builtin) {
    read_builtin_command(*builtin, at);
  } else if (const ProgramGrammar* grammar = find_program_grammar(name)) {
    read_by_grammar(*grammar, name, at);
  } else if (at + 1 < words_.size() &&
             !leaves_arguments_alone(name, std::span(words_).subspan(at + 1))) {
    judge_arguments(at);
  }
}

// A program whose grammar the reader knows (see program_grammar.h): the
// variables of its environment the line sets and the files of settings the
// line may write are read whatever its words; its words are read as it
// reads them, the rules given the command as it reads it, and each command
// an option's value runs is read as the command it is. Where its words are
// not all read, a program that starts commands may start one the reader
// cannot tell (an option its table does not list), and the line is
// unreadable; the words are judged as an unknown program's besides, unless
// what the grammar read of them tells they run nothing.
void CommandReader::read_by_grammar(const ProgramGrammar& grammar, const std::string& name,
                                    std::size_t at) {
  grammar_ = &grammar;
  read_environment_of(grammar);
  note_settings_files(grammar);
  if (grammar.starts_shell_on_input) {
    state_.opaque();
    return;
  }
  if (!grammar.runs_as.empty()) {
    std::vector<Word> command = {literal_word(std::string(grammar.runs_as))};
    command.insert(command.end(), words_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                   words_.end());
    // What xargs adds, which may be any word.
    if (appends_) command.push_back(unknown_word());
    CommandPlace inner = nested();
    inner.shell_syntax = false;
    take_command(state_, std::move(command), {}, inner);
    return;
  }
  // What xargs adds may be any word, an option among them.
  std::vector<Word> with_added;
  if (appends_) {
    with_added = words_;
    with_added.push_back(unknown_word());
  }
  const std::vector<Word>& given = appends_ ? with_added : words_;
  const auto split_read = option_words(given);
  const std::vector<Word>& words = split_read ? *split_read : given;
  const std::vector<Word> settings = settings_given(grammar);
  const ProgramReading reading =
      read_program_words(grammar, name, words, at, settings,
                         [&](const Word& word) { return may_be_option(state_, word); });
  // Read with an option alone, words that end where its value should be
  // start nothing.
  if (bare_reading_ && reading.refused) return;
  read_bare_options(at, reading.bare_options, false);
  if (reading.unknown) {
    if (unread_words_may_start_commands(grammar, reading)) {
      if (!appends_ && !reading.unlisted && read_for_each_value(at)) return;
      state_.opaque();
    }
    // Whether it reads commands from the input it is given, and which, its
    // words would tell.
    if (input_commands_of(grammar, reading) != nullptr && input() != nullptr) state_.opaque();
    // What the options read before run all the same; a subcommand not
    // listed may be a program along PATH, which a file the line writes by
    // that name may be.
    for (const ValueRun& run : reading.runs) read_value_run(run);
    if (!reading.unlisted_subcommand.empty() && !grammar.external_prefix.empty()) {
      state_.runs_by_name.push_back(
          {std::string(grammar.external_prefix) + reading.unlisted_subcommand,
           ScriptRun::Kind::Program, place_.dialect});
    }
    // Without what xargs adds, the words the line gives may be all read.
    const bool alone = appends_ ? leaves_arguments_alone(name, std::span(words_).subspan(at + 1))
                                : leaves_arguments_alone(name, reading);
    if (appends_) spell_out_given_words(grammar, name, at, settings);
    if (at + 1 < words_.size() && !alone) judge_arguments(at);
    return;
  }
  // A word known only when the line runs that may be an option naming a
  // file of settings: a file the line writes anywhere may be one.
  const auto may_be_option = [&](const Word& word) {
    if (is_literal(word)) return false;
    const std::vector<PossibleText> texts = possible_texts(state_, word);
    return std::any_of(texts.begin(), texts.end(), [](const PossibleText& text) {
      return text.any_part || text.text.find('-') != std::string::npos;
    });
  };
  if (reading.settings_anywhere && std::any_of(words_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                               words_.end(), may_be_option)) {
    state_.settings_folders.emplace_back();
  }
  if (state_.judging()) {
    std::string written = name;
    for (std::size_t arg = at + 1; arg < words_.size(); ++arg) written += " " + words_[arg].text;
    if (reading.spelled_out != written) {
      if (!state_.spend(reading.spelled_out.size())) {
        state_.opaque();
        return;
      }
      state_.out.commands.push_back({reading.spelled_out, place_.in_shell_line});
    }
  }
  for (const ValueRun& run : reading.runs) read_value_run(run);
  if (!reading.command.empty()) {
    std::vector<Word> command = reading.command;
    if (appends_) command.push_back(unknown_word());
    CommandPlace inner = nested();
    inner.shell_syntax = false;
    take_command(state_, std::move(command), {}, inner);
  }
  read_input_commands(grammar, reading, words);
  if (reading.operand_role == OperandUse::Judged) judge_arguments(at);
  if (reading.operand_role == OperandUse::JudgedNames) judge_arguments(at, &reading.operands);
  if (reading.operand_role == OperandUse::Settings) {
    for (const std::size_t operand : reading.operands) {
      if (operand < words_.size()) read_value_run({Use::Settings, words_[operand]});
    }
  }
}

// A program that starts commands, given words known only when the line
// runs where an option or its subcommand may stand: where the line gives
// each such word values it can list ("for c in status log; do git $c;
// done", "z status" of "z() { git "$@"; }", "gcc $CFLAGS -c x.c" of
// "CFLAGS=-O2"), the command is read once for each list of them, as its
// program reads it. False where a word's values cannot be listed, or are
// too many to read each.
bool CommandReader::read_for_each_value(std::size_t at) {
  constexpr std::size_t kMostReadings = 16;
  // Each word's lists of fields, where the line gives it values.
  std::vector<std::pair<std::size_t, std::vector<std::vector<std::string>>>> varied;
  std::size_t readings = 1;
  for (std::size_t i = at + 1; i < words_.size(); ++i) {
    if (is_literal(words_[i])) continue;
    auto lists = possible_field_lists(state_, words_[i]);
    if (!lists) {
      if (may_be_option(state_, words_[i])) return false;
      continue;
    }
    if (lists->empty()) return false;
    // "$@" of no parameters gives no word at all, quoted or not.
    std::vector<const Piece*> pieces;
    for (const Piece& piece : words_[i].pieces) {
      if (piece.kind != Piece::Kind::Literal || !piece.text.empty()) pieces.push_back(&piece);
    }
    if (pieces.size() == 1 && pieces.front()->kind == Piece::Kind::Variable &&
        pieces.front()->text == "@") {
      for (auto& fields : *lists) {
        if (fields.size() == 1 && fields.front().empty()) fields.clear();
      }
    }
    readings *= lists->size();
    if (readings > kMostReadings) return false;
    varied.emplace_back(i, std::move(*lists));
  }
  if (varied.empty() || !state_.spend(readings * (words_.size() - at))) return false;
  std::vector<std::size_t> choice(varied.size(), 0);
  for (std::size_t reading = 0; reading < readings; ++reading) {
    std::vector<Word> command;
    std::size_t next = 0;
    for (std::size_t i = at; i < words_.size(); ++i) {
      if (next < varied.size() && varied[next].first == i) {
        for (const std::string& field : varied[next].second[choice[next]]) {
          command.push_back(literal_word(field));
        }
        ++next;
      } else {
        command.push_back(words_[i]);
      }
    }
    CommandPlace same = place_;
    same.shell_syntax = false;
    take_command(state_, std::move(command), {}, same, input_);
    // The next list of values, as an odometer turns.
    for (std::size_t digit = 0; digit < choice.size(); ++digit) {
      if (++choice[digit] < varied[digit].second.size()) break;
      choice[digit] = 0;
    }
  }
  return true;
}

// The commands a program reads from its input (see InputCommands): the
// text the line gives it, read; a file "<" names, the program's own file of
// commands; any other input the line hands it, not known.
void CommandReader::read_input_commands(const ProgramGrammar& grammar,
                                        const ProgramReading& reading,
                                        const std::vector<Word>& words) {
  const InputCommands input_commands = input_commands_of(grammar, reading);
  const InputReading commands = input_commands == nullptr || reading.restricted
                                    ? InputReading{}
                                    : input_commands(reading, words);
  const CommandInput* given = input();
  if (commands.read == nullptr || given == nullptr) return;
  if (given->text) {
    // Read as if on a terminal.
    for (const ValueRun& run : commands.read(literal_word(*given->text))) read_value_run(run);
  } else if (commands.terminal_only) {
    return;
  } else if (given->file && !commands.text_only) {
    read_value_run({Use::Settings, *given->file});
  } else {
    state_.opaque();
  }
}

// What xargs adds to a program's words may be any word, which leaves them
// not all read; the words the line gives are read as the program reads
// them all the same, so that the rules see what they hold whatever xargs
// adds ("xargs git clean -fd" is "git clean -f -d" and more). What their
// options run is read with the rest (ProgramReading::runs).
void CommandReader::spell_out_given_words(const ProgramGrammar& grammar, const std::string& name,
                                          std::size_t at, std::span<const Word> settings) {
  const ProgramReading given = read_program_words(grammar, name, words_, at, settings);
  if (given.unknown || !state_.judging()) return;
  std::string written = name;
  for (std::size_t arg = at + 1; arg < words_.size(); ++arg) written += " " + words_[arg].text;
  if (given.spelled_out == written) return;
  if (!state_.spend(given.spelled_out.size())) {
    state_.opaque();
    return;
  }
  state_.out.commands.push_back({given.spelled_out, place_.in_shell_line});
}

// A command a program runs, from a value the line gives it, by its role.
void CommandReader::read_value_run(const ValueRun& run) {
  if (run.read != nullptr) {
    // Read in the program's syntax once its text is known.
    for (const PossibleText& text : possible_texts(state_, run.text)) {
      if (text.any_part) {
        state_.opaque();
        return;
      }
      for (const ValueRun& known : run.read(literal_word(text.text))) read_value_run(known);
    }
    return;
  }
  switch (run.use) {
    case Use::Text:
      return;
    case Use::ShellLine:
      read_string(run.text, state_.sh_dialect);
      return;
    case Use::Program:
    case Use::ProgramWords:
    case Use::CommandWords:
    case Use::RemoteShell: {
      // A program of no name (a variable set to nothing) is none.
      if (is_literal(run.text) && run.text.text.empty()) return;
      std::vector<Word> command;
      if (run.use == Use::Program || !is_literal(run.text)) {
        command.push_back(run.text);
      } else if (const auto split = split_command_words(run.text.text)) {
        for (const std::string& word : *split) command.push_back(literal_word(word));
      } else {
        state_.opaque();
        return;
      }
      if (command.empty()) return;
      // The words the program gives it, which the line does not choose.
      if (run.use == Use::Program || run.use == Use::ProgramWords) {
        command.push_back(unknown_word());
      }
      CommandPlace inner = nested();
      inner.shell_syntax = false;
      take_command(state_, std::move(command), {}, inner);
      return;
    }
    case Use::Settings: {
      const auto places = is_literal(run.text) ? places_of(run.text, run_in_) : std::nullopt;
      if (!places) {
        state_.opaque();
        return;
      }
      if (run.text.text.ends_with('/')) {
        // A folder whose every file may run.
        for (const fs::path& place : *places) state_.settings_folders.push_back(folder_key(place));
        return;
      }
      note_scripts(state_, *places, ScriptRun::Kind::AsIs, place_.dialect);
      return;
    }
    case Use::Programs: {
      const auto places = is_literal(run.text) ? places_of(run.text, run_in_) : std::nullopt;
      if (!places) {
        state_.opaque();
        return;
      }
      // A prefix of names ("-B/opt/cross/x86_64-"), or a folder given
      // without its "/", lies below the folder it names or is in.
      const bool folder = run.text.text.ends_with('/');
      for (const fs::path& place : *places) {
        state_.settings_folders.push_back(folder_key(folder ? place : place.parent_path()));
      }
      return;
    }
    case Use::Unreadable:
      state_.opaque();
      return;
    case Use::Setting:
      if (grammar_ != nullptr) note_setting_given(state_, grammar_, run.text);
      return;
    case Use::SpelledOut:
      if (!state_.judging()) return;
      if (!state_.spend(run.text.text.size())) {
        state_.opaque();
        return;
      }
      state_.out.commands.push_back({run.text.text, place_.in_shell_line});
      return;
  }
}

}  // namespace

void note_setting_given(LineState& state, const void* program, const Word& setting) {
  const bool known = is_literal(setting);
  const bool seen = std::any_of(
      state.settings_given.begin(), state.settings_given.end(), [&](const GivenSetting& given) {
        return given.program == program && given.setting.text == setting.text &&
               is_literal(given.setting) == known;
      });
  if (!seen) state.settings_given.push_back({program, setting});
}

namespace {

// The settings the line gives the program by any road, each once (see
// Use::Setting).
std::vector<Word> CommandReader::settings_given(const ProgramGrammar& grammar) const {
  std::vector<Word> settings;
  for (const GivenSetting& given : state_.settings_given) {
    if (given.program == &grammar) settings.push_back(given.setting);
  }
  return settings;
}

// The variables of the program's environment that name commands or
// settings, wherever the line sets them (an assignment, export, env): each
// value the line gives one is read by its role. The program may not see
// one the line does not export, or sets after it: each counts all the same.
void CommandReader::read_environment_of(const ProgramGrammar& grammar) {
  auto& reading = state_.environments_in_reading;
  if (grammar.environment.empty() ||
      std::find(reading.begin(), reading.end(), &grammar) != reading.end()) {
    return;
  }
  reading.push_back(&grammar);
  const auto value_word = [&](const std::string& variable) {
    Word value = literal_word("$" + variable);
    value.expands = true;
    value.variables = {variable};
    value.pieces = {{Piece::Kind::Variable, variable, place_.dialect}};
    return value;
  };
  for (const std::string* name : variables_read_by(grammar, state_.variables)) {
    const std::string& variable = *name;
    const ValueUse* role = environment_role(grammar, variable);
    std::vector<PossibleText> texts = possible_texts(state_, value_word(variable));
    // A variable of a family names its value's pair ("GIT_CONFIG_KEY_0"
    // and "GIT_CONFIG_VALUE_0"): read as "KEY=VALUE".
    if (!role->paired.empty()) {
      const std::string suffix = variable.substr(role->name.size() - 1);
      const std::vector<PossibleText> pairs =
          possible_texts(state_, value_word(std::string(role->paired) + suffix));
      std::vector<PossibleText> joined;
      for (const PossibleText& key : texts) {
        for (const PossibleText& value : pairs) {
          joined.push_back({key.text + "=" + value.text, key.any_part || value.any_part, 0});
        }
      }
      texts = std::move(joined);
    }
    for (const PossibleText& text : texts) {
      if (role->named) {
        // The reader tells by the name whether a value not known matters.
        Word named = literal_word(variable + "=" + text.text);
        named.expands = text.any_part;
        for (const ValueRun& run : role->read(named)) read_value_run(run);
        continue;
      }
      if (text.any_part) {
        if (role->use != Use::Text || role->read != nullptr) state_.opaque();
        continue;
      }
      const auto [being_read, first] =
          state_.environment_being_read.insert(variable + "=" + text.text);
      if (!first) continue;
      if (role->read != nullptr) {
        for (const ValueRun& run : role->read(literal_word(text.text))) read_value_run(run);
      } else {
        read_value_run({role->use, literal_word(text.text)});
      }
      state_.environment_being_read.erase(being_read);
    }
  }
  reading.pop_back();
}

// The files of settings a program reads as it starts, which may name
// commands it runs: a line that writes one is unreadable (see
// runs_what_it_writes and note_settings_read).
void CommandReader::note_settings_files(const ProgramGrammar& grammar) {
  if (grammar.settings_files.empty() || !state_.judging()) return;
  std::string noted =
      std::to_string(reinterpret_cast<std::uintptr_t>(grammar.settings_files.data())) + ' ' +
      std::to_string(grammar.settings_files.size());
  if (run_in_) {
    for (const fs::path& directory : *run_in_) noted += '\0' + directory.string();
  }
  if (!state_.settings_noted.insert(std::move(noted)).second) return;
  state_.settings_read.push_back({grammar.settings_files, run_in_, place_.dialect});
}

// The builtin the word at `at` names, where the shell looks for builtins:
// a name without "/".
const Builtin* CommandReader::builtin_at(std::size_t at) const {
  const Word& word = words_[at];
  if ((skips_builtins_ && !state_.posix_builtins) || word.text.find('/') != std::string::npos) {
    return nullptr;
  }
  return builtin_named(state_, place_, normalize_program_name(word.text).value_or(""));
}

// A precommand's words (command, exec, builtin, noglob, ...): the index of
// the command it starts; none when it starts none.
std::optional<std::size_t> CommandReader::past_precommand(const Builtin& builtin, std::size_t at) {
  const BuiltinReading reading = read_builtin(state_, builtin, words_, at, place_, false);
  login_ = login_ || reading.login;
  // busybox and toybox run the program their own name names (a login
  // shell's "-" before it dropped), which exec -a gives them ("exec -a awk
  // busybox PROG" runs busybox's awk).
  if (reading.program_name && reading.command && *reading.command < words_.size() &&
      is_one_of(normalize_program_name(words_[*reading.command].text).value_or(""),
                {"busybox", "toybox"})) {
    const std::string& name = *reading.program_name;
    words_[*reading.command] = literal_word(name.starts_with('-') ? name.substr(1) : name);
  }
  skips_functions_ = skips_functions_ || builtin.skips_functions;
  skips_builtins_ = skips_builtins_ || builtin.skips_builtins;
  return reading.command;
}

// A builtin's words, read through the table: what it runs itself is read
// where the command runs. A function of the line by the builtin's name may
// run instead, unless a precommand skips functions.
void CommandReader::read_builtin_command(const Builtin& builtin, std::size_t at) {
  const bool shadowed = !skips_functions_ && state_.functions.contains(words_[at].text);
  const BuiltinReading reading = read_builtin(state_, builtin, words_, at, place_, shadowed);
  for (const auto& string : reading.strings)
    read_string(string.text, string.dialect.value_or(place_.dialect), string.repeats);
  if (reading.joined) read_eval(reading.joined->from, reading.joined->repeats);
  if (reading.script) read_script(*reading.script, place_.dialect, true);
  if (reading.command) {
    // jobs -x: its command, with its own words.
    std::vector<Word> command(words_.begin() + static_cast<std::ptrdiff_t>(*reading.command),
                              words_.end());
    take_command(state_, std::move(command), {}, nested());
  }
}

// A program run by its name or path, which may be a script the line wrote:
// its words are then the script's positional parameters (and with xargs,
// what xargs reads too).
void CommandReader::note_program(std::size_t at, bool shell) {
  const Word& program = words_[at];
  if (!program.found_program.empty() || program.text.find('/') == std::string::npos) {
    const std::string& name = program.found_program.empty() ? program.text : program.found_program;
    state_.runs_by_name.push_back({name, ScriptRun::Kind::Program, place_.dialect});
    // A line runs many programs by name: their words are moved there once
    // the command is read, unless reading a shell's words changes them
    // ("--command=...").
    if (shell) {
      state_.runs_by_name.back().arguments = arguments_of(at);
    } else {
      named_run_ = {state_.runs_by_name.size() - 1, at};
    }
  } else {
    note_run(at, arguments_of(at));
  }
}

// A wrapper is a program run by its name or path too, where a file the line
// writes may run instead. Its arguments, which a chain of wrappers would
// copy again and again, are taken for any, and a chain of one wrapper is
// noted once.
void CommandReader::note_wrapper_run(std::size_t at) {
  const std::vector<NamedRun>& runs = state_.runs_by_name;
  const bool noted = !runs.empty() && runs.back().name == words_[at].text &&
                     runs.back().kind == ScriptRun::Kind::Program &&
                     runs.back().dialect == place_.dialect && runs.back().arguments.size() == 1 &&
                     runs.back().arguments.front().any_output;
  if (!noted) note_run(at, {unknown_word()});
}

// The word at `at` run as a program by its path, or its name, with these
// arguments.
void CommandReader::note_run(std::size_t at, std::vector<Word> arguments) {
  const Word& program = words_[at];
  if (!program.found_program.empty() || program.text.find('/') == std::string::npos) {
    const std::string& name = program.found_program.empty() ? program.text : program.found_program;
    state_.runs_by_name.push_back(
        {name, ScriptRun::Kind::Program, place_.dialect, std::move(arguments)});
  } else if (const auto places = places_of(program, run_in_)) {
    note_scripts(state_, *places, ScriptRun::Kind::Program, place_.dialect, arguments);
  }
}

// The words after the program at `at`, and with xargs, what xargs reads.
std::vector<Word> CommandReader::arguments_of(std::size_t at) const {
  std::vector<Word> arguments(words_.begin() + static_cast<std::ptrdiff_t>(at) + 1, words_.end());
  if (appends_) arguments.push_back(unknown_word());
  return arguments;
}

// Once the command is read, its words are done with: those after a program
// run by name become that run's arguments.
void CommandReader::keep_arguments() {
  if (!named_run_) return;
  const auto [run, at] = *named_run_;
  std::vector<Word>& arguments = state_.runs_by_name[run].arguments;
  arguments.assign(std::make_move_iterator(words_.begin() + static_cast<std::ptrdiff_t>(at) + 1),
                   std::make_move_iterator(words_.end()));
  if (appends_) arguments.push_back(unknown_word());
}

void CommandReader::read_string(const Word& string, Dialect dialect, bool repeats) {
  // What an expansion puts into the string is read as commands too.
  if (!is_literal(string)) state_.opaque();
  const bool runs_elsewhere = state_.judging() && run_in_ != state_.directories;
  // Its relative places land where this command runs.
  if (runs_elsewhere) std::swap(state_.directories, run_in_);
  CommandPlace inner = place_;
  inner.nesting = place_.nesting + 1;
  inner.repeats = place_.repeats || repeats;
  inner.dialect = dialect;
  inner.run_in = nullptr;
  inner.input = input();
  inner.in_shell_line = true;
  inner.shell_syntax = true;
  read_line(state_, string.text, inner);
  if (runs_elsewhere) std::swap(state_.directories, run_in_);
}

// A script a shell or "." reads: one that cannot be known before the line
// runs (its input, a pipe, a name given by an expansion) makes the line
// opaque; a known one is kept, for the lines that write it. One a shell
// sources (".", "source", "--rcfile") moves where the commands after it run.
void CommandReader::read_script(const Word& script, Dialect dialect, bool sourced) {
  if (!is_literal(script) || script.text == "-" || is_input_stream(script.text)) {
    state_.opaque();
    return;
  }
  const bool bare = script.text.find('/') == std::string::npos;
  const std::size_t scripts_before = state_.scripts.size();
  const std::size_t names_before = state_.runs_by_name.size();
  const auto places = places_of(script, run_in_);
  // A name a stream goes by in its folder ("stdin" in /dev, "0" in
  // /dev/fd) may be that stream where the folder is not known, or, for a
  // bare name, along a PATH the line sets.
  const std::string name = fs::path(script.text).filename().string();
  const bool may_be_stream = name == "stdin" || name.starts_with("tty") || all_digits(name);
  const bool path_set = state_.variables.contains("PATH") || state_.variables.contains("path");
  if (may_be_stream && (!places || (bare && path_set))) state_.opaque();
  if (places && std::any_of(places->begin(), places->end(), is_input_stream)) state_.opaque();
  if (bare) {
    // A bare name is looked up along PATH (zsh's path) too: by bash's "."
    // and "source" before the directory the command runs in, and by bash's
    // script when that directory has none; by zsh's "." alone, after it
    // by zsh's "source"; by dash's "." alone. Any file the line writes by
    // that name may be the one.
    note_named_script(state_, name, dialect, sourced);
  } else if (places) {
    note_scripts(state_, *places, ScriptRun::Kind::Shell, dialect, {}, sourced);
    // zsh reads "FILE.zwc" instead, compiled, where that is newer.
    if (dialect == Dialect::Zsh) {
      std::vector<fs::path> compiled;
      for (const fs::path& place : *places) compiled.push_back(place.string() + ".zwc");
      note_scripts(state_, compiled, ScriptRun::Kind::AsIs, dialect, {}, sourced);
    }
  }
  if (sourced) read_where_sourced(state_, scripts_before, names_before, place_);
}

// A shell's arguments: the string of "-c" (also within "-ec", "-xc", ...)
// is read as a line, as that shell reads it; a shell without one and
// without a script file reads its commands from its input, which cannot be
// known. Shells the reader does not read (zsh, ksh, fish, ...) are not read.
void CommandReader::read_shell_arguments(std::string_view shell, std::size_t i) {
  const std::optional<Dialect> dialect = dialect_of_shell(shell, state_.sh_dialect);
  if (!dialect) {
    state_.opaque();
    return;
  }
  bool command_string = false;
  bool from_input = false;
  bool interactive = false;
  bool login = login_;
  bool no_startup_files = false;
  const bool zsh = *dialect == Dialect::Zsh;
  for (; i < words_.size(); ++i) {
    const Word& word = words_[i];
    const std::string& text = word.text;
    if (text == "--" || text == "-" || (zsh && text == "-b")) {
      ++i;
      break;
    }
    if (!is_literal(word) && (text.starts_with('-') || text.starts_with('+'))) {
      state_.opaque();  // options spliced when the line runs
      return;
    }
    if (zsh && text.starts_with("--")) {
      // zsh's options spelled out; most change how it reads its lines.
      if (text == "--login") login = true;
      if (text == "--interactive") interactive = true;
      if (is_one_of(text, {"--no-rcs", "--norcs", "--no_rcs"})) no_startup_files = true;
      if (!is_one_of(text, {"--login", "--interactive", "--no-rcs", "--norcs", "--no_rcs",
                            "--version", "--help"})) {
        state_.opaque();
      }
      continue;
    }
    if (text == "--command") {
      command_string = true;
      continue;
    }
    if (text.starts_with("--command=")) {
      command_string = true;
      words_[i] = part_of(word, 10);
      break;
    }
    if (text == "--rcfile" || text == "--init-file") {
      if (++i < words_.size()) read_script(words_[i], *dialect, true);
      continue;
    }
    if (text == "--login") login = true;
    if (text == "--posix" || text == "--debugger") state_.opaque();
    if (text.starts_with("--")) continue;
    if (text.size() < 2 || (text.front() != '-' && text.front() != '+')) break;
    const bool sets = text.front() == '-';
    for (const char letter : std::string_view(text).substr(1)) {
      if (sets && letter == 'c') command_string = true;
      if (sets && letter == 's') from_input = true;
      if (sets && letter == 'i') interactive = true;
      if (sets && letter == 'l') login = true;
      if (sets && zsh && letter == 'f') no_startup_files = true;
      const bool vetted =
          zsh ? contains("csilfxvenuo", letter) : !sets || is_vetted_shell_letter(letter);
      if (!vetted) state_.opaque();
      if (letter == 'o' || (!zsh && letter == 'O')) {
        // Takes the next word: an option, which may change how lines read.
        if (i + 1 >= words_.size()) break;
        const Word& option = words_[++i];
        const bool known =
            zsh ? is_vetted_zsh_option(option.text) : is_vetted_shell_option(option.text);
        if (!is_literal(option) || !known) state_.opaque();
      }
    }
  }
  note_startup_files(state_, shell, *dialect, interactive, login, no_startup_files, place_);
  if (command_string) {
    // "-c" without its string, or with it coming from xargs' input.
    if (i >= words_.size()) {
      state_.opaque();
      return;
    }
    // The first word after the string is its "$0", the others its
    // positional parameters.
    if (i + 1 < words_.size()) {
      set_variable(state_, literal_word("0"), words_[i + 1], place_);
      for (std::size_t arg = i + 2; arg < words_.size(); ++arg) {
        set_variable(state_, literal_word("@"), words_[arg], place_);
      }
    }
    read_string(words_[i], *dialect);
    return;
  }
  if (from_input || i >= words_.size()) {
    state_.opaque();
    return;
  }
  // A script is its "$0", the words after it its positional parameters.
  set_variable(state_, literal_word("0"), words_[i], place_);
  for (std::size_t arg = i + 1; arg < words_.size(); ++arg) {
    set_variable(state_, literal_word("@"), words_[arg], place_);
  }
  read_script(words_[i], *dialect);
}

// The commands find runs for each file it finds: -exec, -execdir, -ok and
// -okdir up to their ";", or up to a "+" right after a word holding "{}".
// Each "{}" is a file's name, known only when find runs.
void CommandReader::read_find_actions(std::size_t i) {
  const auto starts = find_starts(i);
  while (i < words_.size()) {
    const std::string& action = words_[i++].text;
    if (!is_one_of(action, {"-exec", "-execdir", "-ok", "-okdir"})) continue;
    std::size_t end = i;
    while (end < words_.size() && words_[end].text != ";" &&
           !(words_[end].text == "+" && end > i &&
             words_[end - 1].text.find(kFoundFile) != std::string::npos)) {
      ++end;
    }
    const std::vector<Word> command(words_.begin() + static_cast<std::ptrdiff_t>(i),
                                    words_.begin() + static_cast<std::ptrdiff_t>(end));
    // The *dir actions run in the directory of each file found, and name
    // it "./NAME" there: below the place it starts from, made absolute.
    const bool in_dir = action.ends_with("dir");
    const Directories found_in;
    CommandPlace inner = nested();
    inner.shell_syntax = false;
    if (in_dir) inner.run_in = &found_in;
    const auto absolute_starts = starts ? places_of_starts(*starts, in_dir) : std::nullopt;
    if (!absolute_starts) {
      std::vector<Word> run = command;
      mark_run_time_values(run, 0, kFoundFile);
      take_command(state_, std::move(run), {}, inner);
    } else {
      // Read once for each place find starts from: "{}" is that place or
      // a file below it.
      for (const std::string& start : *absolute_starts) {
        take_command(state_, found_at(command, start), {}, inner);
      }
    }
    i = end + 1;
  }
}

// The places find starts from: its words before its expression, after the
// options that come first ("-H", "-L", "-P", "-D LIST", "-O3"); "." where
// none. None where one is known only when the line runs, or they are more
// than are read one by one.
std::optional<std::vector<std::string>> CommandReader::find_starts(std::size_t i) const {
  constexpr std::size_t kMaxStarts = 8;
  while (
      i < words_.size() && is_literal(words_[i]) &&
      (is_one_of(words_[i].text, {"-H", "-L", "-P", "-D"}) || words_[i].text.starts_with("-O"))) {
    i += words_[i].text == "-D" ? 2 : 1;
  }
  std::vector<std::string> starts;
  for (; i < words_.size(); ++i) {
    const Word& word = words_[i];
    if (is_literal(word) && (word.text.starts_with('-') || is_one_of(word.text, {"(", "!", ","}))) {
      break;
    }
    if (!is_literal(word) || starts.size() == kMaxStarts) return std::nullopt;
    starts.push_back(word.text);
  }
  if (starts.empty()) starts.emplace_back(".");
  return starts;
}

// The places find starts from as "{}" names their files: as written (the
// *dir actions: absolute, below each directory the command may run in).
std::optional<std::vector<std::string>> CommandReader::places_of_starts(
    const std::vector<std::string>& starts, bool absolute) const {
  if (!absolute) return starts;
  std::vector<std::string> places;
  for (const std::string& start : starts) {
    const auto below = places_of(literal_word(start), run_in_);
    if (!below) return std::nullopt;
    for (const fs::path& place : *below) places.push_back(place.string());
  }
  return places;
}

// A find action's words with "{}" in each the files find finds below
// `start`: the word keeps its text, and holds the place and kBelowMark.
std::vector<Word> CommandReader::found_at(std::vector<Word> command, const std::string& start) {
  for (Word& word : command) {
    if (word.text.find(kFoundFile) == std::string::npos) continue;
    std::string value = word.text;
    const std::string found = start + kBelowMark;
    for (std::size_t at = value.find(kFoundFile); at != std::string::npos;
         at = value.find(kFoundFile, at + found.size())) {
      value.replace(at, kFoundFile.size(), found);
    }
    word.expands = true;
    word.pieces = {{Piece::Kind::Literal, std::move(value)}};
  }
  return command;
}

// The files tee writes: its operands, each with what it reads unless it
// appends ("-a", "--append", however abbreviated or grouped).
void CommandReader::record_tee_files(std::size_t i) {
  const std::vector<std::size_t> files = operands(i);
  // An option spliced when the line runs may be "-a" too.
  const bool appends = std::any_of(
      words_.begin() + static_cast<std::ptrdiff_t>(i), words_.end(), [](const Word& word) {
        const std::string& text = word.text;
        return !is_literal(word) || text.starts_with("--a") ||
               (text.starts_with('-') && !text.starts_with("--") && contains(text, 'a'));
      });
  // A function of the line by tee's name writes what it likes.
  const bool function = !skips_functions_ && state_.functions.contains(words_[i - 1].text);
  for (const std::size_t at : files)
    record_write(state_, words_[at], run_in_, appends || function ? std::nullopt : input_.text);
  // The files xargs gives it, read from input the reader does not know.
  if (appends_) record_write(state_, unknown_word(), run_in_);
}

// The links a command makes, gathered in the first pass and written in
// the second; a command in the line's own directories names its links
// against all of them. Under xargs the words it reads come last: the
// link's name, or more targets.
void CommandReader::note_links(std::string_view name, std::size_t at) {
  if (!is_one_of(name, {"ln", "link", "cp"})) return;
  std::vector<Word> arguments(words_.begin() + static_cast<std::ptrdiff_t>(at) + 1, words_.end());
  if (appends_) arguments.push_back(unknown_word());
  note_links_made(
      state_, name, arguments,
      run_in_ == state_.directories ? std::nullopt : std::optional<Directories>(run_in_), place_);
}

// What a program that may change files by its own means names (second
// pass): its words, and those xargs adds, which may name anything. A shell,
// or a builtin the shell runs itself, is none.
void CommandReader::note_changes(std::string_view name, std::size_t at, bool shell_or_builtin) {
  if (!state_.judging() || shell_or_builtin || name == "tee") return;
  const std::span<const Word> arguments = std::span(words_).subspan(at + 1);
  if (leaves_files_unchanged(name, arguments)) return;
  note_changed_files(state_, arguments, run_in_, appends_);
}

// The words from `from` on that are no options ("--" ends the options).
std::vector<std::size_t> CommandReader::operands(std::size_t from) const {
  std::vector<std::size_t> found;
  bool options_done = false;
  for (std::size_t at = from; at < words_.size(); ++at) {
    const std::string& text = words_[at].text;
    if (!options_done && text == "--") {
      options_done = true;
    } else if (options_done || text.size() < 2 || text.front() != '-') {
      found.push_back(at);
    }
  }
  return found;
}

// The words from `i` on joined with spaces, run as a line (eval, watch).
void CommandReader::read_eval(std::size_t i, bool repeats) {
  Word joined;
  for (; i < words_.size(); ++i) {
    if (!joined.text.empty()) joined.text += ' ';
    joined.text += words_[i].text;
    joined.expands = joined.expands || !is_literal(words_[i]);
  }
  read_string(joined, place_.dialect, repeats);
}

// GNU parallel runs its command words, joined, as a shell line for each
// input, with "{}" and its kin replaced; without them the inputs are the
// commands.
void CommandReader::read_parallel(std::size_t first, std::size_t end) {
  std::size_t last = first;
  while (last < end && !is_one_of(words_[last].text, {":::", "::::", ":::+", "::::+"})) ++last;
  if (last == first) {
    state_.opaque();
    return;
  }
  Word joined;
  for (std::size_t at = first; at < last; ++at) {
    if (!joined.text.empty()) joined.text += ' ';
    // A replacement string reads as a value known only when it runs.
    std::string text = words_[at].text;
    for (std::size_t open = text.find('{'); open != std::string::npos;
         open = text.find('{', open + 1)) {
      const std::size_t close = text.find('}', open);
      if (close == std::string::npos) break;
      text.replace(open, close - open + 1, "$_");
    }
    joined.text += text;
    joined.expands = joined.expands || !is_literal(words_[at]);
  }
  read_string(joined, state_.sh_dialect);
}

// xargs given input the line gives in full (a here-document, a
// here-string, what echo or printf print into its pipe): each run of its
// command read with the words xargs gives it (see xargs_input.h), where
// the command reads them, an option among a program's operands an option.
// False where the input is not known, or a function of the line by xargs'
// name runs instead: the command then reads as given more words.
// Whether xargs at `at`, where its runs are not read, gives items of the
// line's own text, which the reader does not decode or cut (known input
// that xargs' options leave unfollowed): they may be options to its
// command, as GNU sed takes them among its files. Not so for a function by
// its name, or xargs reading a file (read again after the line).
bool CommandReader::xargs_reads_line_text(std::size_t at,
                                          const std::vector<WrapperOption>& options) const {
  const bool function = !skips_functions_ && state_.functions.contains(words_[at].text);
  const bool reads_file =
      std::any_of(options.begin(), options.end(), [](const WrapperOption& option) {
        return is_option(option, {"a", "--arg-file"});
      });
  return !function && !reads_file && (input_.line_text || input_.text.has_value());
}

bool CommandReader::read_xargs_runs(std::size_t at, std::size_t program,
                                    const std::vector<WrapperOption>& options) {
  const bool function = !skips_functions_ && state_.functions.contains(words_[at].text);
  if (function) return false;
  std::vector<Word> command(words_.begin() + static_cast<std::ptrdiff_t>(program), words_.end());
  for (const WrapperOption& option : options) {
    if (!is_option(option, {"a", "--arg-file"}) || !option.value) continue;
    // Read from a file: read again after the line, where its text is
    // known; what the file held before may be anything, which xargs gives
    // as more words.
    state_.xargs_file_reads.push_back(std::make_shared<const XargsFileRead>(
        XargsFileRead{*option.value, options, std::move(command), place_.in_shell_line,
                      place_.dialect, place_.nesting, place_.repeats, run_in_}));
    return false;
  }
  if (!input_.text) return false;
  const auto runs = xargs_runs(options, *input_.text);
  const auto commands = runs ? xargs_commands(std::move(command), *runs) : std::nullopt;
  if (!commands) return false;
  CommandPlace inner = nested();
  inner.shell_syntax = false;
  for (std::vector<Word> run : *commands) take_command(state_, std::move(run), {}, inner);
  return true;
}

// A program the reader does not know to leave its arguments alone may run
// one of them as a program or as a shell line: one that names a
// destructive program or a shell, or whose text cannot be known, is asked
// about (second pass). The first such word is also read as the command it
// would be, for the rules to name.
//
// It may also run any of its words as a command, with the words after it:
// each that names a program whose reading the reader takes from its words
// (awk, sed, tee, ln, find, a wrapper, ...) starts a command read as that
// program is read alone, so that nothing asked on its own runs unasked
// behind such a program ("my-runner -q tee /etc/motd", "my-runner
// --exec=sed ..."). Both passes read them: the links they make are gathered
// in the first. A pattern that may name one hands it words from the disk.
// Each such word costs what the words after it do, so that a line of many
// stays within the budget.
void CommandReader::judge_arguments(std::size_t at, const std::vector<std::size_t>* only) {
  for (std::size_t i = at + 1; i < words_.size(); ++i) {
    // Only these words, where the program's grammar tells which are names.
    if (only != nullptr && std::find(only->begin(), only->end(), i) == only->end()) continue;
    const auto candidate = command_word(words_[i]);
    if (!candidate) continue;
    const std::vector<PossibleText> texts = possible_texts(state_, *candidate);
    for (const PossibleText& text : texts) {
      if (!state_.judging() || !may_run_danger(text)) continue;
      std::string command = normalize_program_name(text.text).value_or(text.text);
      for (std::size_t rest = i + 1; rest < words_.size(); ++rest)
        command += " " + words_[rest].text;
      if (state_.spend(command.size())) state_.out.commands.push_back({std::move(command), true});
      state_.opaque();
      return;
    }
    for (const PossibleText& text : texts) {
      // A name known only when the line runs is asked about above.
      if (text.any_part) continue;
      if (candidate->globs && may_name_program_read_by_words(text.text)) {
        state_.opaque();
        return;
      }
      const std::string name = normalize_program_name(text.text).value_or("");
      if (candidate->globs || !reads_its_words(name)) continue;
      if (!state_.spend(words_.size() - i)) {
        state_.opaque();
        return;
      }
      std::vector<Word> command = {literal_word(text.text)};
      command.insert(command.end(), words_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                     words_.end());
      // What xargs adds, which may be any word.
      if (appends_) command.push_back(unknown_word());
      CommandPlace inner = nested();
      inner.shell_syntax = false;
      take_command(state_, std::move(command), {}, inner);
    }
  }
}

// Whether the reader takes what a program does from its words: a wrapper
// and what it starts, find's actions, tee's files, the links ln, link and
// cp make, awk's and sed's programs, the options that decide danger, the
// commands a program whose grammar it knows runs from its options. A
// shell or a destructive program handed to an unknown one is asked about
// already.
bool CommandReader::reads_its_words(std::string_view name) const {
  return find_wrapper_command(name) != nullptr ||
         is_one_of(name, {"find", "tee", "ln", "link", "cp"}) || awks_named(name).has_value() ||
         seds_named(state_, name).has_value() || options_decide_danger(name) ||
         find_program_grammar(name) != nullptr;
}

// For a program whose options decide whether it destroys: an option known
// only when the line runs ("$x" holding "--hard", a glob that may match a
// file named "-delete") may be the one. A word in the place of an option's
// value (find's -name, git's -m, mysql's "-p$pw") is a value, whatever it
// holds: for a program whose grammar the reader knows, by its options (and
// past its subcommand, the subcommand's).
void CommandReader::judge_options(std::string_view name, std::size_t i) {
  const ProgramGrammar* grammar = find_program_grammar(name);
  const OptionGrammar* options = grammar != nullptr ? &grammar->options : nullptr;
  bool before_subcommand = grammar != nullptr && !grammar->subcommands.empty();
  const auto split_read = option_words(words_);
  const std::vector<Word>& words = split_read ? *split_read : words_;
  for (; i < words.size(); ++i) {
    const Word& word = words[i];
    // An option whose value glued to it holds the line's expansions is that
    // option, whatever the value holds ("--message=$msg", "-S$needle").
    if (options != nullptr && is_glued_option_word(*options, word)) continue;
    if (is_literal(word)) {
      if (options == nullptr ? takes_value(name, word.text)
                             : takes_next_word(*options, word.text)) {
        ++i;
      } else if (before_subcommand && !is_option_word(word)) {
        const SubcommandGrammar* subcommand = subcommand_named(*grammar, word);
        options = subcommand != nullptr ? &subcommand->options : nullptr;
        before_subcommand = false;
      }
      continue;
    }
    if (word.globs) {
      // Every word braces or a pattern make of it starts as it does
      // ("/var/{a,b}/", "src/*.c").
      if (starts_plainly(word)) continue;
      // A pattern that may match a name starting with "-", once its
      // expansions have their values ("$x*").
      const auto patterns = possible_texts(state_, word);
      if (std::any_of(patterns.begin(), patterns.end(), [](const PossibleText& pattern) {
            return pattern.text.starts_with('-') ||
                   (!pattern.text.empty() && contains("*?[{", pattern.text.front()));
          })) {
        state_.opaque();
      }
      continue;
    }
    const auto texts = possible_texts(state_, word);
    if (std::any_of(texts.begin(), texts.end(), [](const PossibleText& text) {
          return text.text.starts_with('-') || text.text.starts_with('*');
        })) {
      state_.opaque();
    }
  }
}

// Whether a program's subcommand (git's) is a glob, or a value holding one,
// which may name any subcommand ("reb?se" where a file "rebase" is).
bool CommandReader::subcommand_globs(std::string_view name, std::size_t at) {
  const ProgramGrammar* grammar = find_program_grammar(name);
  if (grammar == nullptr || grammar->subcommands.empty()) return false;
  const auto subcommand = subcommand_index(*grammar, words_, at);
  if (!subcommand || is_literal(words_[*subcommand])) return false;
  if (words_[*subcommand].globs) return true;
  const auto texts = possible_texts(state_, words_[*subcommand]);
  return std::any_of(texts.begin(), texts.end(), [](const PossibleText& text) {
    return text.text.find_first_of("*?[") != std::string::npos;
  });
}

// For a program whose arguments decide whether it destroys: the command's
// text again with each expansion in turn given each value the line may give
// it ("git $@" in a function called as "z rebase" is "git rebase"), for the
// rules to match. Values that may be any text are judged as options are.
void CommandReader::add_expanded_texts(const std::string& name, std::size_t first) {
  if (!state_.judging()) return;
  constexpr std::size_t kMaxVariants = 64;
  std::size_t variants = 0;
  for (std::size_t i = first; i < words_.size(); ++i) {
    const Word& word = words_[i];
    if (is_literal(word) || word.pieces.empty()) continue;
    // Each list of words the shell may make of it, with blanks between
    // ("reset --hard" of an unquoted "$x" is two words).
    for (const auto& fields :
         possible_field_lists(state_, word).value_or(std::vector<std::vector<std::string>>{})) {
      std::string value;
      for (const std::string& field : fields) value += (value.empty() ? "" : " ") + field;
      if (value.empty() || value == word.text) continue;
      if (++variants > kMaxVariants) {
        state_.opaque();
        return;
      }
      std::string text = name;
      for (std::size_t arg = first; arg < words_.size(); ++arg)
        text += " " + (arg == i ? value : words_[arg].text);
      if (!state_.spend(text.size())) {
        state_.opaque();
        return;
      }
      state_.out.commands.push_back({std::move(text), place_.in_shell_line});
    }
  }
}

// Whether a word names a destructive program or a shell by its base name (or
// a pattern for one), or a command a refusing rule's own pattern names. A
// line hands the same words to programs again and again: each is judged once.
bool CommandReader::names_danger(const std::string& text) {
  const auto [known, fresh] = state_.named_danger.try_emplace(text, false);
  if (!fresh) return known->second;
  const std::size_t slash = text.find_last_of('/');
  const std::string base =
      slash == std::string::npos || slash + 1 == text.size() ? text : text.substr(slash + 1);
  // The name as a program's is taken: trimmed, its folders and ".exe" dropped.
  const std::string name = normalize_program_name(base).value_or(base);
  known->second = may_name_destructive_program_or_shell(base) ||
                  may_name_destructive_program_or_shell(name) || is_refused_command(name);
  return known->second;
}

// Whether text a program may run names a destructive program or a shell:
// as a path (its base name, or a pattern for one where a part may be any
// text), or as a shell line whose commands do, or whose programs are chosen
// when it runs, or that holds text that may be any.
bool CommandReader::may_run_danger(const PossibleText& possible) {
  const std::string& text = possible.text;
  if (names_danger(text)) return true;
  if (!has_line_syntax(text)) return false;
  if (possible.any_part) return true;
  // The text as a line of its own, read apart as a line is: what it gives
  // its variables first ("x='a[$(...)]'; : $[x]" evaluates x's subscript),
  // then its commands, the scripts it writes and runs, and the code its
  // values hold.
  const ParsedList parsed = parse_line(text, Dialect::Bash, state_.budget);
  note_text_read(state_, Dialect::Bash, parsed.by_locale);
  CommandPlace inner = nested();
  inner.run_in = nullptr;
  inner.shell_syntax = true;
  inner.dialect = Dialect::Bash;
  const Reading scratch = read_apart(state_, parsed.list, inner);
  // What it writes and links, were it run, is the line's to judge ("sed -n
  // 'w /etc/motd' f", "tee ~/.ssh/k" are asked alone).
  for (const fs::path& place : scratch.written) add_place(state_, state_.out.written, place);
  for (const LinkPlace& place : scratch.link_places) {
    add_place(state_, state_.out.link_places, place);
  }
  const bool names_one =
      std::any_of(scratch.commands.begin(), scratch.commands.end(), [](const Command& command) {
        const std::string program = command.text.substr(0, command.text.find(' '));
        return names_destructive_program(program) || is_shell_program(program) ||
               is_refused_command(command.text);
      });
  return names_one || (scratch.opaque && parsed.complete);
}

}  // namespace

void read_xargs_files(LineState& state) {
  // A run may read from such a file in turn: its reading is noted after these.
  for (std::size_t i = 0; i < state.xargs_file_reads.size(); ++i) {
    const std::shared_ptr<const XargsFileRead> read = state.xargs_file_reads[i];
    const auto places = places_of(read->file, read->run_in);
    for (const fs::path& place : places.value_or(std::vector<fs::path>{})) {
      const fs::path key = place_key(place);
      const auto known = std::find_if(
          state.known_scripts.begin(), state.known_scripts.end(),
          [&](const KnownScript& script) { return script.place.native() == key.native(); });
      // (What else the file may hold, as written before or changed, is
      // read as words xargs gives, as any input.)
      if (known == state.known_scripts.end() || !known->text) continue;
      const auto runs = xargs_runs(read->options, *known->text);
      const auto commands = runs ? xargs_commands(read->command, *runs) : std::nullopt;
      if (!commands) continue;
      const CommandPlace inner{.in_shell_line = read->in_shell_line,
                               .shell_syntax = false,
                               .dialect = read->dialect,
                               .nesting = read->nesting + 1,
                               .repeats = read->repeats,
                               .run_in = &read->run_in};
      for (std::vector<Word> run : *commands) take_command(state, std::move(run), {}, inner);
    }
  }
}

void take_command(LineState& state, std::vector<Word> words,
                  const std::vector<OutputRedirection>& writes, const CommandPlace& place,
                  CommandInput input) {
  if (place.nesting > kMaxNesting) {
    state.opaque();
    return;
  }
  CommandReader reader(state, std::move(words), place, std::move(input));
  reader.read(writes);
  reader.keep_arguments();
}

}  // namespace vorandel_tools::policy::shell_line
