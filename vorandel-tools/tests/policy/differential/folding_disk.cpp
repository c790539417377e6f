#include "policy/differential/folding_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "policy/differential/tracee_view.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::differential {
namespace {

// A folder's entries by the text their names fold to.
using Entries = std::map<std::string, std::string>;

// When a folder last changed, to the nanosecond as the disk keeps it.
struct Stamp {
  timespec modified{};
  timespec changed{};
  friend bool operator==(const Stamp& a, const Stamp& b) {
    return a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
  }
};

// A disk stamps a change with a clock that may tick only every few
// milliseconds, so a folder stamped just now may change again under the same
// stamp. One whose stamps are older than this has not changed since, and
// any change to it from now on gives it another stamp: its entries are
// kept (the system's folders, looked up along PATH at every command), and
// read again only once its stamps differ.
constexpr time_t kSettledSeconds = 2;

struct Cached {
  Stamp stamp;
  std::shared_ptr<const Entries> entries;
};

// Shared by the workers, each tracing a run of its own.
class Cache {
 public:
  std::shared_ptr<const Entries> find(const FileId& folder, const Stamp& stamp) const {
    std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    if (found == folders_.end() || !(found->second.stamp == stamp)) return nullptr;
    return found->second.entries;
  }
  void keep(const FileId& folder, const Stamp& stamp, std::shared_ptr<const Entries> entries) {
    std::lock_guard lock(mutex_);
    folders_[folder] = Cached{stamp, std::move(entries)};
  }

 private:
  mutable std::mutex mutex_;
  std::map<FileId, Cached> folders_;
};

Cache& cache() {
  static Cache cached;
  return cached;
}

bool settled(const Stamp& stamp) {
  const time_t now = std::time(nullptr);
  return stamp.modified.tv_sec + kSettledSeconds < now &&
         stamp.changed.tv_sec + kSettledSeconds < now;
}

std::shared_ptr<const Entries> read_entries(int folder) {
  const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return nullptr;
  DIR* directory = ::fdopendir(readable);
  if (directory == nullptr) {
    ::close(readable);
    return nullptr;
  }
  auto entries = std::make_shared<Entries>();
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    auto [at, added] = entries->try_emplace(vorandel_platform::caseless_form(name), name);
    if (!added && name < at->second) at->second = name;
  }
  ::closedir(directory);
  return entries;
}

}  // namespace

std::optional<std::string> entry_folded_alike(int folder, std::string_view name) {
  struct stat info {};
  if (::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  const FileId id{info.st_dev, info.st_ino};
  const Stamp stamp{info.st_mtim, info.st_ctim};
  auto entries = cache().find(id, stamp);
  if (!entries) {
    entries = read_entries(folder);
    if (!entries) return std::nullopt;
    if (settled(stamp)) cache().keep(id, stamp, entries);
  }
  const auto found = entries->find(vorandel_platform::caseless_form(name));
  if (found == entries->end()) return std::nullopt;
  return found->second;
}

}  // namespace vorandel_tools::policy::differential
