// One simple command: the program it runs past its wrappers, and what that
// program runs, writes or changes in turn.

#include <algorithm>
#include <utility>

#include "policy/shell_line/reading.h"
#include "policy/shell_line/wrapper_table.h"
#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;
using util::is_one_of;

// What xargs, find and parallel put in place of this text is known only
// when the command runs.
constexpr std::string_view kFoundFile = "{}";

// The shells a command line may start: those the policy names, and their
// relatives that read a line the same way.
bool is_shell_program(std::string_view name) {
  return is_posix_shell_name(name) || is_one_of(name, {"rbash", "ksh", "ksh93", "mksh", "pdksh",
                                                       "ash", "yash", "posh", "csh", "tcsh"});
}

// Whether a word a command may start with is no program but the shell's own:
// where the reader took it for a program, it misread the line.
bool is_reserved_word(std::string_view text) {
  return is_one_of(
      text, {"{",     "}",   "if",     "then", "else", "elif", "fi",       "do", "done", "while",
             "until", "for", "select", "case", "esac", "in",   "function", "[[", "]]",   "coproc"});
}

// The words with every one holding `marker` made a value known only when
// the command runs.
void mark_run_time_values(std::vector<Word>& words, std::size_t from, std::string_view marker) {
  for (std::size_t i = from; i < words.size(); ++i) {
    if (words[i].text.find(marker) != std::string::npos) words[i].expands = true;
  }
}

class CommandReader {
 public:
  CommandReader(LineState& state, std::vector<Word> words, const CommandPlace& place)
      : state_(state),
        words_(std::move(words)),
        place_(place),
        run_in_(place.run_in != nullptr ? *place.run_in : state.directories) {}

  void read(const std::vector<OutputRedirection>& writes);

 private:
  struct WrapperEffects {
    bool shell_on_input = false;  // sudo -s or -i, doas -s: a shell reading its input
    bool runs_string = false;     // flock, su, runuser and script run a "-c" string
    std::string replaced;         // xargs -I: the text it replaces with its input
  };

  std::optional<std::size_t> past_wrapper(std::size_t at);
  bool starts_subcommand(const WrapperCommand& wrapper, std::size_t at);
  std::optional<WrapperEffects> read_wrapper_options(std::string_view name,
                                                     const std::vector<WrapperOption>& options);
  void read_program(std::size_t at, const std::vector<OutputRedirection>& writes);

  void read_string(const Word& string, bool repeats = false);
  void read_shell_arguments(std::string_view shell, std::size_t i);
  void read_startup_files(std::string_view shell, bool interactive, bool login);
  void read_script(const Word& script);
  void read_find_actions(std::size_t i);
  void record_tee_files(std::size_t i);
  void read_eval(std::size_t i);
  void read_trap(std::size_t i);
  void read_declaration(std::string_view name, std::size_t i);
  void read_variable_setter(std::string_view name, std::size_t i);
  void read_parallel(std::size_t first, std::size_t end);
  void note_program(const Word& program);

  CommandPlace nested() const {
    CommandPlace inner = place_;
    inner.nesting = place_.nesting + 1;
    inner.run_in = &run_in_;
    return inner;
  }

  LineState& state_;
  std::vector<Word> words_;
  const CommandPlace& place_;
  Directories run_in_;
  // xargs gives the program more arguments, read from its input.
  bool appends_ = false;
};

void CommandReader::read(const std::vector<OutputRedirection>& writes) {
  for (const auto& write : writes) record_write(state_, write.target, state_.directories);
  std::size_t i = 0;
  if (place_.shell_syntax) {
    for (; i < words_.size() && !assigned_name(words_[i].text).empty(); ++i) {
      note_assignment(state_, words_[i], place_.nesting);
    }
  }
  while (i < words_.size() && is_literal(words_[i])) {
    const auto next = past_wrapper(i);
    if (!next) return;
    if (*next == i) break;
    i = *next;
  }
  if (i >= words_.size()) {
    // With nothing left to start, xargs starts what its input names.
    if (appends_) state_.opaque();
    return;
  }
  read_program(i, writes);
}

// The index of the program a wrapper starts; the index itself when the word
// is no wrapper; none when it starts nothing that can be read further (the
// line is made opaque where that is unknown).
std::optional<std::size_t> CommandReader::past_wrapper(std::size_t at) {
  const std::string name = normalize_program_name(words_[at].text).value_or("");
  const WrapperCommand* wrapper = find_wrapper_command(name);
  if (wrapper == nullptr) return at;
  if (!wrapper->subcommand.empty() && !starts_subcommand(*wrapper, at)) return at;
  const WrapperWords given = read_wrapper_words(*wrapper, words_, at);
  if (given.unknown) {
    state_.opaque();
    return std::nullopt;
  }
  for (const Word& assignment : given.assignments) {
    note_assignment(state_, assignment, place_.nesting);
  }
  const auto effects = read_wrapper_options(name, given.options);
  if (!effects) return std::nullopt;
  std::size_t program = given.first_operand;
  if (name == "flock") {
    // flock FILE -c STRING, after the file.
    const std::size_t after_file = program + 1;
    if (after_file < words_.size() && is_one_of(words_[after_file].text, {"-c", "--command"})) {
      if (after_file + 1 < words_.size()) {
        read_string(words_[after_file + 1]);
      } else {
        state_.opaque();
      }
      return std::nullopt;
    }
    if (after_file < words_.size() && words_[after_file].text.starts_with("--command=")) {
      read_string(part_of(words_[after_file], 10));
      return std::nullopt;
    }
  }
  if (effects->runs_string) return std::nullopt;
  if (name == "chroot") {
    state_.opaque();
    run_in_.reset();
  }
  if (name == "runuser" &&
      std::any_of(given.options.begin(), given.options.end(), [](const WrapperOption& option) {
        return is_option(option, {"u", "--user"});
      })) {
    // runuser -u USER COMMAND: the words that are no options, in order.
    std::vector<Word> command;
    for (const std::size_t operand : given.operands) command.push_back(words_[operand]);
    words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(at + 1), words_.end());
    words_.insert(words_.end(), command.begin(), command.end());
    return at + 1;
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
    appends_ = true;
    if (!effects->replaced.empty()) mark_run_time_values(words_, program, effects->replaced);
  }
  program = std::min(program + wrapper->leading_operands, words_.size());
  if (effects->shell_on_input && program >= words_.size()) state_.opaque();
  return program;
}

// What a wrapper's options do to the reading: where its program runs, what
// strings it runs itself, which words it fills in when it runs. None when it
// starts nothing that can be read further.
std::optional<CommandReader::WrapperEffects> CommandReader::read_wrapper_options(
    std::string_view name, const std::vector<WrapperOption>& options) {
  WrapperEffects effects;
  for (const WrapperOption& option : options) {
    const auto value = [&]() { return option.value.value_or(Word{}); };
    if (name == "command" && is_option(option, {"v", "V"})) return std::nullopt;
    if ((name == "env" && is_option(option, {"S", "--split-string"})) ||
        (name == "sudo" && is_option(option, {"e", "--edit"}))) {
      // env -S splits a string of its own; sudo -e edits the files it is given.
      state_.opaque();
      return std::nullopt;
    }
    if ((name == "env" && is_option(option, {"C", "--chdir"})) ||
        (name == "sudo" && is_option(option, {"D", "--chdir"})) ||
        (name == "uv" && is_option(option, {"--directory"})) ||
        (name == "bun" && is_option(option, {"--cwd"}))) {
      add_directory(state_, value(), run_in_);
      run_in_ = places_of(state_, value(), run_in_);
    }
    if ((name == "sudo" && is_option(option, {"R", "--chroot"})) ||
        (name == "unshare" && is_option(option, {"R", "--root", "w", "--wd"})) ||
        (name == "nsenter" && is_option(option, {"r", "--root", "w", "--wd"}))) {
      // Below another root, or in another directory, every place the
      // program names lands elsewhere.
      state_.opaque();
      run_in_.reset();
    }
    if ((name == "sudo" && is_option(option, {"s", "i", "--shell", "--login"})) ||
        (name == "doas" && is_option(option, {"s"})) ||
        (name == "systemd-run" && is_option(option, {"S", "--shell"}))) {
      effects.shell_on_input = true;
    }
    if (name == "xargs" && is_option(option, {"I", "i", "--replace"})) {
      effects.replaced = option.value ? option.value->text : std::string(kFoundFile);
    }
    if (is_one_of(name, {"flock", "su", "runuser", "script"}) &&
        is_option(option, {"c", "C", "--command", "--session-command"})) {
      read_string(value());
      effects.runs_string = true;
    }
    if (is_one_of(name, {"su", "runuser"}) && is_option(option, {"s", "--shell"})) {
      const auto shell = normalize_program_name(value().text);
      if (!is_literal(value()) || !shell || !is_shell_program(*shell)) state_.opaque();
    }
    if (name == "strace" && is_option(option, {"o", "--output"}) &&
        (value().text.starts_with('|') || value().text.starts_with('!'))) {
      read_line(state_, std::string_view(value().text).substr(1), place_.nesting + 1,
                place_.repeats);  // the trace goes to a command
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
  // zsh runs "=name" as the path of name.
  if (!is_literal(program) || (is_plain(program) && program.text.starts_with('='))) {
    state_.opaque();  // the program is known only when the line runs
    return;
  }
  const std::optional<std::string> name = normalize_program_name(program.text);
  if (!name) return;
  if (place_.shell_syntax && is_plain(program) && is_reserved_word(program.text)) {
    state_.opaque();
  }
  note_program(program);
  if (state_.judging()) {
    std::string text = *name;
    for (std::size_t arg = at + 1; arg < words_.size(); ++arg) text += " " + words_[arg].text;
    for (const auto& write : writes) text += " " + write.op + " " + write.target.text;
    // Every command's text is matched against the rules: their sum is bounded.
    if (!state_.spend(text.size())) {
      state_.opaque();
      return;
    }
    state_.out.commands.push_back({std::move(text), place_.in_shell_line});
  }

  if (is_shell_program(*name)) {
    read_shell_arguments(*name, at + 1);
  } else if (*name == "find") {
    read_find_actions(at + 1);
  } else if (*name == "tee") {
    record_tee_files(at + 1);
  } else if (*name == "eval") {
    read_eval(at + 1);
  } else if (*name == "trap") {
    read_trap(at + 1);
  } else if (*name == "source" || *name == ".") {
    std::size_t script = at + 1;
    if (script < words_.size() && words_[script].text == "--") ++script;
    if (script < words_.size()) read_script(words_[script]);
  } else if (*name == "cd" || *name == "pushd" || *name == "popd") {
    change_directory(state_, words_, at + 1, *name, place_);
  } else if (is_one_of(*name, {"export", "declare", "typeset", "local", "readonly"})) {
    read_declaration(*name, at + 1);
  } else {
    read_variable_setter(*name, at + 1);
  }
}

void CommandReader::note_program(const Word& program) {
  if (!state_.judging()) return;
  if (program.text.find('/') == std::string::npos) {
    state_.programs_by_name.push_back(program.text);
  } else if (const auto places = places_of(state_, program, run_in_)) {
    state_.scripts.insert(state_.scripts.end(), places->begin(), places->end());
  }
}

void CommandReader::read_string(const Word& string, bool repeats) {
  // What an expansion puts into the string is read as commands too.
  if (!is_literal(string)) state_.opaque();
  const bool runs_elsewhere = state_.judging() && run_in_ != state_.directories;
  // Its relative places land where this command runs.
  if (runs_elsewhere) std::swap(state_.directories, run_in_);
  read_line(state_, string.text, place_.nesting + 1, place_.repeats || repeats);
  if (runs_elsewhere) std::swap(state_.directories, run_in_);
}

// A script a shell or "." reads: one that cannot be known before the line
// runs (its input, a pipe, a name given by an expansion) makes the line
// opaque; a known one is kept, for the lines that write it.
void CommandReader::read_script(const Word& script) {
  if (!is_literal(script) || script.text == "-" || is_input_stream(script.text)) {
    state_.opaque();
    return;
  }
  const auto places = places_of(state_, script, run_in_);
  if (!places) {
    // Below a directory that cannot be known, a name a stream goes by there
    // ("stdin" in /dev, "0" in /dev/fd) may be that stream.
    const std::string name = fs::path(script.text).filename().string();
    if (name == "stdin" || name.starts_with("tty") || all_digits(name)) state_.opaque();
    return;
  }
  for (const fs::path& place : *places) {
    if (is_input_stream(place)) state_.opaque();
  }
  if (state_.judging()) state_.scripts.insert(state_.scripts.end(), places->begin(), places->end());
}

// A shell's arguments: the string of "-c" (also within "-ec", "-xc", ...)
// is read as a line; a shell without one and without a script file reads
// its commands from its input, which cannot be known.
void CommandReader::read_shell_arguments(std::string_view shell, std::size_t i) {
  bool command_string = false;
  bool from_input = false;
  bool interactive = false;
  bool login = false;
  for (; i < words_.size(); ++i) {
    const Word& word = words_[i];
    const std::string& text = word.text;
    if (text == "--" || text == "-") {
      ++i;
      break;
    }
    if (!is_literal(word) && (text.starts_with('-') || text.starts_with('+'))) {
      state_.opaque();  // options spliced when the line runs
      return;
    }
    if (text == "--command") {
      command_string = true;
      continue;
    }
    if (text.starts_with("--command=")) {
      read_string(part_of(word, 10));
      return;
    }
    // fish runs an init command before anything else.
    if (shell == "fish" && (text == "-C" || text == "--init-command")) {
      if (++i < words_.size()) read_string(words_[i]);
      continue;
    }
    if (shell == "fish" && text.starts_with("--init-command=")) {
      read_string(part_of(word, 15));
      continue;
    }
    if (text == "--rcfile" || text == "--init-file") {
      if (++i < words_.size()) read_script(words_[i]);
      continue;
    }
    if (text == "--login") login = true;
    if (text.starts_with("--")) continue;
    if (text.size() < 2 || (text.front() != '-' && text.front() != '+')) break;
    const bool sets = text.front() == '-';
    std::size_t values = 0;
    for (const char letter : std::string_view(text).substr(1)) {
      if (sets && letter == 'c') command_string = true;
      if (sets && letter == 's') from_input = true;
      if (sets && letter == 'i') interactive = true;
      if (sets && letter == 'l') login = true;
      if (letter == 'o' || letter == 'O') ++values;  // takes the next word
    }
    i += std::min(values, words_.size() - 1 - i);
  }
  read_startup_files(shell, interactive, login);
  if (command_string) {
    // "-c" without its string, or with it coming from xargs' input.
    if (i >= words_.size()) {
      state_.opaque();
      return;
    }
    read_string(words_[i]);
    return;
  }
  if (from_input || i >= words_.size()) {
    state_.opaque();
    return;
  }
  read_script(words_[i]);
}

// The files a shell runs before its commands, kept as scripts it runs (a
// line that writes one of them runs what it wrote).
void CommandReader::read_startup_files(std::string_view shell, bool interactive, bool login) {
  if (!state_.judging() || !state_.home) return;
  std::vector<std::string_view> files;
  if (shell == "zsh") {
    files.push_back(".zshenv");  // whatever the options
    if (interactive) files.push_back(".zshrc");
    if (login) files.insert(files.end(), {".zprofile", ".zlogin"});
  } else {
    if (interactive) files.push_back(".bashrc");
    if (login) files.insert(files.end(), {".bash_profile", ".bash_login", ".profile"});
  }
  for (const std::string_view file : files) state_.scripts.push_back(*state_.home / file);
}

// The commands find runs for each file it finds: -exec, -execdir, -ok and
// -okdir up to their ";", or up to a "+" right after a word holding "{}".
// Each "{}" is a file's name, known only when find runs.
void CommandReader::read_find_actions(std::size_t i) {
  while (i < words_.size()) {
    const std::string& action = words_[i++].text;
    if (!is_one_of(action, {"-exec", "-execdir", "-ok", "-okdir"})) continue;
    std::size_t end = i;
    while (end < words_.size() && words_[end].text != ";" &&
           !(words_[end].text == "+" && end > i &&
             words_[end - 1].text.find(kFoundFile) != std::string::npos)) {
      ++end;
    }
    std::vector<Word> command(words_.begin() + static_cast<std::ptrdiff_t>(i),
                              words_.begin() + static_cast<std::ptrdiff_t>(end));
    mark_run_time_values(command, 0, kFoundFile);
    // The *dir actions run in the directory of each file found.
    const Directories found_in;
    CommandPlace inner = nested();
    inner.shell_syntax = false;
    if (action.ends_with("dir")) inner.run_in = &found_in;
    take_command(state_, std::move(command), {}, inner);
    i = end + 1;
  }
}

// The files tee writes: its operands.
void CommandReader::record_tee_files(std::size_t i) {
  bool options_done = false;
  for (; i < words_.size(); ++i) {
    const std::string& text = words_[i].text;
    if (!options_done && text == "--") {
      options_done = true;
    } else if (options_done || text.size() < 2 || text.front() != '-') {
      record_write(state_, words_[i], run_in_);
    }
  }
}

// eval runs its arguments joined with spaces as a line.
void CommandReader::read_eval(std::size_t i) {
  if (i < words_.size() && words_[i].text == "--") ++i;
  Word joined;
  for (; i < words_.size(); ++i) {
    if (!joined.text.empty()) joined.text += ' ';
    joined.text += words_[i].text;
    joined.expands = joined.expands || !is_literal(words_[i]);
  }
  read_string(joined);
}

// trap runs its first operand as a line whenever the trap fires.
void CommandReader::read_trap(std::size_t i) {
  while (i < words_.size()) {
    const std::string& option = words_[i].text;
    if (option == "--") {
      ++i;
      break;
    }
    if (option.size() < 2 || option.front() != '-') break;
    ++i;
  }
  if (i < words_.size()) read_string(words_[i], true);
}

// export, declare, typeset, local and readonly: each operand assigns, or
// (for all but export and readonly) makes a variable of the name anew.
void CommandReader::read_declaration(std::string_view name, std::size_t i) {
  for (; i < words_.size(); ++i) {
    const Word& word = words_[i];
    const std::string& text = word.text;
    if (is_literal(word) && text.size() > 1 && (text.front() == '-' || text.front() == '+')) {
      // -f names functions; -n makes a name that stands for any variable;
      // -i makes every value assigned an arithmetic expression.
      if (text.front() == '-' && contains(text, 'f')) return;
      if (text.front() == '-' && contains(text, 'i')) state_.evaluates_arithmetic = true;
      if (text.front() == '-' && contains(text, 'n')) {
        state_.home_may_change = true;
        state_.cd_path_may_change = true;
      }
      continue;
    }
    if (!assigned_name(text).empty()) {
      note_assignment(state_, word, place_.nesting);
    } else if (!is_literal(word) || (name != "export" && name != "readonly")) {
      Word variable = word;
      variable.text = text.substr(0, text.find('='));
      note_variable_set(state_, variable);
    }
  }
}

// The builtins that set variables by name, run a string of their own, or
// change which program a name runs.
void CommandReader::read_variable_setter(std::string_view name, std::size_t i) {
  const auto operands = [&]() {
    std::vector<std::size_t> found;
    bool options_done = false;
    for (std::size_t at = i; at < words_.size(); ++at) {
      const std::string& text = words_[at].text;
      if (!options_done && text == "--") {
        options_done = true;
      } else if (options_done || text.size() < 2 || text.front() != '-') {
        found.push_back(at);
      }
    }
    return found;
  };
  // The option words with their values: the rest of the word, else the next
  // word, for the letters given.
  const auto options = [&](std::string_view value_letters) {
    std::vector<std::pair<char, Word>> found;
    for (std::size_t at = i; at < words_.size(); ++at) {
      const Word& word = words_[at];
      if (word.text == "--" || word.text.size() < 2 || word.text.front() != '-') break;
      for (std::size_t k = 1; k < word.text.size(); ++k) {
        if (!contains(value_letters, word.text[k])) {
          found.emplace_back(word.text[k], Word{});
          continue;
        }
        if (k + 1 < word.text.size()) {
          found.emplace_back(word.text[k], part_of(word, k + 1));
        } else if (at + 1 < words_.size()) {
          found.emplace_back(word.text[k], words_[++at]);
        }
        break;
      }
    }
    return found;
  };

  if (name == "read") {
    for (const auto& [letter, value] : options("adinNptu")) {
      if (letter == 'a') note_variable_set(state_, value);
    }
    for (const std::size_t at : operands()) note_variable_set(state_, words_[at]);
  } else if (name == "mapfile" || name == "readarray") {
    for (const auto& [letter, value] : options("dnOsuCc")) {
      if (letter == 'C') read_string(value, true);  // run for every few lines read
    }
    for (const std::size_t at : operands()) note_variable_set(state_, words_[at]);
  } else if (name == "printf") {
    for (const auto& [letter, value] : options("v")) {
      if (letter == 'v') note_variable_set(state_, value);
    }
  } else if (name == "getopts") {
    const auto found = operands();
    if (found.size() > 1) note_variable_set(state_, words_[found[1]]);
  } else if (name == "unset") {
    const auto letters = options("");
    if (std::any_of(letters.begin(), letters.end(), [](const auto& o) { return o.first == 'f'; })) {
      return;
    }
    for (const std::size_t at : operands()) note_variable_set(state_, words_[at]);
  } else if (name == "let") {
    for (std::size_t at = i; at < words_.size(); ++at) note_arithmetic(state_, words_[at].text);
  } else if (name == "alias") {
    // sh, zsh and an interactive bash expand aliases in the lines that follow:
    // a name defined here may run anything.
    for (const std::size_t at : operands()) {
      if (words_[at].text.find('=') != std::string::npos) state_.opaque();
    }
  } else if (name == "shopt") {
    const auto letters = options("");
    const bool sets =
        std::any_of(letters.begin(), letters.end(), [](const auto& o) { return o.first == 's'; });
    for (const std::size_t at : operands()) {
      // A cd to a name that is no directory goes where the variable so named
      // leads.
      if (sets && (!is_literal(words_[at]) || words_[at].text == "cdable_vars")) {
        state_.cd_path_may_change = true;
      }
    }
  } else if (name == "hash" || name == "enable") {
    // hash -p binds a name to another file; enable -f loads a builtin.
    const char binds = name == "hash" ? 'p' : 'f';
    const auto letters = options(name == "hash" ? "pt" : "fd");
    if (std::any_of(letters.begin(), letters.end(),
                    [&](const auto& o) { return o.first == binds; })) {
      state_.opaque();
    }
  }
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
  read_string(joined);
}

}  // namespace

void take_command(LineState& state, std::vector<Word> words,
                  const std::vector<OutputRedirection>& writes, const CommandPlace& place) {
  if (place.nesting > kMaxNesting) {
    state.opaque();
    return;
  }
  CommandReader(state, std::move(words), place).read(writes);
}

}  // namespace vorandel_tools::policy::shell_line
