#pragma once

// The only code that touches config.toml. A store is just a path: every user
// loads its own copy, changes it and saves it whole. Saves are atomic (a
// concurrent load or a crash sees the old file or the new one, never a part),
// the file is private (0600 in a 0700 directory) because it holds API keys, and
// `lock_for_update` serialises load-change-save sequences on one file, across
// threads and processes, so that two changes cannot silently drop each other.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "vorandel_config/types.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/file_lock.h"
#include "vorandel_platform/result.h"

namespace vorandel_config::store {

// The file written on first use (977 bytes of UTF-8); it reads as the defaults.
extern const std::string_view kDefaultTemplate;

// The largest file `load` reads: larger than any configuration a person writes,
// it keeps a wrong path (a device, a huge log) from being read into memory
// whole. `save` refuses to write more, so that a save never makes the file
// unreadable.
inline constexpr std::size_t kMaxConfigBytes = 64 * 1024 * 1024;

struct ConfigError {
  enum class Kind { Io, Parse, Serialize };

  Kind kind;
  std::string detail;  // the system error's text, the reader's report or the writer's message

  // "IO error: {}", "Parse error: {}" or "Serialize error: {}": all callers show.
  std::string message() const;
};

template <class T>
using ConfigResult = vorandel_platform::Result<T, ConfigError>;

// Held across one load-change-save sequence on a file. Threads of this process
// queue for it in memory; between processes it is an advisory lock on a lock
// file beside the configuration ("config.toml.lock"), so the stdio server and
// the command line apply their changes one after the other. When the path is a
// symbolic link to a file, the lock file sits beside that file (its name +
// ".lock"), where saves land, so edits through either name share it. The load
// and save made under the lock go to that same file, even when the link is
// pointed elsewhere meanwhile.
class UpdateLock {
 public:
  struct Gate;  // the in-memory queue of one file
  struct LeaveGate {
    void operator()(Gate* gate) const;
  };

 private:
  friend class ConfigStore;
  UpdateLock(std::filesystem::path target, std::unique_ptr<Gate, LeaveGate> gate,
             vorandel_platform::FileLock file)
      : target_(std::move(target)), gate_(std::move(gate)), file_(std::move(file)) {}

  std::filesystem::path target_;  // the file the lock guards, as resolved when it was taken
  // Declared in this order so that the file lock is released before the next
  // thread of this process is let through to take it.
  std::unique_ptr<Gate, LeaveGate> gate_;
  vorandel_platform::FileLock file_;
};

class ConfigStore {
 public:
  // The default path, {home}/.vorandel/config.toml. Touches no file when the
  // home directory is known; without one, {home} is a private per-user
  // directory (never a shared one), and when even that cannot be made the
  // store has an empty path and its load and save fail with an IO error.
  static ConfigStore new_default();
  // A store on this path, used as given (a host's `config_path`).
  explicit ConfigStore(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // Reads and parses the file. When it does not exist, creates its directory
  // (0700) and writes the default template (0600), then returns the defaults.
  // An existing file is never repaired or replaced.
  ConfigResult<types::AppConfig> load() const;
  // Replaces the whole file atomically with the configuration's TOML (0600).
  // A text longer than kMaxConfigBytes is refused with an IO error and the file
  // is left as it was.
  ConfigResult<void> save(const types::AppConfig& config) const;

  // Takes the update lock of the file, creating the file's directory (0700)
  // and the lock file (0600) when missing; waits while another holder has it,
  // until `cancel` fires (an IO error, "Operation canceled (os error 125)").
  // Plain load and save do not take it: saves are atomic, so reads need none.
  ConfigResult<UpdateLock> lock_for_update(
      const vorandel_platform::CancellationToken& cancel) const;
  // Load and save under a lock of this store: they read and replace the file
  // the lock guards, never a file a link was pointed to after the lock was
  // taken (that would overwrite a file whose own lock was never held, or give
  // one file another's text). A save whose link names another file by then
  // logs a warning.
  ConfigResult<types::AppConfig> load(const UpdateLock& lock) const;
  ConfigResult<void> save(const types::AppConfig& config, const UpdateLock& lock) const;

 private:
  ConfigStore(std::filesystem::path path, std::string path_error);

  std::filesystem::path path_;
  std::string path_error_;  // set when the default path could not be resolved
};

}  // namespace vorandel_config::store
