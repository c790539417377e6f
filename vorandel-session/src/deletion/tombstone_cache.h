#pragma once

// What the tombstone files held when they were last read. Every request about sessions looks
// at every tombstone, often more than once (the sweep, each advance, the listing after it);
// a file is read once, and again only once its state shows it changed. What is kept is what a
// tombstone holds, never the file's bytes, within a bound on the memory it takes.

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/os.h"
#include "vorandel_session/deletion.h"

namespace vorandel_session::deletion::detail {

// What tells one version of a file from another: a file written anew, renamed over or changed
// in place differs in device, inode, size or modification or status-change time.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  vorandel_platform::os::FileTime modified;
  vorandel_platform::os::FileTime changed;

  explicit FileState(const struct stat& status);
  friend bool operator==(const FileState&, const FileState&) = default;
};

// One "*.json" file of the tombstones directory as it was read: a tombstone that can be driven,
// or, set apart, one that cannot.
struct TombstoneFile {
  std::filesystem::path path;
  std::optional<FileState> state;  // what was read; none when the file could not be opened
  std::shared_ptr<const SessionDeleteTombstone> tombstone;
  std::shared_ptr<const UnreadableTombstone> unreadable;
};

class TombstoneCache {
 public:
  // What the file held when it was read in `state`; nothing when that is not known.
  std::optional<TombstoneFile> find(const std::filesystem::path& path, const FileState& state);
  // Keeps what the file holds (`file.state` set), unless that would pass the memory bound.
  void keep(const TombstoneFile& file);
  void forget(const std::filesystem::path& path);
  // Forgets the files of `dir` that a whole look at it did not find (`seen`, sorted).
  void forget_all_but(const std::filesystem::path& dir, const std::vector<std::string>& seen);
  // Held while a file is read and kept: two sweeps side by side (each request's background
  // one beside its own) read a file once, the second finding what the first kept. Files share
  // a few locks; a read holds one for no longer than a tombstone takes to read.
  std::mutex& reading(const std::filesystem::path& path);

 private:
  struct Entry {
    TombstoneFile file;
    std::size_t bytes = 0;  // the memory it takes, roughly
  };
  std::mutex mutex_;
  std::map<std::string, Entry> files_;  // by path
  std::size_t bytes_ = 0;
  std::array<std::mutex, 64> reading_;
};

// The process's cache.
TombstoneCache& tombstone_cache();

// The tombstone file `path` of `controller`, named for tombstone `id`, as it is now: `known`
// (what an earlier look found) or the cache's while the file is in the state that was read,
// else read (and kept). Nothing when it is gone. A file that cannot be read for a reason of its
// own (see UnreadableTombstone) is set apart; a failure of the system fails.
DeleteResult<std::optional<TombstoneFile>> look_at_tombstone(
    const SessionDeleteController& controller, const std::filesystem::path& path,
    std::string_view id, const TombstoneFile* known = nullptr);
// Every "*.json" file of the tombstones directory, in directory order, each as above.
DeleteResult<std::vector<TombstoneFile>> look_at_tombstones(
    const SessionDeleteController& controller);

}  // namespace vorandel_session::deletion::detail
