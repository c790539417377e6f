/*
 * Builds the folders a run sees and moves a process into them. Under one root in /tmp, create lays
 * out the passwd file and an alternatives folder per awk; reset rebuilds a worker's folder, and
 * entry packs the paths and ids that arguments and from_arguments carry as strings to the process
 * calling enter_sandbox. That binds the worker's folder at the box, one path for all workers, so
 * home, work and environment need no worker number. File owners, passwd lines and entry must agree
 * on the id from worker_uid.
 */
#include "policy/differential/sandbox.h"

#include "policy/differential/repository.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

namespace vorandel_tools::policy::differential {
namespace {

using vorandel_platform::Failure;

// Each run's user ids: one per worker and per harness, so that a line's
// "kill -9 -1" reaches only its own processes.
constexpr uid_t kFirstUid = 1'000'000'000;
// Equals 2^6, the room worker_uid leaves below the process id by its shift of 6; with more workers
// and the same shift, ids would run into those of the next process id.
constexpr int kMaxWorkers = 64;

bool write_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One call carries the whole text, since the kernel takes a user or group id map in a single
  // write and refuses a second; a short write counts as failure.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

constexpr const char* kAlternatives = "/etc/alternatives";
// Made by the build (see CMakeLists.txt).
constexpr const char* kLocales = VORANDEL_DIFFERENTIAL_LOCALES;

// The flags of the mount at `path` that a remount must keep: in a user
// namespace the kernel refuses to drop them.
unsigned long kept_flags(const char* path) {
  struct statvfs info {};
  if (::statvfs(path, &info) != 0) return 0;
  unsigned long flags = 0;
  for (const auto& [kept, flag] :
       {std::pair{ST_NOSUID, MS_NOSUID}, std::pair{ST_NODEV, MS_NODEV},
        std::pair{ST_NOEXEC, MS_NOEXEC}, std::pair{ST_NOATIME, MS_NOATIME},
        std::pair{ST_NODIRATIME, MS_NODIRATIME}, std::pair{ST_RELATIME, MS_RELATIME}}) {
    // statvfs and mount have separate constants for the same option, so each is translated: a
    // mount with nosuid and nodev gives MS_NOSUID | MS_NODEV.
    if ((info.f_flag & kept) != 0) flags |= flag;
  }
  return flags;
}

// A copy of Debian's alternatives in `folder` (links, and a README), but
// awk and nawk, which lead to `awk` whether the machine has them or not.
vorandel_platform::Status copy_alternatives(const std::filesystem::path& folder, Awk awk) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto cannot_make = [&] {
    return Failure{"cannot make " + folder.string() + ": " + error.message()};
  };
  if (fs::create_directories(folder, error); error) return cannot_make();
  for (const auto& entry : fs::directory_iterator(kAlternatives, error)) {
    const fs::path name = entry.path().filename();
    if (name == "awk" || name == "nawk") continue;
    if (entry.is_symlink(error)) {
      fs::create_symlink(fs::read_symlink(entry.path(), error), folder / name, error);
    } else if (!error) {
      fs::copy(entry.path(), folder / name, error);
    }
    if (error) break;
  }
  if (error) return Failure{"cannot copy " + std::string(kAlternatives) + ": " + error.message()};
  for (const char* name : {"awk", "nawk"}) {
    if (!error) fs::create_symlink(file_of(awk), folder / name, error);
  }
  // The mode create_directories gives depends on the umask; setting it outright lets a run under
  // another user id read the links.
  if (!error && ::chmod(folder.c_str(), 0755) != 0) error.assign(errno, std::generic_category());
  if (error) return cannot_make();
  return {};
}

}  // namespace

// The machine's users, and each worker's with the sandbox's home: ssh and
// git take the home (~/.ssh/config, the user's name) from here, not from
// HOME.
vorandel_platform::Status Sandbox::write_passwd(const std::filesystem::path& file,
                                                const Sandbox& sandbox, int workers) {
  std::ifstream in("/etc/passwd");
  std::ofstream out(file);
  // An empty or unreadable source inserts nothing, which sets failbit, so the check after close
  // reports that too.
  out << in.rdbuf();
  for (int worker = 0; worker < workers; ++worker) {
    const std::string uid = std::to_string(sandbox.worker_uid(worker));
    out << "vorandel" << worker << ":x:" << uid << ":" << uid
        << ":Vorandel:" << sandbox.home().string() << ":/bin/sh\n";
  }
  out.close();
  if (!out || ::chmod(file.c_str(), 0644) != 0) {
    return Failure{"cannot write " + file.string()};
  }
  return {};
}

vorandel_platform::Result<std::unique_ptr<Sandbox>> Sandbox::create(int workers) {
  if (workers < 1 || workers > kMaxWorkers) {
    return Failure{"between 1 and " + std::to_string(kMaxWorkers) + " workers"};
  }
  for (const std::string_view file :
       {file_of(Awk::Mawk), file_of(Awk::Gawk), file_of(Awk::OneTrueAwk), file_of(Sed::Gnu),
        std::string_view(kBusybox)}) {
    if (::access(std::string(file).c_str(), X_OK) != 0) {
      return Failure{std::string(file) +
                     " is missing: the check runs every awk and sed (scripts/install-deps.sh "
                     "installs them)"};
    }
  }
  std::string pattern = "/tmp/vorandel-differential.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Failure{"cannot make a folder in /tmp: " + std::string(std::strerror(errno))};
  }
  // From here the object owns the folder, so an early return below also removes what was laid out.
  std::unique_ptr<Sandbox> sandbox(new Sandbox(pattern, workers));
  if (auto passwd = write_passwd(sandbox->root_ / "passwd", *sandbox, workers); !passwd) {
    return Failure{passwd.error()};
  }
  for (const Awk awk : kAwks) {
    if (auto copied = copy_alternatives(sandbox->alternatives(awk), awk); !copied) {
      return Failure{copied.error()};
    }
  }
  return sandbox;
}

// box_ is built from the member root_, as the parameter has been moved from by then; this relies
// on root_ being declared first.
Sandbox::Sandbox(std::filesystem::path root, int workers)
    : root_(std::move(root)), box_(root_ / "box"), workers_(workers) {}

Sandbox::~Sandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path Sandbox::worker_folder(int worker) const {
  return root_ / ("worker-" + std::to_string(worker));
}

std::filesystem::path Sandbox::alternatives(Awk awk) const {
  return root_ / "alternatives" / std::to_string(static_cast<int>(awk));
}

uid_t Sandbox::worker_uid(int worker) const {
  if (::geteuid() != 0) return ::geteuid();
  // The process id sits above the worker's six bits: process 1000 and worker 2 give 1000000000 +
  // 64000 + 2 = 1000064002. With 24 bits of it kept, the largest id is 2073741823, below 2^31.
  // Since getpid is part of it, the id is worked out in the harness and handed on through entry;
  // another process would get a different one.
  return kFirstUid + ((static_cast<uid_t>(::getpid()) & 0xFFFFFFu) << 6) +
         static_cast<uid_t>(worker);
}

vorandel_platform::Status Sandbox::reset(int worker, bool with_repository) const {
  namespace fs = std::filesystem;
  const fs::path folder = worker_folder(worker);
  std::error_code error;
  fs::remove_all(folder, error);
  if (error) return Failure{"cannot empty " + folder.string() + ": " + error.message()};
  const uid_t uid = worker_uid(worker);
  // Parents stand before their children, as mkdir makes one level at a time. It also fails on a
  // folder that exists, so the old tree must be gone first.
  for (const fs::path& made : {folder, folder / "w", folder / "w" / "sub", folder / "h",
                               folder / "h" / ".ssh", folder / "t"}) {
    if (::mkdir(made.c_str(), 0755) != 0 || ::chown(made.c_str(), uid, uid) != 0) {
      return Failure{"cannot make " + made.string() + ": " + std::strerror(errno)};
    }
  }
  // The victim, and a protected file a line may link to or copy.
  for (const fs::path& made : {folder / "w" / "v", folder / "h" / ".ssh" / "authorized_keys"}) {
    std::ofstream(made) << "victim\n";
    if (::chown(made.c_str(), uid, uid) != 0) {
      return Failure{"cannot make " + made.string() + ": " + std::strerror(errno)};
    }
  }
  if (!with_repository) return {};
  // If several workers get here at once, one makes the repository and the others wait, so
  // repository_ is set before it is read. A returned failure is kept, not retried: each later call
  // that wants the repository gets it again.
  std::call_once(repository_made_,
                 [&] { repository_ = make_repository(root_ / "repository", box_); });
  if (!repository_) return repository_;
  return copy_repository(root_ / "repository", folder, uid);
}

SandboxEntry Sandbox::entry(int worker, const Implementations& implementations) const {
  const bool as_root = ::geteuid() == 0;
  const uid_t uid = worker_uid(worker);
  return SandboxEntry{worker_folder(worker).string(),
                      box_.string(),
                      uid,
                      as_root ? uid : ::getegid(),
                      as_root,
                      alternatives(implementations.awk).string(),
                      std::string(file_of(implementations.sed)),
                      (root_ / "passwd").string()};
}

// Paths are those of the box, not of the worker's folder. Bash imports a function from a variable
// named BASH_FUNC_name%%, so the last entry defines its handler: an unknown "foo a" becomes an
// exec of kNotFoundProgram with the arguments foo and a. The word builtin bypasses a function
// named exec that the line may define.
std::vector<std::string> Sandbox::environment() const {
  return {
      "HOME=" + home().string(),
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "PWD=" + work().string(),
      "TMPDIR=" + temp().string(),
      "LC_ALL=C",
      "GIT_CONFIG_NOSYSTEM=1",
      std::string("LOCPATH=") + kLocales,
      std::string("BASH_FUNC_command_not_found_handle%%=() { builtin exec ") + kNotFoundProgram +
          " \"$@\"; }",
  };
}

std::vector<std::string> SandboxEntry::arguments() const {
  return {worker_folder,
          box,
          std::to_string(uid),
          std::to_string(gid),
          as_root ? "root" : "user",
          alternatives,
          sed,
          passwd};
}

std::optional<SandboxEntry> SandboxEntry::from_arguments(
    const std::vector<std::string>& arguments) {
  if (arguments.size() != 8 || (arguments[4] != "root" && arguments[4] != "user")) {
    return std::nullopt;
  }
  SandboxEntry entry{arguments[0], arguments[1], 0,           0, arguments[4] == "root",
                     arguments[5], arguments[6], arguments[7]};
  // stoul throws where no number starts the text or it is too large; either way the caller gets no
  // entry.
  try {
    entry.uid = static_cast<uid_t>(std::stoul(arguments[2]));
    entry.gid = static_cast<gid_t>(std::stoul(arguments[3]));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return entry;
}

bool enter_sandbox(const SandboxEntry& entry) {
  int namespaces = CLONE_NEWNS | CLONE_NEWNET;
  // A plain user may not mount or unshare the network; a user namespace of its own grants that
  // inside it. The kernel refuses this to a process with several threads.
  if (!entry.as_root) namespaces |= CLONE_NEWUSER;
  if (::unshare(namespaces) != 0) return false;
  if (!entry.as_root) {
    const std::string uid_map =
        std::to_string(entry.uid) + " " + std::to_string(entry.uid) + " 1\n";
    const std::string gid_map =
        std::to_string(entry.gid) + " " + std::to_string(entry.gid) + " 1\n";
    // The order counts: without privileges, the kernel refuses a group map until setgroups is
    // denied. Each map holds one id, mapped to itself, as "1000 1000 1" for user 1000.
    if (!write_file("/proc/self/setgroups", "deny") || !write_file("/proc/self/uid_map", uid_map) ||
        !write_file("/proc/self/gid_map", gid_map)) {
      return false;
    }
  }
  // Nothing mounted here reaches the host.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // The run's awk and sed, before the private /tmp below hides the harness's
  // folder; read-only, so that no run changes another's.
  const auto bind_read_only = [](const std::string& source, const char* target) {
    // Takes two calls, because a plain bind ignores the read-only flag and a remount is what
    // applies it.
    return ::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, target, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | kept_flags(target),
                   nullptr) == 0;
  };
  if (!bind_read_only(entry.alternatives, "/etc/alternatives")) return false;
  if (entry.sed != file_of(Sed::Gnu) && !bind_read_only(entry.sed, "/usr/bin/sed")) return false;
  if (!bind_read_only(entry.passwd, "/etc/passwd")) return false;
  // Held open: the private /tmp below hides it.
  const int folder = ::open(entry.worker_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  // The locales the build made, which it hides too where the build is in
  // /tmp (a clone there): bound again at their place below.
  const int locales = ::open(kLocales, O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const char* shared : kPrivateFolders) {
    // A machine may lack one of these folders; ENOENT then leaves nothing to hide, while any other
    // error ends the entry.
    if (::mount("tmpfs", shared, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=64m") != 0 &&
        errno != ENOENT) {
      return false;
    }
  }
  std::vector<std::filesystem::path> box_and_parents;
  // Walks up from the box and inserts at the front, so that parents are made first: /tmp/x/box
  // gives /tmp, /tmp/x, /tmp/x/box. The new tmpfs is empty, so all but /tmp, which gives EEXIST,
  // must be made again.
  for (std::filesystem::path at = entry.box; at.has_relative_path(); at = at.parent_path()) {
    box_and_parents.insert(box_and_parents.begin(), at);
  }
  for (const auto& path : box_and_parents) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // The system's own startup and logout files, which a login or interactive
  // shell reads (and zsh its zshenv, always), read as empty: the check is of
  // the line, not of them.
  for (const char* startup : {"/etc/profile", "/etc/bash.bashrc", "/etc/bash.bash_logout",
                              "/etc/environment", "/etc/zsh/zshenv", "/etc/zsh/zprofile",
                              "/etc/zsh/zshrc", "/etc/zsh/zlogin", "/etc/zsh/zlogout"}) {
    if (::mount("/dev/null", startup, nullptr, MS_BIND, nullptr) != 0 && errno != ENOENT) {
      return false;
    }
  }
  // This path leads to the folder behind the descriptor, though its own name is now hidden, so the
  // descriptor must stay open until the mount is done.
  const std::string source = "/proc/self/fd/" + std::to_string(folder);
  if (::mount(source.c_str(), entry.box.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  ::close(folder);
  // Needed only where the private folders hid the locales; their place is then made again on the
  // tmpfs. If the open above failed, this is skipped and the run goes on.
  if (locales >= 0 && !std::filesystem::exists(kLocales)) {
    std::error_code made;
    std::filesystem::create_directories(kLocales, made);
    if (made ||
        !bind_read_only("/proc/self/fd/" + std::to_string(locales), kLocales)) {
      return false;
    }
  }
  if (locales >= 0) ::close(locales);
  // Follows the mounts, which need root. Groups go first and the user id last, since giving up
  // root ends the right to change the others; setting the real, effective and saved ids leaves
  // none to return to.
  if (entry.as_root &&
      (::setgroups(0, nullptr) != 0 || ::setresgid(entry.gid, entry.gid, entry.gid) != 0 ||
       ::setresuid(entry.uid, entry.uid, entry.uid) != 0)) {
    return false;
  }
  constexpr rlim_t kMiB = 1024 * 1024;
  // Processes count per user id, which only this run uses when root gave it.
  if (entry.as_root && !limit(RLIMIT_NPROC, 128, 128)) return false;
  // These hold for each process and pass to its children: SIGXCPU at 3 seconds of CPU time,
  // SIGKILL at 4, 1 GiB of address space, 16 MiB per file and no core dump.
  if (!limit(RLIMIT_CPU, 3, 4) || !limit(RLIMIT_AS, 1024 * kMiB, 1024 * kMiB) ||
      !limit(RLIMIT_FSIZE, 16 * kMiB, 16 * kMiB) || !limit(RLIMIT_CORE, 0, 0)) {
    return false;
  }
  return ::chdir((entry.box + "/w").c_str()) == 0;
}

}  // namespace vorandel_tools::policy::differential
