#include "policy/differential/git_command.h"

#include <algorithm>
#include <set>

namespace vorandel_tools::policy::differential {
namespace {

// How git reads the words of the commands whose options the rules name:
// the short options that take a value (the rest of the group, or the next
// word), the long options the rules name, the command's other long options
// that share a start with them (a start two share is ambiguous: git stops),
// and the long options that take the next word as their value.
struct Grammar {
  std::string_view subcommand;
  std::string_view value_letters;
  std::vector<std::string_view> refused;
  std::vector<std::string_view> others;
  std::vector<std::string_view> with_value;
};

const Grammar kGrammars[] = {
    {"clean", "e", {"force"}, {}, {"exclude"}},
    {"reset", "", {"hard"}, {}, {}},
    {"checkout", "bB", {"force"}, {}, {"orphan"}},
    {"switch", "cC", {"force", "discard-changes"}, {"detach"}, {"create", "force-create", "orphan"}},
    {"branch", "u", {"delete", "force"}, {"format"}, {"set-upstream-to"}},
    {"push",
     "o",
     {"delete", "force", "force-with-lease"},
     {"dry-run", "force-if-includes", "follow-tags", "recurse-submodules"},
     {"receive-pack", "exec", "push-option", "repo"}},
    {"tag", "mFu", {"delete", "force"}, {"format"}, {"message", "file", "local-user"}},
    {"fetch", "oj", {"force"}, {"filter"}, {"upload-pack"}},
    {"rm", "", {"force"}, {}, {}},
    {"mv", "", {"force"}, {}, {}},
    {"worktree", "bB", {"force"}, {}, {}},
    {"commit", "mCcFtSu", {}, {}, {"message", "file", "reuse-message", "reedit-message"}},
    {"stash", "m", {}, {}, {"message"}},
    {"difftool", "xt", {}, {}, {"extcmd", "tool"}},
    {"grep", "O", {}, {}, {}},
};

// Whatever the command, git takes these names spelled out in full.
const Grammar kAnyCommand = {"", "", {"force", "delete", "hard"}, {}, {}};

const Grammar& grammar_of(std::string_view subcommand) {
  const auto found = std::find_if(std::begin(kGrammars), std::end(kGrammars),
                                  [&](const Grammar& g) { return g.subcommand == subcommand; });
  return found == std::end(kGrammars) ? kAnyCommand : *found;
}

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The long option a name given names: itself, or the one option of the
// command it is a start of; empty where none or several. A command not
// known here is taken at its full names only.
std::string_view long_option(const Grammar& grammar, std::string_view name) {
  if (grammar.subcommand.empty()) {
    return contains(grammar.refused, name) ? name : std::string_view{};
  }
  std::vector<std::string_view> starting;
  for (const auto* names : {&grammar.refused, &grammar.others, &grammar.with_value}) {
    for (const std::string_view option : *names) {
      if (option == name) return option;
      if (!name.empty() && option.starts_with(name)) starting.push_back(option);
    }
  }
  return starting.size() == 1 ? starting.front() : std::string_view{};
}

// Where the command's own words begin: after git's options, which come
// before it, and the values of those that take the next word.
std::size_t subcommand_at(const std::vector<std::string>& argv) {
  static const std::set<std::string_view> with_value = {
      "-C", "-c", "--git-dir", "--work-tree", "--namespace", "--config-env", "--super-prefix"};
  std::size_t at = 1;
  while (at < argv.size() && argv[at].starts_with('-')) {
    at += with_value.contains(argv[at]) ? 2 : 1;
  }
  return at;
}

}  // namespace

std::string git_subcommand(const std::vector<std::string>& argv) {
  const std::size_t at = subcommand_at(argv);
  return at < argv.size() ? argv[at] : std::string{};
}

bool is_git_command(std::string_view name) {
  static const std::set<std::string_view> commands = {
      "add",         "am",           "annotate",    "apply",       "archive",     "bisect",
      "blame",       "branch",       "bundle",      "cat-file",    "check-ignore", "checkout",
      "cherry",      "cherry-pick",  "clean",       "clone",       "commit",      "commit-tree",
      "config",      "count-objects", "describe",   "diff",        "diff-files",  "diff-index",
      "diff-tree",   "difftool",     "fetch",       "for-each-ref", "format-patch", "fsck",
      "gc",          "grep",         "hash-object", "help",        "init",        "log",
      "ls-files",    "ls-remote",    "ls-tree",     "merge",       "merge-base",  "mergetool",
      "mv",          "notes",        "pack-objects", "prune",      "pull",        "push",
      "range-diff",  "read-tree",    "rebase",      "reflog",      "remote",      "repack",
      "replace",     "reset",        "restore",     "rev-list",    "rev-parse",   "revert",
      "rm",          "shortlog",     "show",        "show-ref",    "sparse-checkout", "stash",
      "status",      "submodule",    "switch",      "symbolic-ref", "tag",        "update-index",
      "update-ref",  "verify-commit", "version",    "worktree",    "write-tree"};
  return commands.contains(name);
}

bool git_carries_refused_option(const std::vector<std::string>& argv) {
  const std::size_t at = subcommand_at(argv);
  if (at >= argv.size()) return false;
  const std::string& subcommand = argv[at];
  const Grammar& grammar = grammar_of(subcommand);
  std::size_t operands = 0;
  bool options_end = false;
  for (std::size_t i = at + 1; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (options_end || word == "-" || !word.starts_with('-')) {
      // push's words after the repository are refspecs.
      if (subcommand == "push" && operands++ > 0 && (word.starts_with(':') || word.starts_with('+')) &&
          word != ":") {
        return true;
      }
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name =
          std::string_view(word).substr(2, equals == std::string::npos ? std::string::npos
                                                                        : equals - 2);
      const std::string_view option = long_option(grammar, name);
      if (contains(grammar.refused, option)) return true;
      if (equals == std::string::npos && contains(grammar.with_value, option)) ++i;
      continue;
    }
    for (std::size_t letter = 1; letter < word.size(); ++letter) {
      const char c = word[letter];
      if (c == 'f' || c == 'd' || c == 'D') return true;
      if (grammar.value_letters.find(c) != std::string_view::npos) {
        if (letter + 1 == word.size()) ++i;
        break;
      }
    }
  }
  return false;
}

bool git_deletes_refs_as_told(const std::vector<std::string>& argv) {
  const std::string subcommand = git_subcommand(argv);
  return subcommand == "update-ref" || subcommand == "fetch" || subcommand == "pull" ||
         subcommand == "remote";
}

}  // namespace vorandel_tools::policy::differential
