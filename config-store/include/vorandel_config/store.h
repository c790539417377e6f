#pragma once

// The only code that touches config.toml. A store is just a path: every user
// loads its own copy, changes it and saves it whole. Saves are atomic (a
// concurrent load or a crash sees the old file or the new one, never a part),
// the file is private (0600 in a 0700 directory) because it holds API keys, and
// `lock_for_update` serialises load-change-save sequences on one file within
// this process so that two requests cannot silently drop each other's change.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "vorandel_config/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_config::store {

// The file written on first use (977 bytes of UTF-8); it reads as the defaults.
extern const std::string_view kDefaultTemplate;

struct ConfigError {
  enum class Kind { Io, Parse, Serialize };

  Kind kind;
  std::string detail;  // the system error's text, the reader's report or the writer's message

  // "IO error: {}", "Parse error: {}" or "Serialize error: {}": all callers show.
  std::string message() const;
};

template <class T>
using ConfigResult = vorandel_platform::Result<T, ConfigError>;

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
  ConfigResult<void> save(const types::AppConfig& config) const;

  // Held across a load-change-save sequence; other holders for the same file
  // in this process wait. Plain load and save do not take it.
  std::unique_lock<std::mutex> lock_for_update() const;

 private:
  ConfigStore(std::filesystem::path path, std::string path_error);

  std::filesystem::path path_;
  std::string path_error_;  // set when the default path could not be resolved
};

}  // namespace vorandel_config::store
