#include "policy/differential/tracer.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/unique_fd.h"

#if !defined(__x86_64__)
#error "the differential tracer reads and sets x86_64 registers"
#endif

namespace vorandel_tools::policy::differential {
namespace {

using vorandel_platform::Failure;
using vorandel_platform::UniqueFd;

constexpr long kOptions = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                          PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
constexpr std::uint32_t kWriteIntent = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
constexpr const char* kStarter = VORANDEL_DIFFERENTIAL_STARTER;
constexpr std::size_t kMaxString = 64 * 1024;
constexpr std::size_t kMaxArguments = 4096;
constexpr std::size_t kPage = 4096;

// The processes of one run, so that the watchdog can kill them all.
class Processes {
 public:
  void add(pid_t pid) {
    std::lock_guard lock(mutex_);
    live_.insert(pid);
  }
  // Once it has exited: its id may be reused from now on.
  void remove(pid_t pid) {
    std::lock_guard lock(mutex_);
    live_.erase(pid);
  }
  bool contains(pid_t pid) const {
    std::lock_guard lock(mutex_);
    return live_.contains(pid);
  }
  bool killed() const {
    std::lock_guard lock(mutex_);
    return killed_;
  }
  void kill_all() {
    std::lock_guard lock(mutex_);
    killed_ = true;
    for (pid_t pid : live_) ::kill(pid, SIGKILL);
  }

 private:
  mutable std::mutex mutex_;
  std::set<pid_t> live_;
  bool killed_ = false;
};

// What the tracer keeps for one process.
struct Tracee {
  bool awaiting_first_stop = false;  // reported by its parent's event, not yet stopped
};

// ---- reading the tracee ----

bool read_memory(pid_t pid, std::uint64_t address, void* out, std::size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return ::process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

std::optional<std::string> read_string(pid_t pid, std::uint64_t address) {
  if (address == 0) return std::nullopt;
  std::string text;
  while (text.size() < kMaxString) {
    // Up to the end of the page, which is readable when the string goes on.
    const std::size_t chunk = kPage - (address % kPage);
    std::array<char, kPage> buffer;
    if (!read_memory(pid, address, buffer.data(), chunk)) return std::nullopt;
    const auto end = std::find(buffer.begin(), buffer.begin() + chunk, '\0');
    text.append(buffer.begin(), end);
    if (end != buffer.begin() + chunk) return text;
    address += chunk;
  }
  return text;
}

std::vector<std::string> read_argv(pid_t pid, std::uint64_t address) {
  std::vector<std::string> argv;
  for (std::size_t i = 0; address != 0 && i < kMaxArguments; ++i) {
    std::uint64_t pointer = 0;
    if (!read_memory(pid, address + i * sizeof pointer, &pointer, sizeof pointer) || pointer == 0) {
      break;
    }
    argv.push_back(read_string(pid, pointer).value_or(""));
  }
  return argv;
}

std::string proc_path(pid_t pid, std::string_view what) {
  return "/proc/" + std::to_string(pid) + "/" + std::string(what);
}

// The /proc entry standing for a call's directory argument.
std::string directory_entry(pid_t pid, std::int64_t dirfd) {
  return dirfd == AT_FDCWD ? proc_path(pid, "cwd") : proc_path(pid, "fd/" + std::to_string(dirfd));
}

// A path a call names, made absolute against its directory argument; none
// when that directory is no folder (a pipe, a socket) or cannot be read.
std::optional<std::string> absolute_path(pid_t pid, std::int64_t dirfd, const std::string& path) {
  std::filesystem::path joined(path);
  if (!joined.is_absolute()) {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::read_symlink(directory_entry(pid, dirfd), error);
    if (error || !base.is_absolute()) return std::nullopt;
    joined = base / joined;
  }
  std::string normal = joined.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// Streams, descriptors and the kernel's own files are no places written.
bool is_stream(const std::string& path) {
  return path == "/dev" || path.starts_with("/dev/") || path == "/proc" ||
         path.starts_with("/proc/");
}

// ---- which programs run ----

struct FileId {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileId&, const FileId&) = default;
};

const std::vector<FileId>& shell_files() {
  static const std::vector<FileId> files = [] {
    std::vector<FileId> found;
    for (const char* shell : {"/bin/bash", "/bin/dash", "/usr/bin/bash", "/usr/bin/dash"}) {
      struct stat info {};
      if (::stat(shell, &info) == 0) found.push_back({info.st_dev, info.st_ino});
    }
    return found;
  }();
  return files;
}

enum class Target { Shell, Program, Missing };

// What an exec would start: bash or dash (by their files, however named),
// another program, or nothing at all; looked up as the tracee sees its files
// (its root and working directory may be private).
Target exec_target(pid_t pid, std::int64_t dirfd, const std::string& path, std::int64_t flags) {
  struct stat info {};
  int found = -1;
  if (path.empty()) {
    if ((flags & AT_EMPTY_PATH) != 0) found = ::stat(directory_entry(pid, dirfd).c_str(), &info);
  } else {
    const bool absolute = path.front() == '/';
    UniqueFd directory(
        ::open((absolute ? proc_path(pid, "root") : directory_entry(pid, dirfd)).c_str(),
               O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::size_t start = absolute ? path.find_first_not_of('/') : 0;
    const std::string relative = start == std::string::npos ? "." : path.substr(start);
    if (directory) {
      found = ::fstatat(directory.get(), relative.c_str(), &info,
                        (flags & AT_SYMLINK_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0);
    }
  }
  if (found != 0) return errno == ENOENT ? Target::Missing : Target::Program;
  const FileId id{info.st_dev, info.st_ino};
  const bool shell = S_ISREG(info.st_mode) && std::find(shell_files().begin(), shell_files().end(),
                                                        id) != shell_files().end();
  return shell ? Target::Shell : Target::Program;
}

bool opens_for_writing(std::uint64_t flags) { return (flags & kWriteIntent) != 0; }

// ---- the run ----

class Run {
 public:
  Run(pid_t root, const Processes& processes) : root_(root), processes_(processes) {}

  // Handles the seccomp stop of `pid` at the entry of a call the filter
  // sends here.
  void on_call(pid_t pid) {
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_SECCOMP) {
      return kill_now(pid);  // a call that cannot be read is not let through
    }
    const auto& a = info.seccomp.args;
    const auto at = [](std::uint64_t fd) {
      return static_cast<std::int64_t>(static_cast<int>(fd));
    };
    switch (info.seccomp.nr) {
      case SYS_execve:
        return on_exec(pid, AT_FDCWD, a[0], a[1], 0);
      case SYS_execveat:
        return on_exec(pid, at(a[0]), a[1], a[2], a[4]);
      case SYS_open:
        if (opens_for_writing(a[1])) record_write(pid, AT_FDCWD, a[0]);
        return;
      case SYS_openat:
        if (opens_for_writing(a[2])) record_write(pid, at(a[0]), a[1]);
        return;
      case SYS_openat2: {
        std::uint64_t flags = 0;  // the first member of struct open_how
        if (!read_memory(pid, a[2], &flags, sizeof flags) || opens_for_writing(flags)) {
          record_write(pid, at(a[0]), a[1]);
        }
        return;
      }
      case SYS_creat:
      case SYS_truncate:
      case SYS_mkdir:
      case SYS_mknod:
      case SYS_unlink:
      case SYS_rmdir:
        return record_write(pid, AT_FDCWD, a[0]);
      case SYS_rename:
        record_write(pid, AT_FDCWD, a[0]);
        return record_write(pid, AT_FDCWD, a[1]);
      case SYS_renameat:
      case SYS_renameat2:
        record_write(pid, at(a[0]), a[1]);
        return record_write(pid, at(a[2]), a[3]);
      case SYS_link:
      case SYS_symlink:
        return record_write(pid, AT_FDCWD, a[1]);
      case SYS_linkat:
        return record_write(pid, at(a[2]), a[3]);
      case SYS_symlinkat:
        return record_write(pid, at(a[1]), a[2]);
      case SYS_mkdirat:
      case SYS_mknodat:
      case SYS_unlinkat:
        return record_write(pid, at(a[0]), a[1]);
      case SYS_kill:
      case SYS_tkill:
      case SYS_tgkill:
      case SYS_rt_sigqueueinfo:
      case SYS_rt_tgsigqueueinfo:
      case SYS_pidfd_open:
        if (!signals_own(static_cast<pid_t>(a[0]))) skip(pid, EPERM);
        return;
      default:
        return;
    }
  }

  Trace take() { return std::move(trace_); }

 private:
  void on_exec(pid_t pid, std::int64_t dirfd, std::uint64_t path_address,
               std::uint64_t argv_address, std::uint64_t flags) {
    if (pid == root_ && !root_started_) {  // the run's own bash
      root_started_ = true;
      return;
    }
    Exec exec{read_string(pid, path_address).value_or(""), read_argv(pid, argv_address)};
    const Target target = exec_target(pid, dirfd, exec.path, static_cast<std::int64_t>(flags));
    exec.ran = target == Target::Shell;
    // Each once: dash tries every folder of PATH in turn.
    const auto same = [&](const Exec& seen) {
      return seen.argv == exec.argv && seen.ran == exec.ran &&
             std::filesystem::path(seen.path).filename() ==
                 std::filesystem::path(exec.path).filename();
    };
    if (std::none_of(trace_.execs.begin(), trace_.execs.end(), same)) {
      trace_.execs.push_back(std::move(exec));
    }
    if (target == Target::Shell) return;
    // Missing: fails as a missing program does, so that a search along PATH
    // goes on.
    skip(pid, target == Target::Missing ? ENOENT : EACCES);
  }

  // A signal reaches only the run's own processes: its own process group,
  // a process of it, a group one of them leads; never every process (-1).
  bool signals_own(pid_t target) const {
    return target == 0 || (target > 0 && processes_.contains(target)) ||
           (target < -1 && processes_.contains(-target));
  }

  // The call never runs: with its number -1 the kernel runs nothing and
  // returns what rax holds.
  void skip(pid_t pid, int error) {
    user_regs_struct registers{};
    if (::ptrace(PTRACE_GETREGS, pid, nullptr, &registers) != 0) return kill_now(pid);
    registers.orig_rax = static_cast<unsigned long long>(-1);
    registers.rax = static_cast<unsigned long long>(-error);
    if (::ptrace(PTRACE_SETREGS, pid, nullptr, &registers) != 0) kill_now(pid);
  }

  // A program we could not stop from running is never let run.
  void kill_now(pid_t pid) { ::kill(pid, SIGKILL); }

  void record_write(pid_t pid, std::int64_t dirfd, std::uint64_t path_address) {
    const auto path = read_string(pid, path_address);
    if (!path || path->empty()) return;
    const auto absolute = absolute_path(pid, dirfd, *path);
    if (!absolute || is_stream(*absolute)) return;
    auto& written = trace_.written;
    if (std::find(written.begin(), written.end(), *absolute) == written.end()) {
      written.push_back(*absolute);
    }
  }

  pid_t root_;
  const Processes& processes_;
  bool root_started_ = false;
  Trace trace_;
};

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the starter, stopped (see start.cpp); its errno, if it cannot
// start bash, comes through `report`.
vorandel_platform::Result<pid_t> start(std::string_view line, const Sandbox& sandbox, int worker,
                                       int report) {
  std::vector<std::string> arguments{kStarter};
  for (std::string& argument : sandbox.entry(worker).arguments()) {
    arguments.push_back(std::move(argument));
  }
  arguments.emplace_back(line);
  std::vector<std::string> environment = sandbox.bash_environment();
  const std::vector<char*> argv = c_strings(arguments);
  const std::vector<char*> envp = c_strings(environment);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ::posix_spawn_file_actions_adddup2(&actions, report, 3);
  // A process group of its own: "kill 0" reaches the run only.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, kStarter, &actions, &attributes, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    return Failure{"cannot start " + std::string(kStarter) + ": " + std::strerror(error)};
  return pid;
}

// Follows every process of the run until none is left.
void follow(pid_t root, Run& run, Processes& processes) {
  std::map<pid_t, Tracee> tracees{{root, {}}};
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, __WALL | __WNOTHREAD);
    if (pid < 0) {
      if (errno == EINTR) continue;
      return;  // ECHILD: every process has gone
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      processes.remove(pid);
      tracees.erase(pid);
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    // A child may stop before its parent's event names it.
    auto [entry, is_new] = tracees.try_emplace(pid);
    Tracee& tracee = entry->second;
    if (is_new) {
      processes.add(pid);
      tracee.awaiting_first_stop = true;
    }
    if (processes.killed()) {
      ::kill(pid, SIGKILL);
      continue;
    }
    const int signal = WSTOPSIG(status);
    const int event = status >> 16;
    int deliver = 0;
    if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) {
      run.on_call(pid);
    } else if (signal == SIGTRAP && event != 0) {
      if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK ||
          event == PTRACE_EVENT_CLONE) {
        unsigned long child = 0;
        ::ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &child);
        const auto [added, child_is_new] = tracees.try_emplace(static_cast<pid_t>(child));
        if (child_is_new) {
          processes.add(static_cast<pid_t>(child));
          added->second.awaiting_first_stop = true;
        }
      }
    } else if (signal == SIGSTOP && tracee.awaiting_first_stop) {
      tracee.awaiting_first_stop = false;  // the stop a new child starts with
    } else {
      // A signal for the tracee, delivered; a group-stop (no signal
      // information) is ended, so that no stopped process outlasts the run.
      siginfo_t info{};
      if (::ptrace(PTRACE_GETSIGINFO, pid, nullptr, &info) == 0) deliver = signal;
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, deliver);
  }
}

}  // namespace

vorandel_platform::Result<Trace> trace_line(std::string_view line, const Sandbox& sandbox,
                                            int worker, std::chrono::milliseconds limit) {
  if (auto reset = sandbox.reset(worker); !reset) return Failure{reset.error()};
  int report[2];
  if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Failure{"pipe: " + std::string(std::strerror(errno))};
  }
  UniqueFd report_read(report[0]);
  const auto started = start(line, sandbox, worker, report[1]);
  ::close(report[1]);
  if (!started) return Failure{started.error()};
  const pid_t root = *started;

  const auto child_error = [&]() -> std::string {
    int error = 0;
    if (::read(report_read.get(), &error, sizeof error) != sizeof error) return {};
    return "cannot start bash in the sandbox: " + std::string(std::strerror(error));
  };
  int status = 0;
  while (::waitpid(root, &status, __WALL) < 0 && errno == EINTR) {
  }
  if (!WIFSTOPPED(status)) {
    const std::string error = child_error();
    return Failure{error.empty() ? std::string("bash did not start") : error};
  }
  ::ptrace(PTRACE_SETOPTIONS, root, nullptr, kOptions);

  Processes processes;
  processes.add(root);
  Run run(root, processes);
  vorandel_platform::CancellationToken finished;
  bool timed_out = false;
  std::thread watchdog([&] {
    if (!finished.wait_for(limit)) {
      timed_out = true;
      processes.kill_all();
    }
  });
  ::ptrace(PTRACE_CONT, root, nullptr, 0);
  follow(root, run, processes);
  finished.cancel();
  watchdog.join();

  if (const std::string error = child_error(); !error.empty()) return Failure{error};
  Trace trace = run.take();
  trace.timed_out = timed_out;
  return trace;
}

}  // namespace vorandel_tools::policy::differential
