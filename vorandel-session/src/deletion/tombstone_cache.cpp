#include "deletion/tombstone_cache.h"

#include <algorithm>
#include <functional>

namespace vorandel_session::deletion::detail {

namespace {

// Tombstones hold a few short fields and session ids: thousands of ordinary ones take well
// under a megabyte. Files that would take the cache past this bound are read on each look.
constexpr std::size_t kCacheBytes = 32 * 1024 * 1024;
// A map node, the shared blocks and the record beside the strings it points to.
constexpr std::size_t kEntryBytes = 256;

std::size_t text_bytes(const std::string& text) {
  // Short texts live inside the string itself.
  return sizeof(std::string) + (text.capacity() > 15 ? text.capacity() + 1 : 0);
}

std::size_t text_bytes(const std::optional<std::string>& text) {
  return text ? text_bytes(*text) : 0;
}

std::size_t ids_bytes(const std::vector<std::string>& ids) {
  std::size_t bytes = 0;
  for (const auto& id : ids) bytes += text_bytes(id);
  return bytes;
}

std::size_t held_bytes(const TombstoneFile& file) {
  std::size_t bytes = kEntryBytes + 2 * text_bytes(file.path.native());
  if (const auto* t = file.tombstone.get()) {
    bytes += sizeof *t + text_bytes(t->tombstone_id) + ids_bytes(t->session_ids) +
             text_bytes(t->linked_session_id) + text_bytes(t->last_error) +
             text_bytes(t->scratch_root);
    if (t->channel_patch) {
      bytes += text_bytes(t->channel_patch->channel) + text_bytes(t->channel_patch->channel_ref);
    }
  }
  if (const auto* u = file.unreadable.get()) {
    bytes += sizeof *u + text_bytes(u->path.native()) + ids_bytes(u->session_ids) +
             text_bytes(u->error.detail);
  }
  return bytes;
}

}  // namespace

FileState::FileState(const struct stat& status)
    : device(status.st_dev),
      inode(status.st_ino),
      size(status.st_size),
      modified(vorandel_platform::os::modification_time(status)),
      changed(vorandel_platform::os::status_change_time(status)) {}

std::optional<TombstoneFile> TombstoneCache::find(const std::filesystem::path& path,
                                                  const FileState& state) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path.native());
  if (it == files_.end()) return std::nullopt;
  if (!(it->second.file.state == state)) {
    bytes_ -= it->second.bytes;
    files_.erase(it);
    return std::nullopt;
  }
  return it->second.file;
}

void TombstoneCache::keep(const TombstoneFile& file) {
  const std::size_t bytes = held_bytes(file);
  std::lock_guard lock(mutex_);
  if (auto it = files_.find(file.path.native()); it != files_.end()) {
    bytes_ -= it->second.bytes;
    files_.erase(it);
  }
  // Those kept stay: a look at more files than fit would otherwise push out each file before
  // the next look came back to it.
  if (bytes_ + bytes > kCacheBytes) return;
  files_.emplace(file.path.native(), Entry{file, bytes});
  bytes_ += bytes;
}

void TombstoneCache::forget(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (auto it = files_.find(path.native()); it != files_.end()) {
    bytes_ -= it->second.bytes;
    files_.erase(it);
  }
}

void TombstoneCache::forget_all_but(const std::filesystem::path& dir,
                                    const std::vector<std::string>& seen) {
  const std::string prefix = (dir / "").native();
  std::lock_guard lock(mutex_);
  for (auto it = files_.lower_bound(prefix);
       it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    if (std::binary_search(seen.begin(), seen.end(), it->first)) {
      ++it;
      continue;
    }
    bytes_ -= it->second.bytes;
    it = files_.erase(it);
  }
}

std::mutex& TombstoneCache::reading(const std::filesystem::path& path) {
  return reading_[std::hash<std::string>{}(path.native()) % reading_.size()];
}

TombstoneCache& tombstone_cache() {
  // Never destroyed: background sweeps may still use it while the process exits.
  static auto* cache = new TombstoneCache;
  return *cache;
}

}  // namespace vorandel_session::deletion::detail
