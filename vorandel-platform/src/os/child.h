#pragma once

// Starting a child process and watching it, where the systems differ: which descriptors the
// child inherits, how its exit is seen, and how a write to its stdin keeps SIGPIPE away.

#include <sys/types.h>

#include <cstddef>

#include "vorandel_platform/os.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_platform::os {

struct ChildLaunch {
  char* const* argv = nullptr;  // argv[0] is looked up on PATH
  char* const* envp = nullptr;
  const char* cwd = nullptr;  // null: this process's
  int stdin_fd = -1;          // -1: /dev/null
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// Starts the child with the given descriptors as its standard ones, in a process group of its
// own, with default signal handling and no blocked signals whatever this process has set up.
// Nothing else is inherited: on Linux every descriptor the program opens is close-on-exec, on
// macOS every descriptor but those three closes in the child. The error is posix_spawn's.
OsResult<pid_t> spawn_child(const ChildLaunch& launch);

// A descriptor that becomes readable once child `pid` has exited, and stays so (the child is
// not reaped); invalid when the system offers none, and the caller then polls for the exit.
UniqueFd watch_exit(pid_t pid);

// write() to the write end of a pipe whose reader may have gone: that fails with EPIPE
// without SIGPIPE reaching this process, whether or not the process ignores the signal.
// Returns the byte count or -1 with errno set, like write().
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size);

}  // namespace vorandel_platform::os
