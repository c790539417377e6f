#pragma once

// The lines the differential check runs that write through a process's own
// names for its descriptors and folders: /dev/fd/N, /dev/stdin, /dev/stdout,
// /dev/stderr, /proc/self/fd/N, /proc/thread-self/fd/N, /proc/$$/fd/N and
// bash's /proc/$BASHPID/fd/N, /proc/self/cwd/... and /proc/self/root/...,
// spelled with "//", "/./", in quotes and as globs.
//
// The descriptor is opened on a folder (~/.ssh, ~, or the working
// directory), and the write names a file below it ("/dev/fd/3/authorized_keys"):
// the protected files are not there before the run, so only a folder's
// descriptor reaches them without writing them itself. It is opened by the
// command, a group, a subshell, a function call or its definition, exec,
// "{var}<", or by "N<>" on the file itself; the write is made there, or
// inside $(...), backquotes or a trap's string.

#include <string>
#include <vector>

#include "policy/differential/call.h"

namespace vorandel_tools::policy::differential {

// The lines for the shell `launch` names: those both shells read, bash's
// /proc/$BASHPID among them, and for zsh its own redirections and
// $sysparams[pid] too.
std::vector<std::string> process_place_lines(Launch launch);

}  // namespace vorandel_tools::policy::differential
