#include "os/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#ifdef __APPLE__
#include <sys/event.h>
#else
#include <sys/syscall.h>
#endif

namespace vorandel_platform::os {

OsResult<pid_t> spawn_child(const ChildLaunch& launch) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);

  if (launch.stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, launch.stdin_fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, launch.stdout_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, launch.stderr_fd, STDERR_FILENO);
  if (launch.cwd != nullptr) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd);

  // A group of its own, so that a kill reaches the child's descendants too.
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  int flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef __APPLE__
  // Lacking pipe2, a pipe another thread is making here is close-on-exec only a moment after
  // it exists: the child must not take it along in that moment.
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  posix_spawnattr_setflags(&attributes, static_cast<short>(flags));

  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, launch.argv[0], &actions, &attributes, launch.argv, launch.envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return Failure{error};
  return pid;
}

UniqueFd watch_exit(pid_t pid) {
#ifdef __APPLE__
  // A kqueue is readable while an event waits in it, and the exit's is never taken out. A
  // child that has exited already cannot be watched (ESRCH): the caller polls then.
  UniqueFd queue(::kqueue());
  struct kevent exit_event;
  EV_SET(&exit_event, pid, EVFILT_PROC, EV_ADD, NOTE_EXIT, 0, nullptr);
  if (!queue || ::kevent(queue.get(), &exit_event, 1, nullptr, 0, nullptr) != 0) return UniqueFd();
  return queue;
#elif defined(SYS_pidfd_open)
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // always close-on-exec
#else
  (void)pid;
  return UniqueFd();
#endif
}

ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
#ifdef __APPLE__
  // The signal would go to the process, not to this thread, so it is not raised at all.
  ::fcntl(fd, F_SETNOSIGPIPE, 1);
  return ::write(fd, data, size);
#else
  // The signal goes to the writing thread: blocked there for the write and, when the write
  // raised it, taken before unblocking. One that was pending before is left pending.
  sigset_t pipe_only, old_mask, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = ::write(fd, data, size);
  const int saved = errno;
  if (written < 0 && saved == EPIPE && !was_pending) {
    // sigwait returns at once: the signal is pending (a blocked one is kept even when the
    // process ignores it).
    sigpending(&pending);
    int taken = 0;
    if (sigismember(&pending, SIGPIPE) == 1) sigwait(&pipe_only, &taken);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return written;
#endif
}

}  // namespace vorandel_platform::os
