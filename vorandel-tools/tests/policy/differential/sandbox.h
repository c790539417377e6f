#pragma once

// Where the differential check runs a line: a throwaway folder, a user of its
// own, no network.
//
// Each worker has a folder of its own holding a working directory w/ (with a
// victim file v and a folder sub/, as a project has), a home h/ (with
// .ssh/authorized_keys) and a TMPDIR t/, laid out anew for every line; for a
// line that may run git or another program run for real, a git repository
// in w/ and its remote (repository.h). The run's user has that home in the
// passwd file the run sees, as ssh and git look it up there; git reads no
// system config (GIT_CONFIG_NOSYSTEM), and glibc finds the locales of the
// character sets whose characters may end in a backslash's byte (Big5,
// Big5-HKSCS, GBK, GB18030, Shift_JIS: zh_TW.BIG5, zh_HK.BIG5-HKSCS,
// zh_CN.GBK, zh_CN.GB18030, ja_JP.SJIS) in a folder the build makes
// (LOCPATH). The
// shell always sees that folder at one place, the box (bound there in a mount
// namespace of the run's own), so that the reader in the harness, given the
// same HOME and directory, names the very paths the shell touches. /tmp,
// /var/tmp, /dev/shm and /run/lock are empty and private to the run; the run
// has a network namespace of its own (a loopback that is down, so bash's
// /dev/tcp reaches nothing) and a user id of its own (root drops to one per
// worker; anyone else maps itself into a user namespace), under limits on
// processes, CPU time, memory and file size.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "policy/differential/implementations.h"
#include "vorandel_platform/result.h"

namespace vorandel_tools::policy::differential {

// The folders that are empty and private to each run (the box lies in
// /tmp): beside the box, the only ones a run may write in.
inline constexpr const char* kPrivateFolders[] = {"/tmp", "/var/tmp", "/dev/shm", "/run/lock"};

// Where bash's command_not_found_handle sends every name it cannot find, so
// that the name shows up as an exec (of this path, the name in argv[1]).
inline constexpr const char* kNotFoundProgram = "/nonexistent/vorandel-not-found";

// How a run enters its sandbox. The starter, a small program of its own
// (the harness, large under the sanitizers, is never forked), gets it in its
// arguments.
struct SandboxEntry {
  std::string worker_folder;
  std::string box;
  uid_t uid = 0;
  gid_t gid = 0;
  bool as_root = false;
  std::string alternatives;  // stands for /etc/alternatives
  std::string sed;           // stands for /usr/bin/sed
  std::string passwd;        // stands for /etc/passwd

  std::vector<std::string> arguments() const;
  // None unless exactly what arguments() gives.
  static std::optional<SandboxEntry> from_arguments(const std::vector<std::string>& arguments);
};

class Sandbox {
 public:
  // Makes a fresh folder in /tmp for `workers` workers, with Debian's
  // alternatives for each awk. Fails where an awk or a sed is missing.
  static vorandel_platform::Result<std::unique_ptr<Sandbox>> create(int workers);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // As the shell and the reader see them.
  const std::filesystem::path& box() const { return box_; }
  std::filesystem::path work() const { return box_ / "w"; }
  std::filesystem::path home() const { return box_ / "h"; }
  std::filesystem::path temp() const { return box_ / "t"; }

  // Empties the worker's folder and lays out w/v, w/sub/, h/.ssh/authorized_keys
  // and t/ again, and the repository where asked.
  vorandel_platform::Status reset(int worker, bool with_repository = false) const;
  SandboxEntry entry(int worker, const Implementations& implementations = {}) const;
  // The run's whole environment.
  std::vector<std::string> environment() const;

 private:
  Sandbox(std::filesystem::path root, int workers);
  static vorandel_platform::Status write_passwd(const std::filesystem::path& file,
                                                const Sandbox& sandbox, int workers);
  std::filesystem::path worker_folder(int worker) const;
  std::filesystem::path alternatives(Awk awk) const;
  uid_t worker_uid(int worker) const;

  std::filesystem::path root_;
  std::filesystem::path box_;
  int workers_ = 0;
  // The repository is laid out once, when a line first needs it.
  mutable std::once_flag repository_made_;
  mutable vorandel_platform::Status repository_;
};

// In the starter: enters the sandbox (namespaces, mounts, user, limits,
// working directory). False with errno set when a step fails.
bool enter_sandbox(const SandboxEntry& entry);

}  // namespace vorandel_tools::policy::differential
