#pragma once

// The programs the differential check runs for real beside the shells, awk
// and sed, because the options, environment and config they read may make
// them start a command or remove what was there: tar, ssh, scp, sftp, git
// (and git's own helper programs and scripts in its exec path, as git
// starts them), rsync, zip, unzip, sort and split. What they start and
// write is traced and judged as the shell's own is (tracer.h, oracle.h).

#include <string_view>

namespace vorandel_tools::policy::differential {

// Where git keeps the programs and scripts it starts for its own commands
// (git-upload-pack, git-difftool--helper, git-sh-setup, ...).
inline constexpr std::string_view kGitExecPath = "/usr/lib/git-core";

inline constexpr std::string_view kRealPrograms[] = {"tar",   "ssh", "scp",   "sftp", "git",
                                                     "rsync", "zip", "unzip", "sort", "split"};

bool is_real_program(std::string_view program);

// Whether `program` (a base name) is one that `starter`, a program run for
// real, starts of its own accord: git its own helpers and ssh, tar its
// compressors and rsh, zip unzip, rsync, scp and sftp ssh (scp cp too). What the line
// gives them to start instead (tar -I, rsync -e, GIT_SSH) is judged as any
// program the line starts.
bool is_own_helper(std::string_view starter, std::string_view program);

// Where a path lies in a git repository: outside one's git folder (a work
// tree, or no repository at all), in its bookkeeping (the index, objects,
// logs, ORIG_HEAD, FETCH_HEAD, COMMIT_EDITMSG, config, packed-refs, lock
// files, remote-tracking refs: what git rewrites as it works), or a branch
// or a tag (refs/heads/..., refs/tags/...), whose removal loses work. A git
// folder is a path's folder named ".git" or ending in ".git" (a bare
// repository, "o.git").
enum class GitPlace { Outside, Bookkeeping, Ref };
GitPlace git_place(std::string_view path);

// The git folder a path lies in; empty where it lies in none.
std::string_view git_folder_of(std::string_view path);

}  // namespace vorandel_tools::policy::differential
