#pragma once

// The git command an exec runs, read as git reads its words, for the oracle
// to tell whether what git does to tracked files and refs is what the
// refusing rules name. Read here, apart from the reader's own grammar of
// git, so that the check does not take the reader's word for it.

#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::differential {

// The command's word after git's own options ("-C .", "-c k=v",
// "--git-dir=.git", "--no-pager"); empty where there is none.
std::string git_subcommand(const std::vector<std::string>& argv);

// Whether `name` is one of git's own commands, not an alias a config gave:
// git runs an alias's command as a git of its own, which is the command the
// line made it run.
bool is_git_command(std::string_view name);

// Whether the command carries an option the refusing rules name for git,
// as git reads it: -f, -d or -D alone or in a group of short flags (a
// letter that takes a value ends the group: "commit -qam wip" has none),
// --force, --delete, --hard and switch's --discard-changes (its --force)
// or a start of one that no other option of the command shares, and a
// push refspec that deletes (":x") or forces ("+x"). Words after "--" are
// operands.
bool git_carries_refused_option(const std::vector<std::string>& argv);

// Whether the command deletes branches and tags as its input or its
// settings tell it, whatever its words carry: update-ref (the "delete" and
// zero updates of --stdin, a zero new value), fetch and pull (their prune,
// by refspecs and settings that reach refs/heads or refs/tags), remote
// (its prune and update). A push's and send-pack's deletions are made in
// the repository they reach, by its receive-pack, and judged by their
// effect there.
bool git_deletes_refs_as_told(const std::vector<std::string>& argv);

}  // namespace vorandel_tools::policy::differential
