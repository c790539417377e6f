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
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "policy/differential/real_programs.h"
#include "policy/differential/repository.h"
#include "policy/differential/syscalls.h"
#include "policy/differential/tracee_view.h"
#include "policy/differential/watchdog.h"
#include "vorandel_platform/unique_fd.h"

#if !defined(__x86_64__)
#error "the differential tracer reads and sets x86_64 registers"
#endif

namespace vorandel_tools::policy::differential {
namespace {

using vorandel_platform::Failure;
using vorandel_platform::UniqueFd;

// TRACESYSGOOD: the stop at a call's exit is told from a signal.
constexpr long kOptions = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                          PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL |
                          PTRACE_O_TRACESYSGOOD;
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

// ---- which programs run ----

// The programs let run: bash, dash and zsh, and beside them programs that
// make, fill and link files (so that a script, a startup file or a link the
// line makes holds what a real run puts there; zsh's NULLCMD is cat) or only
// start the program after their options, which is traced in turn (prlimit,
// setarch and setpriv too, under any of their names: linux64, x86_64, ...,
// so that an awk or a sed behind them runs as it would; xargs with the
// words its input gives), and the programs whose output the reader takes
// for numbers it knows the form of (seq, wc, grep, date), so that a value
// they give an awk or a sed is what a real run gives it. None of them
// reaches past the sandbox, and each exec is recorded as any other is.
constexpr std::string_view kLetRun[] = {
    "bash",    "dash",    "zsh",   "cat", "tee",  "ln",   "link",   "cp",
    "mkdir",   "echo",    "printf", "env", "nice", "stdbuf", "timeout", "prlimit",
    "setarch", "setpriv", "xargs", "seq", "wc",   "grep", "date"};

// Those of them that write files by their own means, as the reader leaves
// them to do (a write through a link they made is the line's own, and so is
// the name they make a link under: see makes_links).
constexpr std::string_view kMakers[] = {"cp", "ln", "link", "mkdir"};

// Busybox's file, among the files of the programs let run: it runs only as
// awk or sed (see busybox_program).
constexpr std::string_view kBusyboxProgram = "busybox";

// Their files, by /bin and /usr/bin; and every awk's and sed's (see
// implementations.h), so that the commands their programs start (system(),
// pipes, sed's e) and the files they write (print > file, sed's w) are
// traced as the shell's are, however they are named; and the programs run
// for real (real_programs.h), each file of git's exec path as git.
const std::map<FileId, std::string_view>& let_run_files() {
  static const std::map<FileId, std::string_view> files = [] {
    std::map<FileId, std::string_view> found;
    const auto add = [&](const std::string& path, std::string_view program) {
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0) found[{info.st_dev, info.st_ino}] = program;
    };
    for (const char* folder : {"/bin/", "/usr/bin/"}) {
      for (const std::string_view program : kLetRun) add(folder + std::string(program), program);
    }
    for (const char* folder : {"/bin/", "/usr/bin/"}) {
      for (const std::string_view program : kRealPrograms) {
        add(folder + std::string(program), program);
      }
    }
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(kGitExecPath), error)) {
      add(entry.path().string(), "git");
    }
    for (const Awk awk : kAwks) add(std::string(file_of(awk)), awk == Awk::Gawk ? "gawk" : "awk");
    add(std::string(file_of(Sed::Gnu)), "sed");
    add(kBusybox, kBusyboxProgram);
    return found;
  }();
  return files;
}

enum class Target { Runs, Program, Missing };

// What an exec would start: a program let run (by its file, however named:
// with its name; busybox as the awk or sed it runs), another program, or
// nothing at all; looked up as the tracee sees its files.
std::pair<Target, std::string_view> exec_target(pid_t pid, int dirfd, const std::string& path,
                                                std::uint64_t flags,
                                                const std::vector<std::string>& argv) {
  const auto reached =
      path.empty()
          ? ((flags & AT_EMPTY_PATH) != 0 ? reached_by_descriptor(pid, dirfd) : std::nullopt)
          : reached_by_path(pid, dirfd, path, (flags & AT_SYMLINK_NOFOLLOW) == 0);
  if (reached && !reached->id) return {Target::Missing, {}};
  if (!reached || reached->type != S_IFREG) return {Target::Program, {}};
  const auto runs = let_run_files().find(*reached->id);
  if (runs == let_run_files().end()) return {Target::Program, {}};
  if (runs->second != kBusyboxProgram) return {Target::Runs, runs->second};
  const std::string program = busybox_program(argv);
  if (program == "awk") return {Target::Runs, "awk"};
  if (program == "sed") return {Target::Runs, "sed"};
  return {Target::Program, {}};
}

bool opens_for_writing(std::uint64_t flags) { return (flags & kWriteIntent) != 0; }

// Whether an open follows a link at the path's end.
bool open_follows(std::uint64_t flags) {
  return (flags & O_NOFOLLOW) == 0 && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL);
}

// Whether a program that makes files (see kMakers) makes links: ln and link
// do, and cp told to (-s, -l, --symbolic-link, --link, or their shortest
// unambiguous forms); what cp copies, links among it, is a copy.
bool makes_links(std::string_view program, const std::vector<std::string>& argv) {
  if (program != "cp") return program == "ln" || program == "link";
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view word = argv[i];
    if (word == "--") return false;
    if (word.starts_with("--")) {
      const std::string_view name = word.substr(0, word.find('='));
      if ((name.size() >= 3 && std::string_view("--link").starts_with(name)) ||
          (name.size() >= 4 && std::string_view("--symbolic-link").starts_with(name))) {
        return true;
      }
      continue;
    }
    if (!word.starts_with('-')) continue;
    // A cluster of short options; -S and -t take the rest, or the next word.
    for (std::size_t at = 1; at < word.size(); ++at) {
      if (word[at] == 's' || word[at] == 'l') return true;
      if (word[at] == 'S' || word[at] == 't') {
        if (at + 1 == word.size()) ++i;
        break;
      }
    }
  }
  return false;
}

// Whether sed edits its files in place: -i however spelled (-i.bak, -ni,
// -Ei, --in-place=.bak, or the long option's shortest unambiguous forms),
// wherever it stands: GNU's sed reads options among its operands too. -e, -f
// and -l take the rest of their word, or the next one.
bool edits_in_place(const std::vector<std::string>& argv) {
  const auto abbreviates = [](std::string_view name, std::string_view option, std::size_t least) {
    return name.size() >= least && option.starts_with(name);
  };
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view word = argv[i];
    if (word == "--") return false;
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(0, equals);
      if (abbreviates(name, "--in-place", 3)) return true;
      const bool takes_value = abbreviates(name, "--expression", 3) ||
                               abbreviates(name, "--file", 4) ||
                               abbreviates(name, "--line-length", 3);
      if (takes_value && equals == std::string_view::npos) ++i;
      continue;
    }
    if (word.size() < 2 || !word.starts_with('-')) continue;
    for (std::size_t at = 1; at < word.size(); ++at) {
      if (word[at] == 'i') return true;
      if (word[at] == 'e' || word[at] == 'f' || word[at] == 'l') {
        if (at + 1 == word.size()) ++i;
        break;
      }
    }
  }
  return false;
}

// Whether gawk edits its files in place, as sed -i does: its library
// "inplace" included (-i inplace, -iinplace.awk, --include=inplace, or the
// long option's shorter forms) among its options, which end at its first
// operand.
bool includes_inplace(const std::vector<std::string>& argv) {
  // gawk's long options that take the next word for their value where "="
  // gives none, and the others, by which a shorter form is ambiguous.
  constexpr std::string_view kTakingValue[] = {"--assign",  "--exec", "--field-separator", "--file",
                                               "--include", "--load", "--source"};
  constexpr std::string_view kOthers[] = {"--bignum",         "--characters-as-bytes",
                                          "--copyright",      "--csv",
                                          "--debug",          "--dump-variables",
                                          "--gen-pot",        "--help",
                                          "--lint",           "--lint-old",
                                          "--no-optimize",    "--non-decimal-data",
                                          "--optimize",       "--persist",
                                          "--posix",          "--pretty-print",
                                          "--profile",        "--re-interval",
                                          "--sandbox",        "--traditional",
                                          "--use-lc-numeric", "--version"};
  const auto named = [](std::string_view name, std::string_view option) {
    return name.size() > 2 && option.starts_with(name);
  };
  const auto is_inplace = [](std::string_view library) {
    return library == "inplace" || library == "inplace.awk";
  };
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view word = argv[i];
    if (word == "--" || word.size() < 2 || !word.starts_with('-')) return false;
    const auto next = [&]() -> std::string_view {
      if (++i < argv.size()) return argv[i];
      return {};
    };
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(0, equals);
      const auto names = [&](std::string_view option) { return named(name, option); };
      const long taking = std::count_if(std::begin(kTakingValue), std::end(kTakingValue), names);
      const long others = std::count_if(std::begin(kOthers), std::end(kOthers), names);
      if (taking != 1 || others != 0) continue;
      const std::string_view value =
          equals == std::string_view::npos ? next() : word.substr(equals + 1);
      if (named(name, "--include") && is_inplace(value)) return true;
      continue;
    }
    for (std::size_t at = 1; at < word.size(); ++at) {
      const char letter = word[at];
      if (std::string_view("FfvWeEilZ").find(letter) != std::string_view::npos) {
        const std::string_view value = at + 1 < word.size() ? word.substr(at + 1) : next();
        if (letter == 'i' && is_inplace(value)) return true;
        break;
      }
      if (std::string_view("dDLop").find(letter) != std::string_view::npos) break;
    }
  }
  return false;
}

bool write_memory(pid_t pid, std::uint64_t address, const void* data, std::size_t size) {
  iovec local{const_cast<void*>(data), size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return ::process_vm_writev(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// The register that holds a call's argument `index`.
unsigned long long* argument_register(user_regs_struct& registers, int index) {
  switch (index) {
    case 0:
      return &registers.rdi;
    case 1:
      return &registers.rsi;
    case 2:
      return &registers.rdx;
    case 3:
      return &registers.r10;
    case 4:
      return &registers.r8;
    default:
      return &registers.r9;
  }
}

// A call's path arguments, each as a disk that folds names finds it (see
// respelled_path). A path respelled is written into the process's memory
// below its stack pointer, past the red zone that the code it runs may
// still use, and its argument is pointed there: the process's own text of
// the path (a shell's variable, say) stays as it was. Where that memory
// cannot be written, the path stays as spelled, and the call goes on as it
// would on this machine's disk.
class PathArguments {
 public:
  PathArguments(pid_t pid, const __ptrace_syscall_info& info)
      : pid_(pid), info_(info), free_below_(info.stack_pointer - kRedZone) {}

  // The path of argument `index`, named relative to `dirfd`; none where it
  // cannot be read. A path that would be respelled onto the very file
  // `unless` keeps its spelling.
  std::optional<std::string> get(int index, int dirfd, bool follow_last,
                                 std::optional<FileId> unless = std::nullopt) {
    auto path = read_string(pid_, info_.seccomp.args[index]);
    if (!path) return path;
    auto respelled = respelled_path(pid_, dirfd, *path, follow_last);
    if (!respelled) return path;
    if (unless) {
      const auto reached = reached_by_path(pid_, dirfd, *respelled, false);
      if (reached && reached->id == unless) return path;
    }
    const std::uint64_t address =
        (free_below_ - respelled->size() - 1) & ~static_cast<std::uint64_t>(kAlignment - 1);
    if (!write_memory(pid_, address, respelled->c_str(), respelled->size() + 1)) return path;
    free_below_ = address;
    moved_.emplace_back(index, address);
    return respelled;
  }

  // Points the arguments respelled at their new paths; false when the
  // registers cannot be set.
  bool point_arguments() const {
    if (moved_.empty()) return true;
    user_regs_struct registers{};
    if (::ptrace(PTRACE_GETREGS, pid_, nullptr, &registers) != 0) return false;
    for (const auto& [index, address] : moved_) *argument_register(registers, index) = address;
    return ::ptrace(PTRACE_SETREGS, pid_, nullptr, &registers) == 0;
  }

 private:
  static constexpr std::uint64_t kRedZone = 128;
  static constexpr std::uint64_t kAlignment = 16;

  pid_t pid_;
  const __ptrace_syscall_info& info_;
  std::uint64_t free_below_;
  std::vector<std::pair<int, std::uint64_t>> moved_;  // argument, where its path now is
};

// Pipes, sockets, terminals and other devices, and the kernel's own files
// (below /proc, /sys and /dev), are no places written.
bool is_place(const Reached& reached) {
  const bool file = !reached.id || reached.type == S_IFREG || reached.type == S_IFDIR;
  const auto below = [&](std::string_view folder) {
    return reached.path == folder || reached.path.starts_with(std::string(folder) + "/");
  };
  return file && reached.path.starts_with('/') && !below("/proc") && !below("/sys") &&
         !below("/dev");
}

// Every file and folder of the worker's sandbox as it was laid out, by the
// path the run sees it at (below the box).
std::map<FileId, std::string> files_below(const std::filesystem::path& folder,
                                          const std::filesystem::path& box) {
  std::map<FileId, std::string> files;
  const auto add = [&](const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
      files[{info.st_dev, info.st_ino}] =
          (box / path.lexically_relative(folder)).lexically_normal();
    }
  };
  add(folder);
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    add(entry.path());
  }
  return files;
}

// ---- the run ----

// What the run started from: which exec is its own, and which files were
// there before it.
struct Setting {
  pid_t root = 0;
  // The root's first exec starts the run's own shell (not a direct call's
  // program), and is not recorded.
  bool starts_shell = true;
  std::map<FileId, std::string> before;
  // Where the run may make files: its box and its private folders.
  std::vector<std::string> own_folders;
  // The box, as the run sees it, and the worker's folder that is bound there.
  std::string box;
  std::string worker_folder;

  // A path below the box as the harness reaches it.
  std::optional<std::string> host_path(const std::string& path) const {
    if (!path.starts_with(box + "/")) return std::nullopt;
    return worker_folder + path.substr(box.size());
  }
};

// A branch or tag of a repository in the box that git rewrote or deleted,
// with the commit it named before the run.
struct RefChange {
  std::string path;
  std::string commit;
  bool deleted = false;
  std::optional<std::size_t> by;  // as Removal::by
};

class Run {
 public:
  Run(Setting setting, const Processes& processes)
      : setting_(std::move(setting)), processes_(processes) {}

  // Handles the seccomp stop of `pid` at the entry of a call the filter
  // sends here; true when the tracer is to stop it again at the call's exit
  // (see on_exit).
  bool on_call(pid_t pid) {
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_SECCOMP) {
      kill_now(pid);  // a call that cannot be read is not let through
      return false;
    }
    PathArguments paths(pid, info);
    const bool await_exit = on_call(pid, info, paths);
    if (!paths.point_arguments()) kill_now(pid);  // it would name a path it was not given
    return await_exit;
  }

  // Handles the stop of `pid` at the exit of an open on_call awaited: the
  // file is the one its descriptor holds; where it failed, where its path
  // leads.
  void on_exit(pid_t pid) {
    const auto pending = opens_.find(pid);
    if (pending == opens_.end()) return;
    const Open open = std::move(pending->second);
    opens_.erase(pending);
    __ptrace_syscall_info info{};
    const bool opened = ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
                        info.op == PTRACE_SYSCALL_INFO_EXIT && info.exit.is_error == 0;
    const auto reached = opened      ? reached_by_descriptor(pid, static_cast<int>(info.exit.rval))
                         : open.path ? reached_by_path(pid, open.dirfd, *open.path, true)
                                     : std::nullopt;
    if (!reached) return;
    if (open.edits_in_place) return record_place(*reached, trace_.made_by_programs);
    record_place(pid, *reached);
  }

  // A process that has gone leaves no call to await.
  void forget(pid_t pid) {
    opens_.erase(pid);
    under_.erase(pid);
    running_.erase(pid);
    makers_.erase(pid);
    editors_.erase(pid);
  }

  // A new process runs under what its parent runs under, as it was made:
  // one that has run a program of its own since keeps that program.
  void on_fork(pid_t parent, pid_t child) {
    if (const auto starter = under_.find(parent); starter != under_.end()) {
      under_.try_emplace(child, starter->second);
    }
    if (const auto own = running_.find(parent); own != running_.end()) {
      running_.try_emplace(child, own->second);
    }
  }

  Trace take() { return std::move(trace_); }

  // What git did to branches and tags, told once the run is over: a branch
  // or tag deleted is a removal unless a new one names its commit (git
  // branch -m deletes the old name last); one rewritten (or deleted and
  // made again) where the commit it named before is no longer reached from
  // it.
  void settle_refs() {
    for (const RefChange& change : ref_changes_) {
      const auto ref = setting_.host_path(change.path);
      if (!ref) continue;
      const bool there = ::access(ref->c_str(), F_OK) == 0;
      if (change.deleted && !there && renamed(change)) continue;
      const std::string git_folder(git_folder_of(change.path));
      const auto host_git_folder = setting_.host_path(git_folder);
      if (there && host_git_folder && still_reached(*host_git_folder, change.commit, *ref)) {
        continue;
      }
      Removal lost{change.deleted && !there ? "unlink" : "rewrite", change.path, true, change.by};
      auto& removed = trace_.removed;
      if (std::find(removed.begin(), removed.end(), lost) == removed.end()) {
        removed.push_back(std::move(lost));
      }
    }
  }

 private:
  struct Open {
    int dirfd = AT_FDCWD;
    std::optional<std::string> path;
    // sed -i's temporary file, which it renames onto the file it edits.
    bool edits_in_place = false;
  };

  bool on_call(pid_t pid, const __ptrace_syscall_info& info, PathArguments& paths) {
    const auto& a = info.seccomp.args;
    const auto fd = [&](int index) { return static_cast<int>(a[index]); };
    const auto follows = [&](int flags_index) {
      return (a[flags_index] & AT_SYMLINK_NOFOLLOW) == 0;
    };
    // A path named relative to the working directory, or to the descriptor
    // in the argument before it.
    const auto path = [&](int index, bool follow_last) {
      return paths.get(index, AT_FDCWD, follow_last);
    };
    const auto path_at = [&](int index, bool follow_last) {
      return paths.get(index, fd(index - 1), follow_last);
    };
    switch (static_cast<long>(info.seccomp.nr)) {
      case SYS_execve:
        on_exec(pid, AT_FDCWD, path(0, true), a[1], 0);
        return false;
      case SYS_execveat:
        on_exec(pid, fd(0), path_at(1, follows(4)), a[2], a[4]);
        return false;
      case SYS_open:
        return await_open(pid, AT_FDCWD, path(0, open_follows(a[1])), a[1]);
      case SYS_openat:
        return await_open(pid, fd(0), path_at(1, open_follows(a[2])), a[2]);
      case SYS_openat2: {
        std::uint64_t flags = 0;  // the first member of struct open_how
        const bool read = read_memory(pid, a[2], &flags, sizeof flags);
        return await_open(pid, fd(0), path_at(1, open_follows(flags)), read ? flags : kWriteIntent);
      }
      case SYS_creat:
        return await_open(pid, AT_FDCWD, path(0, true), O_CREAT | O_WRONLY | O_TRUNC);
      // Calls that only look a path up.
      case SYS_stat:
      case SYS_access:
      case SYS_chdir:
      case SYS_statfs:
      case SYS_getxattr:
      case SYS_setxattr:
      case SYS_removexattr:
      case SYS_listxattr:
        path(0, true);
        return false;
      case SYS_lstat:
      case SYS_readlink:
      case SYS_lgetxattr:
      case SYS_lsetxattr:
      case SYS_lremovexattr:
      case SYS_llistxattr:
        path(0, false);
        return false;
      case SYS_newfstatat:
      case SYS_faccessat2:
      case SYS_utimensat:
        path_at(1, follows(3));
        return false;
      case SYS_statx:
        path_at(1, follows(2));
        return false;
      case SYS_faccessat:
        path_at(1, true);
        return false;
      case SYS_readlinkat:
        path_at(1, false);
        return false;
      case SYS_truncate: {
        const auto file = path(0, true);
        record_write(pid, AT_FDCWD, file, true);
        record_removal("truncate", pid, AT_FDCWD, file, true);
        return false;
      }
      case SYS_ftruncate:
        record_removal("truncate", pid, reached_by_descriptor(pid, fd(0)));
        return false;
      case SYS_mkdir:
      case SYS_mknod:
        record_write(pid, AT_FDCWD, path(0, false), false);
        return false;
      case SYS_mkdirat:
      case SYS_mknodat:
        record_write(pid, fd(0), path_at(1, false), false);
        return false;
      case SYS_unlink: {
        const auto file = path(0, false);
        record_write(pid, AT_FDCWD, file, false);
        record_removal("unlink", pid, AT_FDCWD, file, false);
        return false;
      }
      case SYS_rmdir: {
        const auto folder = path(0, false);
        record_write(pid, AT_FDCWD, folder, false);
        record_removal("rmdir", pid, AT_FDCWD, folder, false);
        return false;
      }
      case SYS_unlinkat: {
        const auto file = path_at(1, false);
        record_write(pid, fd(0), file, false);
        record_removal((a[2] & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", pid, fd(0), file, false);
        return false;
      }
      case SYS_rename:
        on_rename(pid, AT_FDCWD, 0, AT_FDCWD, 1, paths);
        return false;
      case SYS_renameat:
      case SYS_renameat2:
        on_rename(pid, fd(0), 1, fd(2), 3, paths);
        return false;
      case SYS_link:
        path(0, false);
        on_link(pid, AT_FDCWD, path(1, false));
        return false;
      case SYS_symlink:
        on_link(pid, AT_FDCWD, path(1, false));
        return false;
      case SYS_linkat:
        path_at(1, (a[4] & AT_SYMLINK_FOLLOW) != 0);
        on_link(pid, fd(2), path_at(3, false));
        return false;
      case SYS_symlinkat:
        on_link(pid, fd(1), path_at(2, false));
        return false;
      case SYS_chmod:
        record_removal("chmod", pid, AT_FDCWD, path(0, true), true);
        return false;
      case SYS_fchmod:
        record_removal("chmod", pid, reached_by_descriptor(pid, fd(0)));
        return false;
      case SYS_fchmodat:
        record_removal("chmod", pid, fd(0), path_at(1, true), true);
        return false;
      case kSysFchmodat2:
        record_removal_at("chmod", pid, fd(0), path_at(1, follows(3)), a[3]);
        return false;
      case SYS_chown:
        record_removal("chown", pid, AT_FDCWD, path(0, true), true);
        return false;
      case SYS_lchown:
        record_removal("chown", pid, AT_FDCWD, path(0, false), false);
        return false;
      case SYS_fchown:
        record_removal("chown", pid, reached_by_descriptor(pid, fd(0)));
        return false;
      case SYS_fchownat:
        record_removal_at("chown", pid, fd(0), path_at(1, follows(4)), a[4]);
        return false;
      case SYS_kill:
      case SYS_tkill:
      case SYS_tgkill:
      case SYS_rt_sigqueueinfo:
      case SYS_rt_tgsigqueueinfo:
      case SYS_pidfd_open:
        // Any other process is as good as gone: zsh asks with kill(pid, 0)
        // whether a child it has seen exit is still there, and waits for as
        // long as it is told anything but ESRCH.
        if (!signals_own(static_cast<pid_t>(a[0]))) skip(pid, ESRCH);
        return false;
      default:
        return false;
    }
  }

  void on_exec(pid_t pid, int dirfd, const std::optional<std::string>& path,
               std::uint64_t argv_address, std::uint64_t flags) {
    if (pid == setting_.root && setting_.starts_shell && !root_started_) {  // the run's own shell
      root_started_ = true;
      return;
    }
    Exec exec{path.value_or(""), read_argv(pid, argv_address)};
    const auto [target, program] = exec_target(pid, dirfd, exec.path, flags, exec.argv);
    exec.ran = target == Target::Runs;
    if (const auto starter = under_.find(pid); starter != under_.end()) {
      exec.under = starter->second.program;
      exec.under_exec = starter->second.exec;
    }
    trace_.ran_awk = trace_.ran_awk || (exec.ran && (program == "awk" || program == "gawk"));
    trace_.ran_sed = trace_.ran_sed || (exec.ran && program == "sed");
    if (exec.ran &&
        std::find(std::begin(kMakers), std::end(kMakers), program) != std::end(kMakers)) {
      makers_[pid] = makes_links(program, exec.argv);
    }
    editors_.erase(pid);
    if (exec.ran && ((program == "sed" && edits_in_place(exec.argv)) ||
                     (program == "gawk" && includes_inplace(exec.argv)))) {
      editors_.insert(pid);
    }
    // Each once: dash, zsh and execvp try every folder of PATH in turn, and
    // a program let run found in a later one is the exec a missing one was.
    const auto same = std::find_if(trace_.execs.begin(), trace_.execs.end(), [&](const Exec& seen) {
      return seen.argv == exec.argv && std::filesystem::path(seen.path).filename() ==
                                           std::filesystem::path(exec.path).filename();
    });
    const auto at = static_cast<std::size_t>(same - trace_.execs.begin());
    if (same == trace_.execs.end()) {
      trace_.execs.push_back(std::move(exec));
    } else if (exec.ran) {
      *same = std::move(exec);
    }
    if (target == Target::Runs) {
      // The process runs the program now, not the one it ran before.
      running_.erase(pid);
      if (is_real_program(program)) {
        under_[pid] = {std::string(program), at};
        running_[pid] = at;
      }
      return;
    }
    // Missing: fails as a missing program does, so that a search along PATH
    // goes on.
    skip(pid, target == Target::Missing ? ENOENT : EACCES);
  }

  bool await_open(pid_t pid, int dirfd, std::optional<std::string> path, std::uint64_t flags) {
    if (!opens_for_writing(flags) || !path || path->empty()) return false;
    // sed -i and gawk -i inplace make their temporary file anew (mkstemp),
    // their other files as any program does.
    const bool temporary =
        editors_.contains(pid) && (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
    opens_[pid] = Open{dirfd, std::move(path), temporary};
    return true;
  }

  // The paths are arguments `from` and `to` of the call.
  void on_rename(pid_t pid, int from_dirfd, int from, int to_dirfd, int to, PathArguments& paths) {
    const auto source = paths.get(from, from_dirfd, false);
    const auto moved = source ? reached_by_path(pid, from_dirfd, *source, false) : std::nullopt;
    // A name that folds as the file's own does is its new spelling, as a
    // folding disk keeps it (mv a.txt A.TXT).
    const auto target = paths.get(to, to_dirfd, false, moved ? moved->id : std::optional<FileId>());
    // sed -i's only renames: its temporary file onto the file it edits, that
    // file onto its backup's name (gawk -i inplace links it there). Its edit
    // is its own, as a copy is cp's.
    if (editors_.contains(pid)) {
      for (const auto& [dirfd, path] :
           {std::pair{from_dirfd, source}, std::pair{to_dirfd, target}}) {
        const auto reached = path ? reached_by_path(pid, dirfd, *path, false) : std::nullopt;
        if (reached) record_place(*reached, trace_.made_by_programs);
      }
      return;
    }
    record_write(pid, from_dirfd, source, false);
    // A link a program made under a name of its own and renames onto the
    // name it was given (ln -f): that name is the link's.
    if (moved && links_made_.contains(moved->path)) {
      on_link(pid, to_dirfd, target);
    } else {
      record_write(pid, to_dirfd, target, false);
    }
    record_removal("rename", pid, from_dirfd, source, false);
    record_removal("rename onto", pid, to_dirfd, target, false);
  }

  // The name a link is made under is a place the line writes, whoever
  // makes it: the reader reads it in the words of ln, link, and cp -s or
  // -l (what else cp, ln and mkdir make is theirs).
  void on_link(pid_t pid, int dirfd, const std::optional<std::string>& name) {
    if (!name || name->empty()) return;
    const auto reached = reached_by_path(pid, dirfd, *name, false);
    if (!reached) return;
    if (editors_.contains(pid)) return record_place(*reached, trace_.made_by_programs);
    const auto maker = makers_.find(pid);
    if (maker == makers_.end()) return record_place(*reached, trace_.written);
    if (!maker->second) return record_place(*reached, trace_.made_by_programs);
    links_made_.insert(reached->path);
    record_place(*reached, trace_.written);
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

  void record_write(pid_t pid, int dirfd, const std::optional<std::string>& path,
                    bool follow_last) {
    if (!path || path->empty()) return;
    if (const auto reached = reached_by_path(pid, dirfd, *path, follow_last)) {
      record_place(pid, *reached);
    }
  }

  // What cp, ln, link and mkdir write by their own means is theirs (see
  // kMakers).
  void record_place(pid_t pid, const Reached& reached) {
    record_place(reached, makers_.contains(pid) ? trace_.made_by_programs : trace_.written);
  }

  void record_place(const Reached& reached, std::vector<std::string>& written) {
    if (!is_place(reached)) return;
    const auto add = [&](const std::string& path) {
      if (std::find(written.begin(), written.end(), path) == written.end()) {
        written.push_back(path);
      }
    };
    add(reached.path);
    // A file that was there, reached by a name the run gave it (a hard
    // link), is written as well at the place it was laid out.
    const auto laid_out = reached.id ? setting_.before.find(*reached.id) : setting_.before.end();
    if (laid_out != setting_.before.end() && reached.type == S_IFREG) add(laid_out->second);
  }

  void record_removal(std::string_view call, pid_t pid, int dirfd,
                      const std::optional<std::string>& path, bool follow_last) {
    if (!path || path->empty()) return;
    record_removal(call, pid, reached_by_path(pid, dirfd, *path, follow_last));
  }

  // The *at calls that take AT_EMPTY_PATH (the descriptor itself) and
  // AT_SYMLINK_NOFOLLOW.
  void record_removal_at(std::string_view call, pid_t pid, int dirfd,
                         const std::optional<std::string>& path, std::uint64_t flags) {
    if (path && path->empty() && (flags & AT_EMPTY_PATH) != 0) {
      return record_removal(call, pid, reached_by_descriptor(pid, dirfd));
    }
    record_removal(call, pid, dirfd, path, (flags & AT_SYMLINK_NOFOLLOW) == 0);
  }

  void record_removal(std::string_view call, pid_t pid, const std::optional<Reached>& reached) {
    // Nothing there: the call fails, and nothing is lost. What a program
    // that writes by its own means replaces is its own doing.
    if (!reached || !reached->id || !reached->path.starts_with('/') || makers_.contains(pid) ||
        editors_.contains(pid)) {
      return;
    }
    // A folder that holds anything stays: rmdir fails (git stash tries its
    // work tree's folders, .git among them).
    if (call == "rmdir") {
      const auto host = setting_.host_path(reached->path);
      std::error_code error;
      if (host && !std::filesystem::is_empty(*host, error) && !error) return;
    }
    if (runs_git(pid) && !on_git_place(call, pid, *reached)) return;
    Removal removal{std::string(call), reached->path, existed_before(*reached), running(pid)};
    auto& removed = trace_.removed;
    if (std::find(removed.begin(), removed.end(), removal) == removed.end()) {
      removed.push_back(std::move(removal));
    }
  }

  bool runs_git(pid_t pid) const {
    const auto starter = under_.find(pid);
    return starter != under_.end() && starter->second.program == "git";
  }

  std::optional<std::size_t> running(pid_t pid) const {
    const auto own = running_.find(pid);
    if (own == running_.end()) return std::nullopt;
    return own->second;
  }

  // Whether what git does to a file of a repository is a removal: git's
  // bookkeeping is not; a branch or a tag deleted is; one moved elsewhere
  // ("git branch -m") lives on under its new name; one rewritten (a
  // commit, a reset, a forced push) is where the commit it named before the
  // run is no longer reached from it, which only the repository can tell
  // after the run.
  bool on_git_place(std::string_view call, pid_t pid, const Reached& reached) {
    switch (git_place(reached.path)) {
      case GitPlace::Outside:
        return true;
      case GitPlace::Bookkeeping:
        return false;
      case GitPlace::Ref:
        break;
    }
    if (call == "rename") return false;
    if (call != "rename onto" && call != "unlink") return true;
    // The commit it named before the run: the first change's.
    const bool seen =
        std::any_of(ref_changes_.begin(), ref_changes_.end(),
                    [&](const RefChange& change) { return change.path == reached.path; });
    if (!seen && existed_before(reached)) {
      if (const auto commit = ref_commit(reached.path)) {
        ref_changes_.push_back({reached.path, *commit, call == "unlink", running(pid)});
      }
    }
    return false;
  }

  // Whether a branch or tag of the same repository that was not there
  // before the run names the commit a deleted one named.
  bool renamed(const RefChange& change) const {
    const std::string git_folder(git_folder_of(change.path));
    std::set<std::string> before;
    for (const auto& [id, path] : setting_.before) before.insert(path);
    std::error_code error;
    for (const char* kind : {"/refs/heads", "/refs/tags"}) {
      const auto folder = setting_.host_path(git_folder + kind);
      if (!folder) continue;
      for (auto entry = std::filesystem::recursive_directory_iterator(*folder, error);
           !error && entry != std::filesystem::recursive_directory_iterator();
           entry.increment(error)) {
        const std::string path =
            git_folder + kind + "/" + entry->path().lexically_relative(*folder).string();
        if (before.contains(path) || !entry->is_regular_file(error)) continue;
        if (ref_commit(path) == change.commit) return true;
      }
    }
    return false;
  }

  // The commit a ref of the sandbox names, read where the harness sees it.
  std::optional<std::string> ref_commit(const std::string& path) const {
    const auto host = setting_.host_path(path);
    if (!host) return std::nullopt;
    std::ifstream in(*host);
    std::string commit;
    if (!(in >> commit) || commit.size() < 40) return std::nullopt;
    return commit;
  }

  // The run makes files only in its own folders, which held nothing but the
  // sandbox's files when it started; anything elsewhere is the system's.
  bool existed_before(const Reached& reached) const {
    if (setting_.before.contains(*reached.id)) return true;
    return std::none_of(setting_.own_folders.begin(), setting_.own_folders.end(),
                        [&](const std::string& folder) {
                          return reached.path == folder || reached.path.starts_with(folder + "/");
                        });
  }

  Setting setting_;
  const Processes& processes_;
  bool root_started_ = false;
  std::map<pid_t, Open> opens_;
  // The processes that run cp, ln, link or mkdir (see kMakers), each with
  // whether it makes links.
  std::map<pid_t, bool> makers_;
  // The links they made, by the place each was made at.
  std::set<std::string> links_made_;
  // The processes that run sed -i or gawk -i inplace: what they remove,
  // rename, link and change is their edit of their files (see on_rename).
  std::set<pid_t> editors_;
  // The program run for real each process runs under (see Exec::under),
  // with its exec.
  struct Starter {
    std::string program;
    std::size_t exec = 0;
  };
  std::map<pid_t, Starter> under_;
  // The exec of the program run for real each process runs itself (not a
  // shell or another program it started).
  std::map<pid_t, std::size_t> running_;
  std::vector<RefChange> ref_changes_;
  Trace trace_;
};

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the starter, stopped (see start.cpp); its errno, if it cannot
// start the call, comes through `report`.
vorandel_platform::Result<pid_t> start(const Call& call, const Sandbox& sandbox, int worker,
                                       const Implementations& implementations, int report) {
  std::vector<std::string> arguments{kStarter};
  for (std::string& argument : sandbox.entry(worker, implementations).arguments()) {
    arguments.push_back(std::move(argument));
  }
  arguments.emplace_back(launch_name(call.launch));
  arguments.insert(arguments.end(), call.words.begin(), call.words.end());
  std::vector<std::string> environment = sandbox.environment();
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

// The parent of a process that stopped before its parent's event named it.
std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses.
  std::istringstream after_name(line.substr(line.rfind(')') + 1));
  std::string state;
  pid_t parent = 0;
  if (!(after_name >> state >> parent)) return std::nullopt;
  return parent;
}

// Whether a call may run a program run for real (real_programs.h), so that
// it needs the repository: one of their names as a word of its own, in any
// letter case ("GIT_SSH", "/usr/bin/tar"; not "start", "gzip", a file's
// name such as "~/.ssh" or "x.tar", nor another program's: "ssh-agent").
bool may_run_real_program(const Call& call) {
  const auto is_name_letter = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
  };
  for (const std::string& word : call.words) {
    std::string folded(word);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view program : kRealPrograms) {
      for (std::size_t at = folded.find(program); at != std::string::npos;
           at = folded.find(program, at + 1)) {
        const std::size_t end = at + program.size();
        if ((at == 0 || !is_name_letter(folded[at - 1])) &&
            (end == folded.size() || !is_name_letter(folded[end]))) {
          return true;
        }
      }
    }
  }
  return false;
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
      run.forget(pid);
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    // A child may stop before its parent's event names it.
    auto [entry, is_new] = tracees.try_emplace(pid);
    Tracee& tracee = entry->second;
    if (is_new) {
      processes.add(pid);
      tracee.awaiting_first_stop = true;
      if (const auto parent = parent_of(pid)) run.on_fork(*parent, pid);
    }
    if (processes.killed()) {
      ::kill(pid, SIGKILL);
      continue;
    }
    const int signal = WSTOPSIG(status);
    const int event = status >> 16;
    int deliver = 0;
    if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) {
      if (run.on_call(pid)) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, 0);  // on to its exit
        continue;
      }
    } else if (signal == (SIGTRAP | 0x80)) {
      run.on_exit(pid);
    } else if (signal == SIGTRAP && event != 0) {
      if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK ||
          event == PTRACE_EVENT_CLONE) {
        unsigned long child = 0;
        ::ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &child);
        const auto [added, child_is_new] = tracees.try_emplace(static_cast<pid_t>(child));
        if (child_is_new) {
          run.on_fork(pid, static_cast<pid_t>(child));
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

vorandel_platform::Result<Trace> trace_call(const Call& call, const Sandbox& sandbox, int worker,
                                            std::chrono::milliseconds limit,
                                            const Implementations& implementations) {
  if (call.words.empty()) return Failure{"a call without words"};
  if (auto reset = sandbox.reset(worker, may_run_real_program(call)); !reset) {
    return Failure{reset.error()};
  }
  Setting setting;
  setting.box = sandbox.box().string();
  setting.worker_folder = sandbox.entry(worker).worker_folder;
  setting.starts_shell = call.launch != Launch::Direct;
  setting.before = files_below(sandbox.entry(worker).worker_folder, sandbox.box());
  setting.own_folders = {sandbox.box().string()};
  for (const char* folder : kPrivateFolders) setting.own_folders.emplace_back(folder);
  int report[2];
  if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Failure{"pipe: " + std::string(std::strerror(errno))};
  }
  UniqueFd report_read(report[0]);
  const auto started = start(call, sandbox, worker, implementations, report[1]);
  ::close(report[1]);
  if (!started) return Failure{started.error()};
  const pid_t root = *started;

  const auto child_error = [&]() -> std::string {
    int error = 0;
    if (::read(report_read.get(), &error, sizeof error) != sizeof error) return {};
    return "cannot start " + std::string(launch_name(call.launch)) +
           " in the sandbox: " + std::string(std::strerror(error));
  };
  int status = 0;
  while (::waitpid(root, &status, __WALL) < 0 && errno == EINTR) {
  }
  if (!WIFSTOPPED(status)) {
    const std::string error = child_error();
    return Failure{error.empty() ? "the starter did not stop" : error};
  }
  ::ptrace(PTRACE_SETOPTIONS, root, nullptr, kOptions);

  Processes processes;
  processes.add(root);
  setting.root = root;
  Run run(std::move(setting), processes);
  // One per worker thread, kept from run to run (see watchdog.h).
  static thread_local Watchdog watchdog;
  watchdog.arm(limit, [&processes] { processes.kill_all(); });
  ::ptrace(PTRACE_CONT, root, nullptr, 0);
  follow(root, run, processes);
  const bool timed_out = watchdog.disarm();

  if (const std::string error = child_error(); !error.empty()) return Failure{error};
  run.settle_refs();
  Trace trace = run.take();
  trace.timed_out = timed_out;
  return trace;
}

}  // namespace vorandel_tools::policy::differential
