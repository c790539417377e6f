#include "vorandel_platform/file_warnings.h"

#include <sys/stat.h>

#include <cerrno>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "vorandel_platform/logging.h"
#include "vorandel_platform/os.h"

namespace vorandel_platform {
namespace {

// Far more than the damaged files of any real store. Files met past it are not remembered:
// pushing out remembered ones instead would let a walk over more files than this push out each
// before it comes back to it, and warn about every file on every walk.
constexpr std::size_t kRememberedFiles = 4096;

constexpr std::string_view kUnnamedSummary =
    "{} more files passed over without a warning of their own (the log keeps track of {} "
    "files); the first: {}";

// What tells one state of `file` from another: its status as the link itself
// (`follow` false) or as what it leads to.
void append_state(std::string& key, const std::filesystem::path& file, bool follow) {
  struct stat info {};
  if ((follow ? ::stat(file.c_str(), &info) : ::lstat(file.c_str(), &info)) != 0) {
    fmt::format_to(std::back_inserter(key), "|errno {}", errno);
    return;
  }
  const os::FileTime modified = os::modification_time(info);
  const os::FileTime changed = os::status_change_time(info);
  fmt::format_to(std::back_inserter(key), "|{} {} {} {} {}.{} {}.{}", info.st_mode, info.st_dev,
                 info.st_ino, info.st_size, modified.seconds, modified.nanoseconds, changed.seconds,
                 changed.nanoseconds);
}

// The message and the file's state: a new one of either is warned about again.
std::string warned_state(const std::filesystem::path& file, std::string_view message) {
  std::string key(message);
  append_state(key, file, false);
  append_state(key, file, true);
  return key;
}

class WarnedFiles {
 public:
  enum class Seen { New, Again, PastTheBound };

  // Whether `file` is met in `state` for the first time; that state is remembered from now on,
  // in place of the file's last one, while there is room for the file.
  Seen remember(const std::filesystem::path& file, std::string state) {
    std::lock_guard guard(mutex_);
    auto it = states_.find(file.native());
    if (it != states_.end()) {
      if (it->second == state) return Seen::Again;
      it->second = std::move(state);
      return Seen::New;
    }
    if (states_.size() >= kRememberedFiles) return Seen::PastTheBound;
    states_.emplace(file.native(), std::move(state));
    return Seen::New;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::string> states_;  // by file
};

WarnedFiles& warned_files() {
  static WarnedFiles files;
  return files;
}

thread_local FileWarningSweep* innermost_sweep = nullptr;

}  // namespace

void warn_once_per_file_state(std::string_view target, const std::filesystem::path& file,
                              std::string_view message) {
  // Nothing to write (the command line logs nothing): spare the look at the file.
  if (!log_enabled(LogLevel::Warn, target)) return;
  switch (warned_files().remember(file, warned_state(file, message))) {
    case WarnedFiles::Seen::New:
      log_warn(target, message);
      return;
    case WarnedFiles::Seen::Again:
      return;
    case WarnedFiles::Seen::PastTheBound:
      if (innermost_sweep != nullptr) {
        innermost_sweep->count_unnamed(message);
      } else {
        log_warn(target, message);  // a walk of one file
      }
      return;
  }
}

FileWarningSweep::FileWarningSweep(std::string_view target)
    : target_(target), outer_(innermost_sweep) {
  innermost_sweep = this;
}

FileWarningSweep::~FileWarningSweep() {
  innermost_sweep = outer_;
  if (unnamed_ == 0) return;
  try {
    log_warn(target_, fmt::format(kUnnamedSummary, unnamed_, kRememberedFiles, first_unnamed_));
  } catch (const std::bad_alloc&) {
    // Out of memory as a walk ends: the summary is lost, the request goes on.
  }
}

void FileWarningSweep::count_unnamed(std::string_view message) {
  if (unnamed_++ == 0) first_unnamed_ = message;
}

}  // namespace vorandel_platform
