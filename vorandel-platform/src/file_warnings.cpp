#include "vorandel_platform/file_warnings.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "vorandel_platform/logging.h"

namespace vorandel_platform {
namespace {

// Far more than the damaged files of any real store; beyond it the oldest state is forgotten,
// and its warning may come once more.
constexpr std::size_t kRememberedStates = 4096;

// What tells one state of `file` from another: its status as the link itself
// (`follow` false) or as what it leads to.
void append_state(std::string& key, const std::filesystem::path& file, bool follow) {
  struct stat info {};
  if ((follow ? ::stat(file.c_str(), &info) : ::lstat(file.c_str(), &info)) != 0) {
    fmt::format_to(std::back_inserter(key), "|errno {}", errno);
    return;
  }
  fmt::format_to(std::back_inserter(key), "|{} {} {} {} {}.{} {}.{}", info.st_mode, info.st_dev,
                 info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                 info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
}

std::string state_key(const std::filesystem::path& file, std::string_view message) {
  std::string key(message);
  key += '\0';
  key += file.native();
  append_state(key, file, false);
  append_state(key, file, true);
  return key;
}

class WarnedStates {
 public:
  // Whether `key` is new; it is remembered from now on.
  bool remember(std::string key) {
    std::lock_guard guard(mutex_);
    if (!keys_.insert(key).second) return false;
    order_.push_back(std::move(key));
    if (order_.size() > kRememberedStates) {
      keys_.erase(order_.front());
      order_.pop_front();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> keys_;
  std::deque<std::string> order_;  // oldest first
};

WarnedStates& warned_states() {
  static WarnedStates states;
  return states;
}

}  // namespace

void warn_once_per_file_state(std::string_view target, const std::filesystem::path& file,
                              std::string_view message) {
  // Nothing to write (the command line logs nothing): spare the look at the file.
  if (!log_enabled(LogLevel::Warn, target)) return;
  if (warned_states().remember(state_key(file, message))) log_warn(target, message);
}

}  // namespace vorandel_platform
