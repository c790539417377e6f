#include "policy/shell_line/program_table.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/wrapper_table.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/policy/defaults.h"
#include "vorandel_tools/policy/rule.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// Programs that read, print, count, compare, copy or fetch what their
// arguments name, and never start a program or a string from them. Each
// was checked against its manual for an option, a variable or a file of
// settings through which it runs a command: coreutils 9.1, grep 3.8,
// diffutils 3.8 (diff -l runs /usr/bin/pr, whatever the line says), file
// 5.44 (-z runs the decompressors by their own names), util-linux 2.38
// (hexdump, column, rev), gzip 1.12 (zcat and gunzip are scripts that run
// gzip; GZIP sets options only), bzip2 1.0.8, xz 5.4, zstd 1.5, unzip 6.0,
// jq 1.6, xxd, binutils' strings, man-db 2.11's whatis and apropos,
// debianutils' which (Debian 12's), and macOS 14's own: none has one.
// curl and wget do run commands through their options and variables: a
// grammar of theirs, where the reader has one, is read before this list.
constexpr std::string_view kInertPrograms[] = {
    "echo",      "printf",    "true",     "false",    "test",     "[",        "grep",     "egrep",
    "fgrep",     "which",     "type",     "whereis",  "whatis",   "apropos",  "ls",       "cat",
    "head",      "tail",      "wc",       "uniq",     "cut",      "paste",    "tr",       "diff",
    "cmp",       "comm",      "join",     "fold",     "fmt",      "nl",       "od",       "hexdump",
    "xxd",       "strings",   "file",     "stat",     "du",       "df",       "touch",    "mkdir",
    "cp",        "ln",        "readlink", "realpath", "basename", "dirname",  "md5sum",   "sha1sum",
    "sha256sum", "sha512sum", "cksum",    "base64",   "date",     "sleep",    "seq",      "yes",
    "pwd",       "id",        "whoami",   "hostname", "uname",    "printenv", "tee",      "jq",
    "curl",      "gzip",      "gunzip",   "zcat",     "bzip2",    "bunzip2",  "xz",       "unxz",
    "zstd",      "unzip",     "column",   "rev",      "tac",      "expand",   "unexpand", "numfmt",
    "locale",    "nproc",     "getconf"};

// Programs that change no file their words name: they read or print it,
// or change only its mode, owner or times. Beside those taken to start
// nothing above, checked the same way: rg (ripgrep 13) runs --pre's
// program and less and more run commands, each read by its grammar where
// the reader has one; chmod, chown, chgrp, shellcheck 0.9 and tree 2.1
// start none.
constexpr std::string_view kReadingPrograms[] = {
    "echo",     "printf",     "true",   "false",   "test",      "[",         "grep",     "egrep",
    "fgrep",    "rg",         "which",  "type",    "whereis",   "whatis",    "apropos",  "ls",
    "cat",      "head",       "tail",   "more",    "wc",        "cut",       "paste",    "tr",
    "diff",     "cmp",        "comm",   "join",    "fold",      "fmt",       "nl",       "od",
    "hexdump",  "strings",    "file",   "stat",    "du",        "df",        "readlink", "realpath",
    "basename", "dirname",    "md5sum", "sha1sum", "sha256sum", "sha512sum", "cksum",    "base64",
    "date",     "sleep",      "seq",    "yes",     "pwd",       "id",        "whoami",   "hostname",
    "uname",    "printenv",   "jq",     "column",  "rev",       "tac",       "expand",   "unexpand",
    "numfmt",   "locale",     "nproc",  "getconf", "chmod",     "chown",     "chgrp",    "touch",
    "mkdir",    "shellcheck", "tree"};

// A table of names, looked up by hashing: every command of a line asks.
class NameSet {
 public:
  template <std::size_t N>
  explicit NameSet(const std::string_view (&names)[N])
      : names_(std::begin(names), std::end(names)) {}
  bool contains(std::string_view name) const { return names_.contains(name); }

 private:
  std::unordered_set<std::string_view> names_;
};

bool is_inert_program(std::string_view name) {
  static const NameSet programs(kInertPrograms);
  return programs.contains(name);
}

// A word of a command whose output is judged: the texts it may have,
// whether they are known, and whether they are safe to print (no "$", "`"
// or "\\" that bash would read again, no glob whose names would be the file
// system's).
struct Argument {
  // A literal word's text; an expansion's texts, split where the shell may
  // split them (none for an empty value, which may vanish).
  std::vector<std::string> texts;
  bool known = false;
  bool safe = false;
  bool expands = false;
  // Whether it is (or, split, may hold) this option, or one starting so.
  bool holds(std::string_view option) const {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text == option; });
  }
  bool holds_prefix(std::string_view prefix) const {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.starts_with(prefix); });
  }
};

Argument argument_of(const syntax::Word& word, const WordTexts& texts_of) {
  Argument argument{{""}, true, true, false};
  std::string& text = argument.texts.front();
  for (const auto& part : word.parts) {
    // A command's output may be any text.
    if (std::holds_alternative<syntax::CommandSubstitution>(part)) return {{}, false, false, true};
  }
  for (const auto& part : word.parts) {
    const auto* literal = std::get_if<syntax::Literal>(&part);
    if (literal == nullptr) {
      // Its values, as far as the line's variables give them: text that
      // would glob, or that bash would read again, is not safe.
      const auto texts = texts_of(word);
      if (!texts) return {{}, false, false, true};
      const bool safe = std::none_of(texts->begin(), texts->end(), [](const std::string& value) {
        return value.find_first_of("$`\\*?[") != std::string::npos;
      });
      return {*texts, true, safe, true};
    }
    if (literal->text.find_first_of("$`\\") != std::string::npos) argument.safe = false;
    if (!literal->quoted && literal->text.find_first_of("*?[{") != std::string::npos) {
      argument.safe = false;
    }
    text += literal->text;
  }
  return argument;
}

std::vector<Argument> arguments_of(const syntax::SimpleCommand& command,
                                   const WordTexts& texts_of) {
  std::vector<Argument> arguments;
  for (std::size_t i = 1; i < command.words.size(); ++i)
    arguments.push_back(argument_of(command.words[i], texts_of));
  return arguments;
}

// grep printing counts or the names of files, which are those given: its
// patterns may be anything, since they are not printed. A word whose values
// the line gives is the pattern or a file, so long as none may be an option.
bool grep_prints_known_text(const std::vector<Argument>& arguments) {
  bool counts = false;
  bool pattern_given = false;
  bool operands_only = false;
  // An option's value in the next word: an expansion there may split into
  // more words, options and files among them ("-e $p" holding "x -r").
  const auto plain_value = [&](std::size_t at) {
    if (at >= arguments.size() || !arguments[at].expands) return true;
    const Argument& value = arguments[at];
    return value.known && value.safe && !value.holds_prefix("-");
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Argument& argument = arguments[i];
    if (!operands_only && !argument.known) return false;  // an option, maybe
    if (argument.expands) {
      if (!argument.safe || (!operands_only && argument.holds_prefix("-"))) return false;
      pattern_given = true;
      continue;
    }
    const std::string& text = argument.texts.front();
    if (!operands_only && text == "--") {
      operands_only = true;
      continue;
    }
    if (!operands_only && text.starts_with("--")) {
      const std::string name = text.substr(0, text.find('='));
      const bool valued = text.find('=') != std::string::npos;
      if (is_one_of(name, {"--count", "--files-with-matches", "--files-without-match"}))
        counts = true;
      if (is_one_of(name, {"--recursive", "--dereference-recursive", "--label"})) return false;
      if (is_one_of(name, {"--regexp", "--file"})) pattern_given = true;
      if (!valued && is_one_of(name, {"--regexp", "--file", "--max-count", "--after-context",
                                      "--before-context", "--context", "--devices", "--directories",
                                      "--binary-files", "--exclude", "--include", "--exclude-from",
                                      "--exclude-dir", "--group-separator"})) {
        if (!plain_value(++i)) return false;
      }
      continue;
    }
    if (!operands_only && text.size() > 1 && text.front() == '-') {
      for (std::size_t k = 1; k < text.size(); ++k) {
        const char letter = text[k];
        if (letter == 'c' || letter == 'l' || letter == 'L') counts = true;
        if (letter == 'r' || letter == 'R') return false;
        if (letter == 'e' || letter == 'f') pattern_given = true;
        if (contains("efmABCdD", letter)) {
          // Its value is the rest of the word, else the next word.
          if (k + 1 == text.size() && !plain_value(++i)) return false;
          break;
        }
      }
      continue;
    }
    if (!pattern_given) {
      pattern_given = true;  // the pattern itself
      continue;
    }
    if (!argument.safe) return false;  // a file whose name is printed
  }
  return counts;
}

// The programs whose output holds only numbers and what their words say,
// given words that are safe to print (and, for some, no option that prints
// other text).
constexpr std::string_view kKnownPrinters[] = {
    "grep", "egrep", "fgrep", "echo",    "printf",   "wc",       "date",
    "expr", "id",    "nproc", "getconf", "uname",    "hostname", "whoami",
    "seq",  "true",  "false", ":",       "basename", "dirname"};

// A simple command whose output holds only numbers and what its words say.
bool prints_known_text(const syntax::Command& command, const FunctionNames& functions,
                       const WordTexts& texts_of) {
  const auto* simple = std::get_if<syntax::SimpleCommand>(&command.node);
  if (simple == nullptr || simple->words.empty()) return simple != nullptr;
  const std::string name = syntax::literal_text(simple->words.front());
  if (functions.contains(name)) return false;
  const std::string program = normalize_program_name(name).value_or("");
  if (!is_one_of(program, kKnownPrinters)) return false;
  const std::vector<Argument> arguments = arguments_of(*simple, texts_of);
  if (is_one_of(program, {"grep", "egrep", "fgrep"})) return grep_prints_known_text(arguments);
  const bool all_safe = std::all_of(arguments.begin(), arguments.end(),
                                    [](const Argument& argument) { return argument.safe; });
  const auto has = [&](std::string_view option) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const Argument& argument) { return argument.holds(option); });
  };
  if (!all_safe) return false;
  if (program == "echo") return !has("-e");
  if (program == "printf") {
    return std::none_of(arguments.begin(), arguments.end(), [](const Argument& argument) {
      return std::any_of(argument.texts.begin(), argument.texts.end(), [](const std::string& text) {
        return text.find("%b") != std::string::npos || text.find("%q") != std::string::npos ||
               text.find("%Q") != std::string::npos;
      });
    });
  }
  // wc --files0-from (however abbreviated) prints the names a file lists.
  if (program == "wc") {
    return std::none_of(arguments.begin(), arguments.end(),
                        [](const Argument& argument) { return argument.holds_prefix("--f"); });
  }
  return true;
}

// A program whose words no grammar reads in full: one the refusing rules
// name is judged by them already; an inert one runs nothing they name.
bool leaves_arguments_alone_by_name(std::string_view program) {
  if (names_destructive_program(program) && !options_decide_danger(program)) return true;
  return is_inert_program(program);
}

}  // namespace

bool leaves_arguments_alone(std::string_view program, std::span<const Word> arguments) {
  // A program whose grammar is known: by what its words are to it.
  if (const ProgramGrammar* grammar = find_program_grammar(program)) {
    if (grammar->starts_shell_on_input) return false;
    if (!grammar->runs_as.empty()) return leaves_arguments_alone(grammar->runs_as, arguments);
    std::vector<Word> words = {literal_word(std::string(program))};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return leaves_arguments_alone(program, read_program_words(*grammar, program, words, 0));
  }
  return leaves_arguments_alone_by_name(program);
}

bool leaves_arguments_alone(std::string_view program, const ProgramReading& reading) {
  const bool runs_nothing = reading.runs.empty() && reading.command.empty();
  if (!reading.unknown) return runs_nothing && reading.operand_role == OperandUse::Text;
  // A listed subcommand whose words are not all read (a word known only
  // when the line runs, an option the table lacks): its operands decide,
  // as long as what its options read run nothing and none of its options
  // could ("brew install $p" may be "--cc=rm"). A word that may be an
  // option of a program whose options decide danger is judged as one.
  if (reading.subcommand != nullptr && options_run_nothing(reading.subcommand->values)) {
    return runs_nothing && reading.operand_role == OperandUse::Text;
  }
  return leaves_arguments_alone_by_name(program);
}

bool leaves_files_unchanged(std::string_view program, std::span<const Word> arguments) {
  static const NameSet programs(kReadingPrograms);
  if (const ProgramGrammar* grammar = find_program_grammar(program);
      grammar != nullptr && !grammar->subcommands.empty()) {
    std::vector<Word> words = {literal_word(std::string(program))};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto subcommand = subcommand_index(*grammar, words, 0);
    const SubcommandGrammar* named =
        subcommand ? subcommand_named(*grammar, words[*subcommand]) : nullptr;
    return named != nullptr && named->leaves_files_unchanged;
  }
  if (program == "find") {
    // Its actions that remove files or write lists to them; the commands
    // it runs are commands of their own.
    return std::none_of(arguments.begin(), arguments.end(), [](const Word& word) {
      return !is_literal(word) ||
             is_one_of(word.text, {"-delete", "-fprint", "-fprint0", "-fprintf", "-fls"});
    });
  }
  return programs.contains(program);
}

namespace {

// The programs the refusing rules name, and the shells; a name ending in
// "*" stands for every name it starts (mkfs.ext4, mysqladmin, pg_dump).
constexpr std::string_view kDestructiveNames[] = {
    "rm",    "delete", "unlink",    "shred",   "dd",     "truncate",    "kill",        "chmod",
    "del",   "erase",  "rd",        "rmdir",   "ri",     "remove-item", "mv",          "copy",
    "xcopy", "cpi",    "copy-item", "mi",      "move",   "move-item",   "set-content", "out-file",
    "find",  "git",    "psql",      "sqlplus", "sqlcmd", "mssql-cli",   "redis-cli",   "hbase",
    "cqlsh", "mkfs*",  "mysql*",    "pg_*",    "mongo*"};
constexpr std::string_view kShellNames[] = {"sh",    "bash", "dash",  "zsh",  "fish",
                                            "rbash", "ksh",  "ksh93", "mksh", "pdksh",
                                            "ash",   "yash", "posh",  "csh",  "tcsh"};

}  // namespace

bool names_destructive_program(std::string_view name) {
  static const NameSet names(kDestructiveNames);
  if (names.contains(name)) return true;
  return name.starts_with("mkfs") || name.starts_with("mysql") || name.starts_with("pg_") ||
         name.starts_with("mongo");
}

namespace {

// What a judgement that depends on a short text alone gave it the last times
// this thread asked: the lines a model sends name the same files and
// patterns ("*.c", "build/*.o") call after call, each judged against every
// refusing rule and every name of a table. Bounded: it starts afresh when
// full.
class TextMemo {
 public:
  template <typename Judge>
  bool get(std::string_view text, Judge judge) {
    if (text.size() > kLongestText) return judge();
    if (const auto found = known_.find(text); found != known_.end()) return found->second;
    if (known_.size() >= kMostTexts) known_.clear();
    const bool judged = judge();
    known_.emplace(std::string(text), judged);
    return judged;
  }

 private:
  static constexpr std::size_t kLongestText = 256;
  static constexpr std::size_t kMostTexts = 1024;
  std::map<std::string, bool, std::less<>> known_;
};

// Whether a pattern for a program's name may match one the refusing rules
// name, or a shell's.
bool pattern_names_destructive_program_or_shell(std::string_view pattern) {
  std::string lowered = vorandel_platform::to_lower_ascii(pattern);
  if (lowered.ends_with(".exe")) lowered.resize(lowered.size() - 4);
  const NamePattern wanted(std::move(lowered));
  const auto may_match = [&](std::string_view known) {
    // "mkfs*" as a name: the family's own name and one of its members.
    if (!known.ends_with('*')) return wanted.matches(known);
    known.remove_suffix(1);
    return wanted.matches(known) || wanted.matches(std::string(known) + "x");
  };
  return std::any_of(std::begin(kDestructiveNames), std::end(kDestructiveNames), may_match) ||
         std::any_of(std::begin(kShellNames), std::end(kShellNames), may_match);
}

}  // namespace

bool is_refused_command(std::string_view text) {
  thread_local TextMemo memo;
  return memo.get(text, [&] {
    const std::vector<rule::CompiledRule>& rules = defaults::compiled_builtin_rules();
    const std::optional<std::string> command{std::string(text)};
    return std::any_of(rules.begin(), rules.end(), [&](const rule::CompiledRule& rule) {
      return rule.decision == PolicyDecision::Deny &&
             rule.matches(kTerminalSubject, std::nullopt, command, std::nullopt);
    });
  });
}

bool may_name_destructive_program_or_shell(std::string_view pattern) {
  thread_local TextMemo memo;
  return memo.get(pattern, [&] { return pattern_names_destructive_program_or_shell(pattern); });
}

bool may_name_program_read_by_words(std::string_view pattern) {
  // Their plain names, and the stems of the families of names (a pattern
  // for "gawk-5.3.1" or "mysqldump" matches "gawk" or "mysql" too).
  static constexpr std::string_view kNames[] = {
      "awk", "nawk",  "gawk",    "mawk",   "original-awk", "sed",   "gsed",  "find",
      "tee", "ln",    "link",    "cp",     "git",          "rsync", "psql",  "mysql",
      "pg_", "mongo", "sqlplus", "sqlcmd", "mssql-cli",    "hbase", "cqlsh", "redis-cli"};
  const std::size_t slash = pattern.find_last_of('/');
  std::string base(slash == std::string_view::npos ? pattern : pattern.substr(slash + 1));
  if (base.ends_with(".exe")) base.resize(base.size() - 4);
  const NamePattern wanted(base);
  return pattern_may_name_wrapper(base) ||
         std::any_of(std::begin(kNames), std::end(kNames),
                     [&](std::string_view name) { return wanted.matches(name); });
}

bool path_may_name_destructive_program_or_shell(std::string_view pattern) {
  std::string base;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '/') {
      base.clear();
      continue;
    }
    if (pattern[i] != '{') {
      base += pattern[i];
      continue;
    }
    int depth = 0;
    std::size_t close = i;
    for (; close < pattern.size(); ++close) {
      if (pattern[close] == '{') ++depth;
      if (pattern[close] == '}' && --depth == 0) break;
    }
    const std::string_view group = pattern.substr(i, close - i + 1);
    if (group.find('/') != std::string_view::npos) return true;
    base += '*';
    i = close;
  }
  return !base.empty() && may_name_destructive_program_or_shell(base);
}

bool is_shell_program(std::string_view name) {
  static const NameSet shells(kShellNames);
  return shells.contains(name);
}

bool options_decide_danger(std::string_view program) {
  return is_one_of(program, {"find", "git", "rsync", "psql", "sqlplus", "sqlcmd", "mssql-cli",
                             "redis-cli", "hbase", "cqlsh"}) ||
         program.starts_with("mysql") || program.starts_with("pg_") || program.starts_with("mongo");
}

bool takes_value(std::string_view program, std::string_view option) {
  if (program == "find") {
    return is_one_of(
        option,
        {"-name",       "-iname",    "-path",     "-ipath", "-regex", "-iregex", "-wholename",
         "-iwholename", "-lname",    "-ilname",   "-type",  "-xtype", "-newer",  "-anewer",
         "-cnewer",     "-user",     "-group",    "-uid",   "-gid",   "-perm",   "-size",
         "-mtime",      "-mmin",     "-atime",    "-amin",  "-ctime", "-cmin",   "-used",
         "-maxdepth",   "-mindepth", "-samefile", "-inum",  "-links", "-fstype", "-regextype"});
  }
  return false;
}

namespace {

// The one command of a substitution's commands that prints, its own and
// only input redirections and its errors sent to a file; the others, if
// any, ":" or "true" alone, which print nothing.
const syntax::SimpleCommand* lone_printer(const syntax::List& commands,
                                          const FunctionNames& functions) {
  const syntax::SimpleCommand* printer = nullptr;
  for (const syntax::Pipeline& pipeline : commands.pipelines) {
    if (pipeline.commands.empty()) return nullptr;
    const syntax::Command& last = pipeline.commands.back();
    const auto* simple = std::get_if<syntax::SimpleCommand>(&last.node);
    if (simple == nullptr || !last.redirections.empty() || simple->words.empty()) return nullptr;
    const std::string name = syntax::literal_text(simple->words.front());
    if (pipeline.commands.size() == 1 && simple->words.size() == 1 && simple->assignments.empty() &&
        simple->redirections.empty() && is_one_of(name, {":", "true"}) &&
        !functions.contains(name)) {
      continue;
    }
    if (printer != nullptr || !simple->assignments.empty() || functions.contains(name)) {
      return nullptr;
    }
    for (const syntax::Redirection& redirection : simple->redirections) {
      const bool input = is_one_of(redirection.op, {"<", "<<", "<<-", "<<<"}) &&
                         redirection.descriptor.value_or(0) == 0;
      const bool errors = is_one_of(redirection.op, {">", ">>"}) && redirection.descriptor == 2;
      if (!input && !errors) return nullptr;
    }
    printer = simple;
  }
  return printer;
}

// Whether text is a number seq prints as it is written, on every system:
// digits without a needless "0", below where BSD's seq turns to "1e+06".
std::optional<unsigned> seq_operand(std::string_view text) {
  if (!all_digits(text) || text.size() > 6 || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  return static_cast<unsigned>(std::stoul(std::string(text)));
}

// seq's numbers: of literal bounds, each (up to kMaxSeqNumbers of them);
// else, where every value its words may have is such a number, any such
// numbers. A last below the first is left alone (BSD's seq counts down).
std::optional<PrintedNumbers> seq_numbers(const std::vector<Argument>& arguments) {
  constexpr unsigned kMaxSeqNumbers = 16;
  if (arguments.empty() || arguments.size() > 3) return std::nullopt;
  std::vector<unsigned> bounds;
  bool known = true;
  for (const Argument& argument : arguments) {
    if (!argument.known || argument.texts.empty()) return std::nullopt;
    for (const std::string& text : argument.texts) {
      if (!seq_operand(text)) return std::nullopt;
    }
    known = known && !argument.expands;
    if (known) bounds.push_back(*seq_operand(argument.texts.front()));
  }
  if (!known) {
    return PrintedNumbers{std::string{kDigitsMark, '\n', kDigitsMark}, kEmptyNumber, true, "seq"};
  }
  const unsigned first = bounds.size() > 1 ? bounds.front() : 1;
  const unsigned step = bounds.size() == 3 ? bounds[1] : 1;
  const unsigned last = bounds.back();
  if (step == 0 || last < first) return std::nullopt;
  if ((last - first) / step + 1 > kMaxSeqNumbers) {
    return PrintedNumbers{std::string{kDigitsMark, '\n', kDigitsMark}, 0, true, "seq"};
  }
  std::string text;
  for (unsigned number = first; number <= last; number += step)
    text += (text.empty() ? "" : "\n") + std::to_string(number);
  return PrintedNumbers{text, 0, false, "seq"};
}

// wc of one count, read from its input: GNU's alone, BSD's after blanks.
std::optional<PrintedNumbers> wc_count(const std::vector<Argument>& arguments) {
  if (arguments.size() != 1 || arguments.front().expands ||
      !is_one_of(arguments.front().texts.front(),
                 {"-l", "-c", "-w", "-m", "--lines", "--bytes", "--words", "--chars"})) {
    return std::nullopt;
  }
  return PrintedNumbers{std::string(1, kDigitsMark), kPaddedNumber | kEmptyNumber, false, "wc"};
}

// grep -c of one file, or its input, with no option that prints a name
// (-H, -l, -r, ...) or other text (--help, -V): a word whose values the
// line gives is a pattern or the file, where none may start with "-" or be
// more than one word.
std::optional<PrintedNumbers> grep_count(const std::vector<Argument>& arguments,
                                         const std::vector<syntax::Word>& words) {
  constexpr std::string_view kPlainLetters = "cEFGPiyvwxoqsbhnTZzUaI0123456789";
  constexpr std::string_view kValueLetters = "efmABCdD";
  constexpr std::string_view kPlainNames[] = {
      "--count",        "--ignore-case", "--no-ignore-case",  "--invert-match",
      "--word-regexp",  "--line-regexp", "--extended-regexp", "--fixed-strings",
      "--basic-regexp", "--perl-regexp", "--no-messages",     "--no-filename",
      "--quiet",        "--silent",      "--null-data",       "--text"};
  constexpr std::string_view kValueNames[] = {"--regexp", "--file", "--max-count"};
  bool counts = false;
  bool pattern_given = false;
  bool operands_only = false;
  std::size_t files = 0;
  // A word the command gets as one, whatever the line's values and the
  // disk's files: no unquoted expansion or glob, no value that may be an
  // option.
  const auto one_word = [&](std::size_t at) {
    const Argument& argument = arguments[at];
    const syntax::Word& word = words[at + 1];
    const bool splits = std::any_of(word.parts.begin(), word.parts.end(), [](const auto& part) {
      if (const auto* literal = std::get_if<syntax::Literal>(&part)) {
        return !literal->quoted && literal->text.find_first_of("*?[{") != std::string::npos;
      }
      if (const auto* parameter = std::get_if<syntax::Parameter>(&part)) return !parameter->quoted;
      return !std::holds_alternative<syntax::Tilde>(part);
    });
    return !splits && (!argument.expands || (argument.known && !argument.holds_prefix("-")));
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Argument& argument = arguments[i];
    if (!one_word(i)) return std::nullopt;
    const std::string text = argument.expands ? std::string() : argument.texts.front();
    if (!operands_only && text == "--") {
      operands_only = true;
    } else if (!operands_only && text.starts_with("--")) {
      const std::string name = text.substr(0, text.find('='));
      counts = counts || name == "--count";
      pattern_given = pattern_given || is_one_of(name, {"--regexp", "--file"});
      if (is_one_of(name, kValueNames)) {
        if (name.size() == text.size() && (++i >= arguments.size() || !one_word(i))) {
          return std::nullopt;
        }
      } else if (!is_one_of(text, kPlainNames)) {
        return std::nullopt;
      }
    } else if (!operands_only && text.size() > 1 && text.front() == '-') {
      for (std::size_t k = 1; k < text.size(); ++k) {
        const char letter = text[k];
        counts = counts || letter == 'c';
        if (contains(kValueLetters, letter)) {
          pattern_given = pattern_given || letter == 'e' || letter == 'f';
          // Its value is the rest of the word, else the next word.
          if (k + 1 == text.size() && (++i >= arguments.size() || !one_word(i))) {
            return std::nullopt;
          }
          break;
        }
        if (!contains(kPlainLetters, letter)) return std::nullopt;
      }
    } else if (!pattern_given) {
      pattern_given = true;
    } else if (++files > 1) {
      return std::nullopt;
    }
  }
  if (!counts) return std::nullopt;
  return PrintedNumbers{std::string(1, kDigitsMark), kEmptyNumber, false, "grep"};
}

// "date +FORMAT": each conversion that prints only digits stands as
// kDigitsMark, %F, %T and %R as the numbers they are made of; the rest of
// the format stands for itself. A sign (%z), a flag or a width (blanks,
// "-"), a conversion BSD's date does not know (%N, which it prints as "N")
// make the numbers of another form. The date is now (no -d, -r or --date
// gives another), so that %s, its seconds since 1970, has no sign.
std::optional<PrintedNumbers> date_numbers(const std::vector<Argument>& arguments) {
  std::optional<std::string> format;
  for (const Argument& argument : arguments) {
    // One word, whose one text is known.
    if (!argument.safe || argument.texts.size() != 1) return std::nullopt;
    const std::string& text = argument.texts.front();
    if (text == "-u" || text == "--utc") continue;
    if (!text.starts_with('+') || format) return std::nullopt;
    format = text.substr(1);
  }
  if (!format) return std::nullopt;
  PrintedNumbers printed{{}, 0, false, "date"};
  std::string& shape = printed.text;
  for (std::size_t i = 0; i < format->size(); ++i) {
    if ((*format)[i] != '%') {
      shape += (*format)[i];
      continue;
    }
    std::size_t at = i + 1;
    while (at < format->size() && contains("-_0^#:", (*format)[at])) ++at;
    while (at < format->size() && (*format)[at] >= '0' && (*format)[at] <= '9') ++at;
    if (at >= format->size()) return std::nullopt;
    const char conversion = (*format)[at];
    const bool plain = at == i + 1;
    if (conversion == '%') {
      shape += '%';
    } else if (!contains("YyCmdHIMSsjuwUWVGgNzFTR", conversion)) {
      return std::nullopt;  // names, blanks, "/" (%D), or what a locale decides
    } else if (plain && conversion == 'F') {
      shape += std::string{kDigitsMark, '-', kDigitsMark, '-', kDigitsMark};
    } else if (plain && conversion == 'T') {
      shape += std::string{kDigitsMark, ':', kDigitsMark, ':', kDigitsMark};
    } else if (plain && conversion == 'R') {
      shape += std::string{kDigitsMark, ':', kDigitsMark};
    } else {
      shape += kDigitsMark;
      if (!plain || contains("zNFTR", conversion)) printed.number_forms |= kOtherNumber;
    }
    i = at;
  }
  if (shape.find_first_of("*?[]{} \t\n") != std::string::npos) return std::nullopt;
  return printed;
}

}  // namespace

std::optional<PrintedNumbers> printed_numbers(const syntax::List& commands,
                                              const FunctionNames& functions,
                                              const WordTexts& texts_of) {
  const syntax::SimpleCommand* printer = lone_printer(commands, functions);
  if (printer == nullptr) return std::nullopt;
  // A program named as it is (not by a path, where a file of the line's
  // may stand).
  const std::string name = syntax::literal_text(printer->words.front());
  if (!is_one_of(name, {"seq", "wc", "grep", "date"}) ||
      (name == "date" && !printer->redirections.empty())) {
    return std::nullopt;
  }
  const std::vector<Argument> arguments = arguments_of(*printer, texts_of);
  if (name == "seq") return seq_numbers(arguments);
  if (name == "wc") return wc_count(arguments);
  if (name == "grep") return grep_count(arguments, printer->words);
  return date_numbers(arguments);
}

bool prints_only_known_text(const syntax::List& commands, const FunctionNames& functions,
                            const WordTexts& texts_of) {
  return std::all_of(commands.pipelines.begin(), commands.pipelines.end(),
                     [&](const syntax::Pipeline& pipeline) {
                       return pipeline.commands.empty() ||
                              prints_known_text(pipeline.commands.back(), functions, texts_of);
                     });
}

}  // namespace vorandel_tools::policy::shell_line
