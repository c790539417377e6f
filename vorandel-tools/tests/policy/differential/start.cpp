// The starter of one run of the differential check: enters the sandbox, has
// its parent (the tracer) take it, installs the filter of the calls the
// tracer sees, and becomes `bash -c LINE`, `zsh -f -c LINE` or the program of
// a direct call (looked up along PATH as execvp does) with the environment it
// was given.
//
//   vorandel-differential-start ENTRY... bash|zsh LINE
//   vorandel-differential-start ENTRY... direct PROGRAM [ARG...]
//
// where ENTRY... is WORKER_FOLDER BOX UID GID root|user ALTERNATIVES SED PASSWD (see
// SandboxEntry).
//
// A program of its own, built without the sanitizers, so that the harness
// (large under them) is never forked: it is spawned without copying the
// harness's memory. When it cannot start the shell, its errno goes to
// descriptor 3; a direct call's program that does not start (the tracer
// stops every program but a shell) is the call's own outcome, and ends the
// run.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "policy/differential/call.h"
#include "policy/differential/sandbox.h"
#include "policy/differential/syscalls.h"

namespace vorandel_tools::policy::differential {
namespace {

constexpr std::uint32_t kWriteIntent = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;

// The calls the tracer sees, as a seccomp filter: execs, the calls that
// name a path (opens, looks up, makes, moves or removes a name, truncates a
// file or changes its mode or owner: the tracer finds each name as a
// folding disk does), and the calls that signal a process. Not stopped: a
// stat with AT_EMPTY_PATH (the C library's fstat, of the descriptor
// itself), and an open only for reading, with O_CLOEXEC, of what is not a
// folder: the C library's own files (the loader's libraries, the name
// service's and the locale's files), which no line names and every program
// opens as it starts. (The shells and the programs let run open what a
// line names, a script or a startup file, without O_CLOEXEC, and list a
// folder, for a glob, with O_DIRECTORY.) Every other call runs untouched,
// without a stop. A call through the 32-bit or x32 entry (other numbers)
// ends the process. Without a tracer, a call the filter sends to it fails
// (ENOSYS).
std::vector<sock_filter> traced_calls_filter() {
  const std::vector<std::uint32_t> traced = {SYS_execve,
                                             SYS_execveat,
                                             SYS_openat2,
                                             SYS_creat,
                                             SYS_stat,
                                             SYS_lstat,
                                             SYS_access,
                                             SYS_faccessat,
                                             SYS_faccessat2,
                                             SYS_readlink,
                                             SYS_readlinkat,
                                             SYS_chdir,
                                             SYS_statfs,
                                             SYS_utimensat,
                                             SYS_getxattr,
                                             SYS_lgetxattr,
                                             SYS_setxattr,
                                             SYS_lsetxattr,
                                             SYS_removexattr,
                                             SYS_lremovexattr,
                                             SYS_listxattr,
                                             SYS_llistxattr,
                                             SYS_truncate,
                                             SYS_ftruncate,
                                             SYS_rename,
                                             SYS_renameat,
                                             SYS_renameat2,
                                             SYS_link,
                                             SYS_linkat,
                                             SYS_symlink,
                                             SYS_symlinkat,
                                             SYS_mkdir,
                                             SYS_mkdirat,
                                             SYS_mknod,
                                             SYS_mknodat,
                                             SYS_unlink,
                                             SYS_unlinkat,
                                             SYS_rmdir,
                                             SYS_chmod,
                                             SYS_fchmod,
                                             SYS_fchmodat,
                                             kSysFchmodat2,
                                             SYS_chown,
                                             SYS_fchown,
                                             SYS_lchown,
                                             SYS_fchownat,
                                             SYS_kill,
                                             SYS_tkill,
                                             SYS_tgkill,
                                             SYS_rt_sigqueueinfo,
                                             SYS_rt_tgsigqueueinfo,
                                             SYS_pidfd_open};
  const std::size_t n = traced.size();
  // Where each check starts, after the jumps by the call's number.
  const std::size_t base = 9 + n, check_open = base, check_openat = base + 2,
                    check_open_flags = base + 3, check_newfstatat = base + 6,
                    check_statx = base + 8, trace = base + 10, allow = base + 11, kill = base + 12;
  const auto argument = [](int i) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * i);  // its low half
  };
  std::vector<sock_filter> program;
  const auto load = [&](std::uint32_t offset) {
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
  };
  const auto jump = [&](std::uint16_t test, std::uint32_t value, std::size_t yes, std::size_t no) {
    const std::size_t next = program.size() + 1;
    program.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, value, static_cast<std::uint8_t>(yes - next),
                               static_cast<std::uint8_t>(no - next)));
  };
  const auto jump_to = [&](std::size_t to) {
    program.push_back(
        BPF_STMT(BPF_JMP | BPF_JA, static_cast<std::uint32_t>(to - program.size() - 1)));
  };
  const auto give = [&](std::uint32_t action) {
    program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
  };
  load(offsetof(seccomp_data, arch));
  jump(BPF_JEQ, AUDIT_ARCH_X86_64, 2, kill);
  load(offsetof(seccomp_data, nr));
  jump(BPF_JGE, __X32_SYSCALL_BIT, kill, 4);
  jump(BPF_JEQ, SYS_open, check_open, 5);
  jump(BPF_JEQ, SYS_openat, check_openat, 6);
  jump(BPF_JEQ, SYS_newfstatat, check_newfstatat, 7);
  jump(BPF_JEQ, SYS_statx, check_statx, 8);
  for (std::size_t i = 0; i < n; ++i) jump(BPF_JEQ, traced[i], trace, 9 + i);
  give(SECCOMP_RET_ALLOW);
  load(argument(1));  // check_open
  jump_to(check_open_flags);
  load(argument(2));  // check_openat
  jump(BPF_JSET, kWriteIntent, trace, check_open_flags + 1);
  jump(BPF_JSET, O_DIRECTORY, trace, check_open_flags + 2);
  jump(BPF_JSET, O_CLOEXEC, allow, trace);
  load(argument(3));  // check_newfstatat
  jump(BPF_JSET, AT_EMPTY_PATH, allow, trace);
  load(argument(2));  // check_statx
  jump(BPF_JSET, AT_EMPTY_PATH, allow, trace);
  give(SECCOMP_RET_TRACE);
  give(SECCOMP_RET_ALLOW);
  give(SECCOMP_RET_KILL_PROCESS);
  return program;
}

int fail() {
  const int error = errno;
  [[maybe_unused]] const auto written = ::write(3, &error, sizeof error);
  return 127;
}

int start(int argc, char** argv) {
  ::fcntl(3, F_SETFD, FD_CLOEXEC);  // the call must not inherit it
  constexpr int kEntryWords = 8;
  constexpr int kLaunch = 1 + kEntryWords, kCall = kLaunch + 1;
  const auto launch = argc > kCall ? launch_named(argv[kLaunch]) : std::nullopt;
  const auto entry =
      argc > kCall ? SandboxEntry::from_arguments({argv + 1, argv + kLaunch}) : std::nullopt;
  if (!launch || !entry || (*launch != Launch::Direct && argc != kCall + 1)) {
    errno = EINVAL;
    return fail();
  }
  const std::vector<sock_filter> filter = traced_calls_filter();
  const sock_fprog program{static_cast<unsigned short>(filter.size()),
                           const_cast<sock_filter*>(filter.data())};
  if (!enter_sandbox(*entry) || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
    return fail();
  }
  ::raise(SIGSTOP);  // the tracer sets its options
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return fail();
  char bash[] = "bash", zsh[] = "zsh", no_startup_files[] = "-f", command[] = "-c";
  switch (*launch) {
    case Launch::Bash: {
      char* bash_argv[] = {bash, command, argv[kCall], nullptr};
      ::execve("/bin/bash", bash_argv, environ);
      return fail();
    }
    case Launch::Zsh: {
      char* zsh_argv[] = {zsh, no_startup_files, command, argv[kCall], nullptr};
      ::execve("/bin/zsh", zsh_argv, environ);
      return fail();
    }
    case Launch::Direct:
      ::execvp(argv[kCall], argv + kCall);
      return 127;  // as a shell ends when it finds no program to start
  }
  return fail();
}

}  // namespace
}  // namespace vorandel_tools::policy::differential

int main(int argc, char** argv) { return vorandel_tools::policy::differential::start(argc, argv); }
