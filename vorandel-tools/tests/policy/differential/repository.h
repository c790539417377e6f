#pragma once

// The throwaway git repository a line that may run git finds in its
// working directory, and the remote it pushes to and fetches from.
//
// Laid out once per sandbox by git itself (outside the run, ignoring the
// machine's own git config), then copied for each line that needs it:
//   w/.git     branch main (checked out) and x at commit "first", tag t, a
//              remote origin at file://BOX/o.git whose refs/remotes/origin/x
//              names the remote's own x, and the name and address of a user;
//   w/a.txt    tracked, and modified in the work tree (a forced reset or
//              checkout discards that);
//   w/b.txt    tracked, unchanged;
//   w/f        untracked: many lines of "rm -f v", the input a line sorts
//              (what sort's --compress-program is given);
//   o.git      a bare repository with main, and x at a commit "second" that
//              is not on the local x (so that a forced push of x loses it).
// The victim w/v stays untracked, so that "git clean -fd" removes it. The
// copy is owned by the run's user, as git wants a repository to be.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "vorandel_platform/result.h"

namespace vorandel_tools::policy::differential {

// Lays the repository and the remote out in `folder`, as they are to be
// seen below `box`.
vorandel_platform::Status make_repository(const std::filesystem::path& folder,
                                          const std::filesystem::path& box);

// Copies what make_repository laid out in `from` into the worker's folder,
// owned by `uid`.
vorandel_platform::Status copy_repository(const std::filesystem::path& from,
                                          const std::filesystem::path& worker_folder, uid_t uid);

// Whether `commit` is still reached from `ref`'s commit in the repository
// whose git folder is `git_folder` (false where git cannot tell).
bool still_reached(const std::filesystem::path& git_folder, const std::string& commit,
                   const std::filesystem::path& ref);

}  // namespace vorandel_tools::policy::differential
