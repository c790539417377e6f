#include "vorandel_config/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "vorandel_config/toml_form.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_config::store {

struct UpdateLock::Gate {
  std::mutex mutex;
  std::condition_variable_any freed;
  bool held = false;
};

namespace {

namespace fs = std::filesystem;
using types::AppConfig;
using vorandel_platform::Failure;
using vorandel_platform::IoError;

// Beside the configuration file: "config.toml.lock".
constexpr std::string_view kLockFileSuffix = ".lock";

constexpr std::string_view kLogTarget = "vorandel_config::store";
constexpr std::string_view kRelinkedDuringChange =
    "the configuration link was pointed elsewhere during a change; the change went to the "
    "file it named before";

ConfigError io(std::string detail) { return {ConfigError::Kind::Io, std::move(detail)}; }
ConfigError io(const IoError& error) { return io(error.message()); }
ConfigError io_errno(int code) { return io(vorandel_platform::io_error_from_errno(code)); }

ConfigResult<void> ensure_parent(const fs::path& path) {
  fs::path parent = path.parent_path();
  if (parent.empty()) return {};
  auto made = vorandel_platform::ensure_private_dir(parent);
  if (!made) return Failure{io(made.error())};
  return {};
}

// Creates `path` holding `bytes` only if nothing is there, not even a dangling
// symbolic link: the bytes go to a private temporary file first, which is then
// hard-linked into place, so a concurrent load sees the whole template or no
// file, and a file that appeared meanwhile is never overwritten (EEXIST).
vorandel_platform::IoStatus create_exclusively(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  fs::path temp = path;
  temp += fmt::format(".{}.{}.tmp", ::getpid(), counter++);
  vorandel_platform::IoStatus result;
  {
    vorandel_platform::UniqueFd fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return Failure{vorandel_platform::io_error_from_errno(errno)};
    result = vorandel_platform::write_all(fd.get(), bytes);
    if (result) {
      if (auto flushed = vorandel_platform::os::flush_to_disk(
              fd.get(), vorandel_platform::os::FlushScope::DataAndMetadata);
          !flushed) {
        result = Failure{vorandel_platform::io_error_from_errno(flushed.error())};
      }
    }
  }
  if (result && ::link(temp.c_str(), path.c_str()) != 0) {
    result = Failure{vorandel_platform::io_error_from_errno(errno)};
  }
  ::unlink(temp.c_str());
  if (!result) return result;
  fs::path dir = path.parent_path();
  return vorandel_platform::sync_directory(dir.empty() ? fs::path(".") : dir);
}

ConfigResult<AppConfig> read_existing(const fs::path& path) {
  auto text = vorandel_platform::read_utf8_file(path, kMaxConfigBytes);
  if (!text) return Failure{io(text.error())};
  auto config = toml_form::read_app_config(*text);
  if (!config) return Failure{ConfigError{ConfigError::Kind::Parse, config.error()}};
  return std::move(config).value();
}

// Where a save lands: the file a symbolic link points to when it points to an
// existing file (a config kept in a dotfiles checkout stays linked), else the
// path itself. The update lock sits beside the same file, so that edits through
// the link and through the name it points to wait for each other.
fs::path save_target(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::canonical(path, ec);
  return ec ? path : target;
}

// Reads and parses `path`; a missing file is first created from the template.
ConfigResult<AppConfig> load_file(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return read_existing(path);
  int stat_error = errno;
  // Only a missing file gets the template; any other failure (no permission,
  // a file where a directory should be) is reported and nothing is written.
  if (stat_error != ENOENT) return Failure{io_errno(stat_error)};
  // A dangling symbolic link is not followed to create its target.
  if (::lstat(path.c_str(), &info) == 0) return Failure{io_errno(stat_error)};

  if (auto made = ensure_parent(path); !made) return Failure{std::move(made).error()};
  auto created = create_exclusively(path, kDefaultTemplate);
  if (!created && created.error().code == EEXIST && ::stat(path.c_str(), &info) == 0) {
    return read_existing(path);  // another load created it first
  }
  if (!created) return Failure{io(created.error())};
  return AppConfig{};
}

ConfigResult<void> save_file(const AppConfig& config, const fs::path& path) {
  auto text = toml_form::write_app_config(config);
  if (!text) return Failure{ConfigError{ConfigError::Kind::Serialize, text.error()}};
  auto written = vorandel_platform::atomic_write_file(path, *text, 0600, kMaxConfigBytes);
  if (!written) return Failure{io(written.error())};
  return {};
}

// The one gate of a file in this process, whatever form of its path a store
// was given. Gates live as long as the process; there is one per file used.
UpdateLock::Gate& gate_of(const fs::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<UpdateLock::Gate>> gates;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  std::string key = (ec ? path : absolute).lexically_normal().string();
  std::lock_guard guard(registry_mutex);
  auto& slot = gates[key];
  if (!slot) slot = std::make_unique<UpdateLock::Gate>();
  return *slot;
}

}  // namespace

void UpdateLock::LeaveGate::operator()(Gate* gate) const {
  {
    std::lock_guard guard(gate->mutex);
    gate->held = false;
  }
  // Every waiter looks: one whose wait was just cancelled must not swallow the wake-up.
  gate->freed.notify_all();
}

std::string ConfigError::message() const {
  switch (kind) {
    case ConfigError::Kind::Io: return "IO error: " + detail;
    case ConfigError::Kind::Parse: return "Parse error: " + detail;
    case ConfigError::Kind::Serialize: return "Serialize error: " + detail;
  }
  return detail;
}

ConfigStore ConfigStore::new_default() {
  auto dir = vorandel_platform::vorandel_home();
  if (!dir) return ConfigStore(fs::path(), dir.error().message());
  return ConfigStore(*dir / "config.toml");
}

ConfigStore::ConfigStore(fs::path path) : path_(std::move(path)) {}

ConfigStore::ConfigStore(fs::path path, std::string path_error)
    : path_(std::move(path)), path_error_(std::move(path_error)) {}

ConfigResult<AppConfig> ConfigStore::load() const {
  if (!path_error_.empty()) return Failure{io(path_error_)};
  return load_file(path_);
}

ConfigResult<void> ConfigStore::save(const AppConfig& config) const {
  if (!path_error_.empty()) return Failure{io(path_error_)};
  if (auto made = ensure_parent(path_); !made) return made;
  return save_file(config, save_target(path_));
}

ConfigResult<AppConfig> ConfigStore::load(const UpdateLock& lock) const {
  return load_file(lock.target_);
}

ConfigResult<void> ConfigStore::save(const AppConfig& config, const UpdateLock& lock) const {
  auto saved = save_file(config, lock.target_);
  if (saved && save_target(path_) != lock.target_) {
    // Someone pointed the link elsewhere during the change; the file it names now has
    // not been touched, and the user should know which file holds the change.
    vorandel_platform::log_warn(kLogTarget, kRelinkedDuringChange,
                                {{"link", path_.string()}, {"file", lock.target_.string()}});
  }
  return saved;
}

ConfigResult<UpdateLock> ConfigStore::lock_for_update(
    const vorandel_platform::CancellationToken& cancel) const {
  if (!path_error_.empty()) return Failure{io(path_error_)};
  // A path that ends in a separator names a directory, which load refuses the
  // same way; a lock file named ".lock" inside it would be a stray.
  if (path_.filename().empty()) return Failure{io_errno(EISDIR)};
  while (true) {
    const fs::path target = save_target(path_);
    UpdateLock::Gate& gate = gate_of(target);
    {
      std::unique_lock lock(gate.mutex);
      if (!cancel.wait(gate.freed, lock, [&] { return !gate.held; })) {
        return Failure{io_errno(ECANCELED)};
      }
      gate.held = true;
    }
    std::unique_ptr<UpdateLock::Gate, UpdateLock::LeaveGate> in_gate(&gate);
    if (auto made = ensure_parent(target); !made) return Failure{std::move(made).error()};
    fs::path lock_path = target;
    lock_path += kLockFileSuffix;
    auto file = vorandel_platform::FileLock::acquire(lock_path, cancel);
    if (!file) return Failure{io(file.error())};
    // The link was pointed elsewhere while this waited: the save would land
    // beside another lock, so take that one instead.
    if (save_target(path_) == target) {
      return UpdateLock(target, std::move(in_gate), std::move(file).value());
    }
  }
}

}  // namespace vorandel_config::store
