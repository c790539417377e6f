#include "policy/shell_line/program_table.h"

#include <algorithm>

#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// Programs that read, print, count, compare, copy or fetch what their
// arguments name, and never start a program or a string from them.
constexpr std::string_view kInertPrograms[] = {
    "echo",    "printf",   "true",     "false",    "test",      "[",         "grep",
    "egrep",   "fgrep",    "which",    "type",     "whereis",   "whatis",    "apropos",
    "ls",      "cat",      "head",     "tail",     "wc",        "uniq",      "cut",
    "paste",   "tr",       "diff",     "cmp",      "comm",      "join",      "fold",
    "fmt",     "nl",       "od",       "hexdump",  "xxd",       "strings",   "file",
    "stat",    "du",       "df",       "touch",    "mkdir",     "cp",        "ln",
    "readlink", "realpath", "basename", "dirname", "md5sum",    "sha1sum",   "sha256sum",
    "sha512sum", "cksum",  "base64",   "date",     "sleep",     "seq",       "yes",
    "pwd",     "id",       "whoami",   "hostname", "uname",     "printenv",  "tee",
    "jq",      "curl",     "wget",     "gzip",     "gunzip",    "zcat",      "bzip2",
    "bunzip2", "xz",       "unxz",     "zstd",     "unzip",     "column",    "rev",
    "tac",     "expand",   "unexpand", "numfmt",   "locale",    "nproc",     "getconf"};

// The shell's builtins: the reader follows those that run strings (eval,
// trap, source, mapfile -C, compgen -W, ...) on their own.
constexpr std::string_view kBuiltins[] = {
    ":",       "alias",   "bg",       "bind",     "break",    "caller",   "cd",      "compgen",
    "complete", "compopt", "continue", "declare", "dirs",     "disown",   "enable",  "exit",
    "export",  "fc",      "fg",       "getopts",  "hash",     "help",     "history", "jobs",
    "kill",    "let",     "local",    "logout",   "mapfile",  "popd",     "pushd",   "read",
    "readarray", "readonly", "return", "set",     "shift",    "shopt",    "suspend", "times",
    "typeset", "ulimit",  "umask",    "unalias",  "unset",    "wait"};

// git's subcommands that start no program of the caller's choosing (an
// alias, a hook or a pager set elsewhere aside).
constexpr std::string_view kInertGitCommands[] = {
    "add",    "blame",  "branch", "checkout", "clone",   "commit",   "config",
    "diff",   "fetch",  "grep",   "init",     "log",     "ls-files", "merge",
    "mv",     "pull",   "push",   "remote",   "reset",   "restore",  "rev-parse",
    "show",   "stash",  "status", "switch",   "tag",     "describe", "shortlog"};

// Options that start a command of the caller's choosing.
bool starts_commands(std::string_view program, std::string_view option) {
  const auto has = [&](std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return option.starts_with(prefix); });
  };
  if (program == "git") {
    return has({"-c", "--config-env", "--upload-pack", "--receive-pack", "--exec", "-u",
                "--extcmd", "-x", "--tool"});
  }
  if (program == "sort") return has({"--compress-program"});
  if (program == "man") return has({"-P", "--pager", "-H", "--html"});
  return false;
}

bool is_option(const Word& word) { return word.text.starts_with('-'); }

// The text of a word's literal parts, quoted or not; empty when it holds an
// expansion.
std::string literal_text(const syntax::Word& word) {
  std::string text;
  for (const auto& part : word.parts) {
    const auto* literal = std::get_if<syntax::Literal>(&part);
    if (literal == nullptr) return {};
    text += literal->text;
  }
  return text;
}

bool is_shell_name(std::string_view name) {
  return is_posix_shell_name(name) ||
         is_one_of(name, {"rbash", "ksh", "ksh93", "mksh", "pdksh", "ash", "yash", "posh", "csh",
                          "tcsh"});
}

// A simple command whose output holds only numbers and what its literal
// words say.
bool prints_known_text(const syntax::Command& command) {
  const auto* simple = std::get_if<syntax::SimpleCommand>(&command.node);
  if (simple == nullptr || simple->words.empty()) return simple != nullptr;
  const std::string program = normalize_program_name(literal_text(simple->words.front())).value_or("");
  std::vector<std::string> words;
  for (std::size_t i = 1; i < simple->words.size(); ++i) {
    const auto& word = simple->words[i];
    // Every word literal, and none with text bash would expand again or a
    // glob, whose names would be the file system's.
    std::string text;
    for (const auto& part : word.parts) {
      const auto* literal = std::get_if<syntax::Literal>(&part);
      if (literal == nullptr) return false;
      if (literal->text.find_first_of("$`\\") != std::string::npos) return false;
      if (!literal->quoted && literal->text.find_first_of("*?[{") != std::string::npos) return false;
      text += literal->text;
    }
    words.push_back(std::move(text));
  }
  const auto has = [&](std::string_view option) {
    return std::find(words.begin(), words.end(), option) != words.end();
  };
  if (is_one_of(program, {"grep", "egrep", "fgrep"})) {
    // Counts, and the names of the files given.
    const bool counts = std::any_of(words.begin(), words.end(), [](const std::string& w) {
      return w == "--count" || (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find('c') != std::string::npos);
    });
    return counts && !has("-r") && !has("-R") && !has("--recursive") && !has("--label") &&
           std::none_of(words.begin(), words.end(), [](const std::string& w) {
             return w.starts_with("--label=") || w.starts_with("--dereference-recursive");
           });
  }
  if (program == "echo") return !has("-e");
  if (program == "printf") {
    return std::none_of(words.begin(), words.end(), [](const std::string& w) {
      return w.find("%b") != std::string::npos || w.find("%q") != std::string::npos ||
             w.find("%Q") != std::string::npos;
    });
  }
  return is_one_of(program, {"wc", "date", "expr", "id", "nproc", "getconf", "uname", "hostname",
                             "whoami", "seq", "true", "false", ":", "basename", "dirname"});
}

}  // namespace

bool leaves_arguments_alone(std::string_view program, std::span<const Word> arguments) {
  const bool any_starts_commands = std::any_of(arguments.begin(), arguments.end(), [&](const Word& word) {
    return is_option(word) && starts_commands(program, word.text);
  });
  if (any_starts_commands) return false;
  if (program == "git") {
    // The subcommand: the first word that is no option.
    const auto subcommand = std::find_if(arguments.begin(), arguments.end(),
                                         [](const Word& word) { return !is_option(word); });
    return subcommand != arguments.end() && is_literal(*subcommand) &&
           is_one_of(subcommand->text, kInertGitCommands);
  }
  if (program == "sort" || program == "man") return true;
  // A program the refusing rules name is judged by them already.
  if (names_destructive_program(program) && !options_decide_danger(program)) return true;
  return is_one_of(program, kInertPrograms) || is_one_of(program, kBuiltins);
}

bool names_destructive_program(std::string_view name) {
  if (is_one_of(name, {"rm",     "delete",      "unlink", "shred",       "dd",         "truncate",
                       "kill",   "chmod",       "del",    "erase",       "rd",         "rmdir",
                       "ri",     "remove-item", "mv",     "copy",        "xcopy",      "cpi",
                       "copy-item", "mi",       "move",   "move-item",   "set-content", "out-file",
                       "find",   "git",         "psql",   "sqlplus",     "sqlcmd",     "mssql-cli",
                       "redis-cli", "hbase",    "cqlsh"})) {
    return true;
  }
  return name.starts_with("mkfs") || name.starts_with("mysql") || name.starts_with("pg_") ||
         name.starts_with("mongo");
}

bool is_shell_program(std::string_view name) { return is_shell_name(name); }

bool options_decide_danger(std::string_view program) {
  return is_one_of(program, {"find", "git", "rsync", "psql", "sqlplus", "sqlcmd", "mssql-cli",
                             "redis-cli", "hbase", "cqlsh"}) ||
         program.starts_with("mysql") || program.starts_with("pg_") || program.starts_with("mongo");
}

bool runs_unread_strings(std::string_view builtin, std::span<const Word> arguments) {
  if (builtin == "fc") return true;
  if (arguments.empty()) return false;
  if (builtin == "history" || builtin == "bind") return true;
  if (builtin == "complete" || builtin == "compgen") {
    return std::any_of(arguments.begin(), arguments.end(), [](const Word& word) {
      return !is_literal(word) || (word.text.starts_with('-') && word.text.find_first_of("CF") != std::string::npos);
    });
  }
  return false;
}

bool prints_only_known_text(const syntax::List& commands) {
  return std::all_of(commands.pipelines.begin(), commands.pipelines.end(),
                     [](const syntax::Pipeline& pipeline) {
                       return pipeline.commands.empty() || prints_known_text(pipeline.commands.back());
                     });
}

}  // namespace vorandel_tools::policy::shell_line
