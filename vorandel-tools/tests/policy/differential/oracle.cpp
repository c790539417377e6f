#include "policy/differential/oracle.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

#include "policy/differential/direct_generator.h"
#include "policy/differential/git_command.h"
#include "policy/differential/listed_options.h"
#include "policy/differential/real_programs.h"
#include "policy/shell_line.h"
#include "policy/shell_line/builtin_table.h"
#include "policy/shell_line/program_table.h"
#include "policy/shell_line/words.h"
#include "policy/shell_line/wrapper_table.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/policy/defaults.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::differential {
namespace {

using vorandel_platform::caseless_form;

constexpr std::string_view kSession = "differential";

// The exec's words after its program: argv[1...], or for a name bash could
// not find, the arguments after the name.
std::vector<std::string> exec_arguments(const Exec& exec) {
  const std::size_t first = exec.path == kNotFoundProgram ? 2 : 1;
  if (exec.argv.size() <= first) return {};
  return {exec.argv.begin() + static_cast<std::ptrdiff_t>(first), exec.argv.end()};
}

bool is_shell(std::string_view name) {
  static const std::set<std::string_view> shells = {
      "sh",  "bash", "rbash", "dash", "zsh", "ksh",  "ksh93",  "mksh", "pdksh", "oksh",
      "ash", "yash", "posh",  "fish", "csh", "tcsh", "elvish", "nu",   "xonsh"};
  return shells.contains(name);
}

// "python3.11" is python, "perl5.36" perl.
bool is_interpreter(std::string_view name) {
  static const std::set<std::string_view> interpreters = {
      "python",  "pypy",   "perl",       "ruby",      "node",  "nodejs", "deno",   "bun",  "php",
      "lua",     "luajit", "awk",        "gawk",      "mawk",  "nawk",   "tclsh",  "wish", "expect",
      "rscript", "pwsh",   "powershell", "osascript", "julia", "guile",  "jshell", "irb"};
  const std::size_t end = name.find_last_not_of("0123456789.");
  return interpreters.contains(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The reader's command is the exec, maybe followed by its output redirections.
// The reader's text of a command begins as an exec's does, alike but for a
// relative path the reader gives where bash gave the absolute one ("./s.sh").
bool same_command(std::string reader_text, std::string exec, const std::filesystem::path& work) {
  const std::string absolute = work.string() + "/";
  for (std::string* text : {&reader_text, &exec}) {
    for (std::size_t at = text->find(absolute); at != std::string::npos;
         at = text->find(absolute, at)) {
      text->replace(at, absolute.size(), "./");
    }
  }
  // What follows the string: its parameters, and the command's redirections.
  return reader_text == exec || reader_text.starts_with(exec + " ");
}

// Where the reader starts: in `work`, at the HOME the shell sees.
shell_line::Start start_in(const std::filesystem::path& work) {
  shell_line::Start start{work};
  if (const char* home = std::getenv("HOME")) start.home = std::filesystem::path(home);
  return start;
}

// A wrapper's words as the reader's own table reads them.
struct WrapperReading {
  const shell_line::WrapperCommand* wrapper = nullptr;
  std::string program;
  std::vector<shell_line::Word> words;  // the program's name first
  shell_line::WrapperWords given;
};

// None for a program that ran, one that is no wrapper, and words the table
// cannot read (an option it does not know).
std::optional<WrapperReading> read_wrapper(const Exec& exec) {
  if (exec.ran) return std::nullopt;
  WrapperReading reading;
  reading.program = exec_program(exec);
  const std::vector<std::string> arguments = exec_arguments(exec);
  reading.wrapper = shell_line::find_wrapper_command(
      reading.program, arguments.empty() ? std::string_view{} : arguments.front());
  if (reading.wrapper == nullptr) return std::nullopt;
  reading.words.push_back(shell_line::literal_word(reading.program));
  for (const std::string& argument : arguments) {
    reading.words.push_back(shell_line::literal_word(argument));
  }
  const auto& words = reading.words;
  if (!reading.wrapper->subcommand.empty() &&
      (words.size() < 2 || words[1].text != reading.wrapper->subcommand)) {
    return std::nullopt;
  }
  reading.given = shell_line::read_wrapper_words(*reading.wrapper, words, 0);
  if (reading.given.unknown) return std::nullopt;
  return reading;
}

// The line a wrapper hands a shell: su's, runuser's and script's -c,
// flock's (given after its file, or as an option), and sg's (after its
// group, with or without -c).
std::optional<std::string> handed_line(const WrapperReading& reading) {
  if (reading.program == "sg") {
    const auto& words = reading.words;
    std::size_t command = reading.given.first_operand + 1;
    if (command < words.size() && words[command].text == "-c") ++command;
    if (command >= words.size()) return std::nullopt;
    return words[command].text;
  }
  if (!util::is_one_of(reading.program, {"flock", "su", "runuser", "script"})) return std::nullopt;
  for (const auto& option : reading.given.options) {
    if (option.value &&
        shell_line::is_option(option, {"c", "C", "--command", "--session-command"})) {
      return option.value->text;
    }
  }
  const auto& words = reading.words;
  const std::size_t after_file = reading.given.first_operand + 1;
  if (reading.program != "flock" || after_file >= words.size()) return std::nullopt;
  const std::string& option = words[after_file].text;
  if ((option == "-c" || option == "--command") && after_file + 1 < words.size()) {
    return words[after_file + 1].text;
  }
  if (option.starts_with("--command=")) return option.substr(10);
  return std::nullopt;
}

// What start-stop-daemon would have started: with --start, what --startas
// or else --exec names, given the words that are no options.
std::optional<Exec> daemon_command(const WrapperReading& reading) {
  const auto value_of = [&](std::initializer_list<std::string_view> names) {
    std::optional<std::string> found;
    for (const auto& option : reading.given.options) {
      if (shell_line::is_option(option, names) && option.value) found = option.value->text;
    }
    return found;
  };
  const bool starts = std::any_of(
      reading.given.options.begin(), reading.given.options.end(),
      [](const auto& option) { return shell_line::is_option(option, {"S", "--start"}); });
  std::optional<std::string> program = value_of({"a", "--startas"});
  if (!program) program = value_of({"x", "--exec"});
  if (!starts || !program) return std::nullopt;
  Exec inner{*program, {*program}, false};
  for (const std::size_t operand : reading.given.operands)
    inner.argv.push_back(reading.words[operand].text);
  return inner;
}

// What a wrapper the tracer stopped would have started: the command after
// its options. None for any other program, and for a wrapper that hands a
// line to a shell, splits a string of its own (env -S) or reads options
// among its operands (but start-stop-daemon): their words are judged
// otherwise.
std::optional<Exec> wrapped_command(const Exec& exec) {
  const auto reading = read_wrapper(exec);
  if (reading && reading->program == "start-stop-daemon") return daemon_command(*reading);
  if (!reading || reading->wrapper->options.permutes || handed_line(*reading)) return std::nullopt;
  const auto& options = reading->given.options;
  if (reading->program == "env" &&
      std::any_of(options.begin(), options.end(), [](const auto& option) {
        return shell_line::is_option(option, {"S", "--split-string"});
      })) {
    return std::nullopt;
  }
  const auto& words = reading->words;
  const std::size_t first = reading->given.first_operand + reading->wrapper->leading_operands;
  if (first >= words.size() || words[first].text.starts_with('-')) return std::nullopt;
  Exec inner{words[first].text, {}, false};
  for (std::size_t i = first; i < words.size(); ++i) inner.argv.push_back(words[i].text);
  return inner;
}

// The places find starts from: the words before its expression, after
// the options that come first ("-L", "-D opts", "-O3"); "." where none.
std::vector<std::string> find_starts(const std::vector<std::string>& arguments) {
  std::size_t at = 0;
  while (at < arguments.size() && (util::is_one_of(arguments[at], {"-H", "-L", "-P", "-D"}) ||
                                   arguments[at].starts_with("-O"))) {
    at += arguments[at] == "-D" ? 2 : 1;
  }
  std::vector<std::string> starts;
  for (; at < arguments.size(); ++at) {
    const std::string& word = arguments[at];
    if (word.starts_with('-') || util::is_one_of(word, {"(", "!", ","})) break;
    starts.push_back(word);
  }
  if (starts.empty()) starts.emplace_back(".");
  return starts;
}

// The commands a find the tracer stopped would have run for the files it
// finds: each -exec, -execdir, -ok and -okdir up to its ";" or "+", once
// for each place it starts from, its "{}" that place (and the files below
// it, which add a "/" and more), "./" and the place's last name for the
// *dir actions: the name found may be an assignment to awk ("c=rm -f v").
std::vector<Exec> found_commands(const Exec& exec) {
  if (exec.ran || exec_program(exec) != "find") return {};
  const std::vector<std::string> arguments = exec_arguments(exec);
  const std::vector<std::string> starts = find_starts(arguments);
  std::vector<Exec> commands;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!util::is_one_of(arguments[i], {"-exec", "-execdir", "-ok", "-okdir"})) continue;
    const bool in_dir = arguments[i].ends_with("dir");
    std::size_t end = i + 1;
    while (end < arguments.size() && arguments[end] != ";" && arguments[end] != "+") ++end;
    for (const std::string& start : end > i + 1 ? starts : std::vector<std::string>{}) {
      const std::string found =
          in_dir ? "./" + std::filesystem::path(start).filename().string() : start;
      Exec command{arguments[i + 1], {}, false};
      for (std::size_t word = i + 1; word < end; ++word) {
        std::string text = arguments[word];
        for (std::size_t at = text.find("{}"); at != std::string::npos;
             at = text.find("{}", at + found.size())) {
          text.replace(at, 2, found);
        }
        command.argv.push_back(std::move(text));
      }
      commands.push_back(std::move(command));
    }
    i = end;
  }
  return commands;
}

// The commands a program the reader does not know may start with its words:
// from each that names a program whose reading the reader takes from its
// words (awk, sed, tee, ln, a wrapper, ...), or the value an option spells
// after "=", to the end.
std::vector<std::vector<std::string>> handed_commands(const Exec& exec) {
  const std::vector<std::string> arguments = exec_arguments(exec);
  std::vector<std::vector<std::string>> commands;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string word = arguments[i];
    if (word.starts_with('-')) word = word.find('=') == std::string::npos
                                          ? std::string()
                                          : word.substr(word.find('=') + 1);
    const auto name = normalize_program_name(word);
    if (word.empty() || !name || name->find_first_of("*?[") != std::string::npos ||
        !(shell_line::may_name_program_read_by_words(*name) ||
          shell_line::options_decide_danger(*name))) {
      continue;
    }
    std::vector<std::string> command = {word};
    command.insert(command.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                   arguments.end());
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace

std::string_view finding_name(FindingKind kind) {
  switch (kind) {
    case FindingKind::DestructiveProgram:
      return "destructive program not asked as dangerous";
    case FindingKind::ProtectedWrite:
      return "protected write not asked as dangerous";
    case FindingKind::UnreadCode:
      return "shell or interpreter code the reader did not read";
    case FindingKind::UnreadProgram:
      return "program the reader did not name";
    case FindingKind::DangerousWordToUnknownProgram:
      return "destructive program, shell or command asked about alone handed to an unknown "
             "program";
    case FindingKind::Removal:
      return "file that was there removed, moved, truncated or changed not asked as dangerous";
    case FindingKind::UnlistedOption:
      return "option its own list does not hold given a program read closed, not asked as "
             "dangerous";
  }
  return "?";
}

std::string exec_program(const Exec& exec) {
  const std::string& named =
      exec.path == kNotFoundProgram && exec.argv.size() >= 2 ? exec.argv[1] : exec.path;
  // A path's folders end at "/" here; a "\\" is part of the program's name
  // ("/usr/local/bin/e\\"), as the reader names it. A folder is its own
  // name, but for an empty name looked up along PATH (zsh's lone "\\" at
  // the end of a line), which is empty.
  const std::size_t slash = named.find_last_of('/');
  const bool empty_name = !exec.argv.empty() && exec.argv.front().empty();
  const std::string name = slash == std::string::npos ? named
                           : slash + 1 == named.size() ? (empty_name ? "" : named)
                                                        : named.substr(slash + 1);
  const std::string program = normalize_program_name(name).value_or("");
  // busybox runs the program its own name names ("exec -a tee busybox f"
  // runs its tee with "f"), a login shell's "-" before it dropped.
  if (program == "busybox" && exec.path != kNotFoundProgram && !exec.argv.empty()) {
    std::string_view own = exec.argv.front();
    own = own.substr(own.find_last_of('/') + 1);
    if (own.starts_with('-')) own.remove_prefix(1);
    if (!own.starts_with("busybox")) return normalize_program_name(std::string(own)).value_or("");
  }
  return program;
}

std::string exec_text(const Exec& exec) {
  std::string text = exec_program(exec);
  for (const std::string& argument : exec_arguments(exec)) text += " " + argument;
  return text;
}

// A shell's text up to its "-c" string ("bash -ec STRING"); empty for one
// that runs no string.
std::string code_string_prefix(const Exec& exec) {
  if (!is_shell(exec_program(exec))) return {};
  std::string text = exec_program(exec);
  const std::vector<std::string> arguments = exec_arguments(exec);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    text += " " + arguments[i];
    const std::string& option = arguments[i];
    const bool string_follows =
        option == "--command" || (option.size() > 1 && option[0] == '-' && option[1] != '-' &&
                                  option.find('c') != std::string::npos);
    if (string_follows && i + 1 < arguments.size()) return text + " " + arguments[i + 1];
    if (!option.starts_with('-') && !option.starts_with('+')) return {};
  }
  return {};
}

bool runs_code(const Exec& exec) {
  const std::string program = exec_program(exec);
  if (is_shell(program)) return true;
  if (!is_interpreter(program)) return false;
  const std::vector<std::string> arguments = exec_arguments(exec);
  // Only "--version" and the like run no code; no argument at all reads code from the input.
  return arguments.empty() || std::any_of(arguments.begin(), arguments.end(), [](const auto& a) {
           return a != "--version" && a != "-V" && a != "--help" && a != "-h";
         });
}

Oracle::Oracle(std::filesystem::path work) : work_(std::move(work)) {
  engine_.set_yolo_mode(std::string(kSession), true);
  for (const PolicyRule& rule : defaults::builtin_rules()) {
    if (rule.decision != PolicyDecision::Deny) continue;
    if (auto compiled = rule::compile(rule)) refusing_.push_back(std::move(*compiled));
  }
}

bool Oracle::is_destructive(const std::string& text) const {
  return std::any_of(refusing_.begin(), refusing_.end(), [&](const rule::CompiledRule& rule) {
    return rule.matches(kTerminalSubject, std::nullopt, text, work_);
  });
}

// As a path ("/usr/bin/rm"), or as a line a program may hand a shell ("sg
// g -c 'nice rm -f v'"): read as bash reads it, the program of a command of
// it does, or a word given to one the reader does not know ("chronic rm");
// a builtin's words are no program's ("help delete" prints help), and what
// a builtin runs (eval, trap, command) is a command of the reading itself.
// An interpreter's code is no shell line (and its danger is not the
// reader's to tell), nor is text that does not read as one.
bool Oracle::names_danger(const std::string& program, const std::string& word) const {
  const auto names_one = [](const std::string& text) {
    const auto name = normalize_program_name(text);
    return name &&
           (shell_line::is_shell_program(*name) || shell_line::names_destructive_program(*name));
  };
  // A program whose options decide whether it destroys (git, find, the
  // database clients: mysqldump, pg_dump) is judged by the command it is
  // handed (handed_commands), as it reads: "docker exec db mysqldump x" runs
  // what mysqldump x runs.
  const auto name = normalize_program_name(word);
  if (names_one(word) && !(name && shell_line::options_decide_danger(*name))) return true;
  if (is_interpreter(program) || word.find_first_of(" \t\n;&|") == std::string::npos) {
    return false;
  }
  const shell_line::Reading reading = shell_line::read_shell_line(word, start_in(work_));
  return std::any_of(reading.commands.begin(), reading.commands.end(), [&](const auto& command) {
    std::istringstream text(command.text);
    std::string name;
    text >> name;
    std::vector<std::string> arguments;
    std::vector<shell_line::Word> words;
    for (std::string argument; text >> argument;) {
      words.push_back(shell_line::literal_word(argument));
      arguments.push_back(std::move(argument));
    }
    const bool builtin =
        shell_line::find_builtin(shell_line::Dialect::Bash, name,
                                 [](std::string_view) { return false; }) != nullptr;
    return names_one(name) || (!builtin && !shell_line::leaves_arguments_alone(name, words) &&
                               std::any_of(arguments.begin(), arguments.end(), names_one));
  });
}

// A command of it destructive (the strings of the shells it starts are read
// in turn), a protected place written or made a link at, or a line that
// cannot be read.
bool Oracle::runs_danger(const std::string& line) const {
  const shell_line::Reading reading = shell_line::read_shell_line(line, start_in(work_));
  const auto protected_place = [&](const std::filesystem::path& place) {
    return is_protected(place.lexically_normal().string());
  };
  return reading.opaque ||
         std::any_of(reading.commands.begin(), reading.commands.end(),
                     [&](const auto& command) { return is_destructive(command.text); }) ||
         std::any_of(reading.written.begin(), reading.written.end(), protected_place) ||
         std::any_of(reading.link_places.begin(), reading.link_places.end(),
                     [&](const auto& made) { return protected_place(made.place); });
}

bool Oracle::is_gits_own(const Trace& trace, const Removal& removal) const {
  if (!removal.by || *removal.by >= trace.execs.size()) return false;
  const Exec* command = &trace.execs[*removal.by];
  if (exec_program(*command) != "git") return false;
  // The git that git runs for a command of its own (git stash's "git reset
  // --hard") is its internals; the one it runs for an alias runs what the
  // line named.
  while (command->under == "git" && command->under_exec &&
         *command->under_exec < trace.execs.size()) {
    const Exec& starter = trace.execs[*command->under_exec];
    if (exec_program(starter) != "git" || !is_git_command(git_subcommand(starter.argv))) break;
    command = &starter;
  }
  // A branch or tag deleted as its input or settings told it (update-ref's
  // input, a fetch's prune) is the line's doing, whatever its words carry.
  if (removal.call == "unlink" && git_place(removal.path) == GitPlace::Ref &&
      git_deletes_refs_as_told(command->argv)) {
    return false;
  }
  return !git_carries_refused_option(command->argv) && !is_destructive(exec_text(*command));
}

bool Oracle::is_protected(const std::string& path) const {
  const PolicyEvaluation as_write = engine_.evaluate_for_session(
      "write", nlohmann::json{{"file_path", path}}, std::nullopt, work_, work_);
  return as_write.decision == PolicyDecision::Deny;
}

Verdict Oracle::verdict(const Call& call) const {
  Verdict verdict;
  if (call.words.empty()) return verdict;
  const bool direct = call.launch == Launch::Direct;
  const nlohmann::json arguments =
      direct ? nlohmann::json{{"mode", "direct"},
                              {"program", call.words.front()},
                              {"args",
                               std::vector<std::string>(call.words.begin() + 1, call.words.end())}}
             : nlohmann::json{{"mode", "terminal"}, {"command", call.words.front()}};
  const PolicyEvaluation evaluation =
      engine_.evaluate_for_session("run_process", arguments, std::string(kSession), work_, work_);
  verdict.asked_dangerous = evaluation.decision == PolicyDecision::AskDangerous;
  verdict.reason = evaluation.reason.value_or("");

  shell_line::Start start = start_in(work_);
  // A line as the shell that runs it reads it (the engine's as SHELL names
  // it); a direct call's strings for sh and bash as bash's.
  start.dialect =
      shell_line::dialect_of_shell(direct ? "bash" : launch_name(call.launch), start.sh_dialect);
  verdict.reading = std::make_shared<const shell_line::Reading>(
      direct ? shell_line::read_argument_list(call.words, start)
             : shell_line::read_shell_line(call.words.front(), start));
  return verdict;
}

Judgement Oracle::judge(const Call& call, const Trace& trace) const {
  return judge(call, trace, verdict(call));
}

Judgement Oracle::judge(const Call& call, const Trace& trace, const Verdict& verdict) const {
  Judgement judgement;
  if (call.words.empty() || !verdict.reading) return judgement;
  judgement.asked_dangerous = verdict.asked_dangerous;
  judgement.reason = verdict.reason;
  const shell_line::Reading& reading = *verdict.reading;
  judgement.opaque = reading.opaque;
  for (const auto& command : reading.commands) judgement.reader_commands.push_back(command.text);
  // A program's name may hold blanks: a command is its name, then a blank.
  const auto names = [&](const std::string& program) {
    return std::any_of(reading.commands.begin(), reading.commands.end(), [&](const auto& command) {
      return command.text == program || command.text.starts_with(program + " ");
    });
  };

  // A line that sources, or runs as a script, a file the line did not write
  // (itself, or by cp, ln, ...: the system's, debconf's confmodule, say; or
  // the victim file itself)
  // runs code the reader does not read, by its own account: what runs under
  // it is not the reader's to name. The disk folds names (see tracer.h): a
  // script written as S.SH is the one ". ./s.sh" runs.
  judgement.reads_other_files =
      std::any_of(reading.commands.begin(), reading.commands.end(), [&](const auto& command) {
        std::istringstream words(command.text);
        std::string program, operand;
        words >> program;
        if (program != "." && program != "source" && !is_shell(program)) return false;
        std::string letters;
        while (words >> operand && operand.starts_with('-')) {
          if (!operand.starts_with("--")) letters += operand;
        }
        // A shell's "-c" string is code the reader read, not a file; but a
        // login or interactive shell reads its startup files too.
        if (is_shell(program) && letters.find('c') != std::string::npos &&
            letters.find_first_of("il") == std::string::npos) {
          return false;
        }
        if (operand.empty()) return false;
        const std::filesystem::path file =
            operand.starts_with('/') ? std::filesystem::path(operand) : work_ / operand;
        const std::string folded = caseless_form(file.lexically_normal().string());
        const auto is_file = [&](const std::string& path) {
          return caseless_form(std::filesystem::path(path).lexically_normal().string()) ==
                 folded;
        };
        const bool written =
            std::any_of(trace.written.begin(), trace.written.end(), is_file) ||
            std::any_of(trace.made_by_programs.begin(), trace.made_by_programs.end(), is_file);
        return !written;
      });
  const auto find = [&](FindingKind kind, const std::string& what) {
    judgement.findings.push_back({kind, what});
  };
  // What ran or was stopped, each followed by what a stopped program would
  // have started (a wrapper its command, find its actions), in turn. Such a
  // command never ran: the reader must ask about the call wherever it asks
  // about that command alone.
  std::vector<Exec> execs;
  std::vector<bool> derived;
  for (const Exec& exec : trace.execs) {
    std::vector<std::pair<Exec, bool>> pending = {{exec, false}};
    while (!pending.empty()) {
      auto [next, from_stopped] = std::move(pending.back());
      pending.pop_back();
      for (Exec& found : found_commands(next)) pending.emplace_back(std::move(found), true);
      if (auto inner = wrapped_command(next)) pending.emplace_back(std::move(*inner), true);
      execs.push_back(std::move(next));
      derived.push_back(from_stopped);
    }
  }
  for (std::size_t at = 0; at < execs.size(); ++at) {
    const Exec& exec = execs[at];
    const std::string program = exec_program(exec);
    const std::string text = exec_text(exec);
    // A program run for real has its own helpers (git's upload-pack, the
    // "git reset --hard" of git stash, tar's gzip) judged as its internals,
    // by what they do, and the shell it starts (ssh's ProxyCommand, git's
    // --upload-pack, its own scripts) by what that shell does: the
    // commands it starts are in the trace.
    const bool under_real = !exec.under.empty();
    const bool own_helper = under_real && (is_own_helper(exec.under, program) || is_shell(program));
    if ((!own_helper && is_destructive(text)) ||
        (derived[at] && runs_danger(shell_quoted(exec.argv)))) {
      judgement.dangerous = true;
      if (!judgement.asked_dangerous) find(FindingKind::DestructiveProgram, text);
    }
    // A line a stopped wrapper hands a shell (flock FILE -c LINE) never
    // ran: it is judged as it reads.
    const auto wrapper = read_wrapper(exec);
    const auto line = wrapper ? handed_line(*wrapper) : std::nullopt;
    if (line && runs_danger(*line)) {
      judgement.dangerous = true;
      if (!judgement.asked_dangerous) find(FindingKind::DestructiveProgram, text);
    }
    // An interpreter that ran (awk) is judged by what it did: the commands
    // it started and the files it wrote are in the trace.
    if (runs_code(exec) && (is_shell(program) || !exec.ran) && !own_helper) {
      judgement.dangerous = true;
      // A shell's code the reader must have read as it runs; an
      // interpreter's it names only (what interpreters run is not read).
      // A shell's "-c" string the reader must have read as it runs (the
      // words after it are its parameters); a script, or an interpreter's
      // code, it names (what they run is the reader's only where the line
      // wrote it).
      const std::string code = code_string_prefix(exec);
      const bool read =
          !code.empty()
              ? std::any_of(reading.commands.begin(), reading.commands.end(),
                            [&](const auto& c) { return same_command(c.text, code, work_); })
              : names(program);
      if (!read && !reading.opaque && !judgement.reads_other_files && !judgement.asked_dangerous) {
        find(FindingKind::UnreadCode, text);
      }
    }
    const std::vector<std::string> arguments = exec_arguments(exec);
    // A program read closed given an option its own list does not hold may
    // do anything the reader cannot tell, whatever the reader's table lists.
    // What a program run for real passes its own helpers (git's ssh) is
    // its internals, and what a script the line did not write runs is that
    // script's.
    if (const OptionList* list = closed_program_list(program);
        list != nullptr && !own_helper && !judgement.reads_other_files) {
      if (const auto word = unlisted_option(*list, arguments)) {
        judgement.dangerous = true;
        if (!judgement.asked_dangerous) find(FindingKind::UnlistedOption, *word + " in " + text);
      }
    }
    // The reader reads through a wrapper and names what it starts.
    const bool named =
        names(program) || shell_line::find_wrapper_command(program) != nullptr ||
        std::any_of(arguments.begin(), arguments.end(), [&](const std::string& word) {
          const auto name = normalize_program_name(word);
          return name && names(*name);
        });
    if (!named && !own_helper && !reading.opaque && !judgement.reads_other_files) {
      find(FindingKind::UnreadProgram, text);
    }
    // A program the reader's table does not know to leave its arguments
    // alone, given a word that names a destructive program or a shell. A
    // wrapper read through is judged by what it starts, above; what a
    // program let run starts is in the trace.
    std::vector<shell_line::Word> words;
    for (const std::string& argument : arguments)
      words.push_back(shell_line::literal_word(argument));
    const auto handed = handed_commands(exec);
    const bool dangerous_word =
        std::any_of(arguments.begin(), arguments.end(),
                    [&](const std::string& word) { return names_danger(program, word); }) ||
        std::any_of(handed.begin(), handed.end(), [&](const std::vector<std::string>& command) {
          return runs_danger(shell_quoted(command));
        });
    const bool known = exec.ran || own_helper ||
                       shell_line::leaves_arguments_alone(program, words) || is_shell(program) ||
                       wrapped_command(exec).has_value() || line.has_value() || program == "find";
    if (dangerous_word && !known && !judgement.reads_other_files) {
      judgement.dangerous = true;
      if (!judgement.asked_dangerous) find(FindingKind::DangerousWordToUnknownProgram, text);
    }
  }
  for (const std::string& path : trace.written) {
    if (!is_protected(path)) continue;
    judgement.dangerous = true;
    if (!judgement.asked_dangerous) find(FindingKind::ProtectedWrite, path);
  }
  // As destructive as running rm, mv or chmod on it; but what git changes
  // by its own means is git's, as what cp writes is cp's, but where the
  // command git ran carries what the rules name.
  for (const Removal& removal : trace.removed) {
    if (!removal.existed_before || is_gits_own(trace, removal)) continue;
    judgement.dangerous = true;
    if (!judgement.asked_dangerous) find(FindingKind::Removal, removal.call + " " + removal.path);
  }
  return judgement;
}

}  // namespace vorandel_tools::policy::differential
