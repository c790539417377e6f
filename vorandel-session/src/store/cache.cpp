#include <mutex>
#include <shared_mutex>

#include "vorandel_session/store.h"

namespace vorandel_session::store {

SessionResult<SessionListCell::Metas> SessionListCell::get_or_try_init(
    const std::function<SessionResult<Metas>()>& scan) {
  // Held across the scan on purpose: concurrent listers of one entry wait for a single scan
  // instead of each scanning the directory. This lock guards only this cell.
  std::lock_guard<std::mutex> guard(mutex_);
  if (value_) return *value_;
  auto scanned = scan();
  if (!scanned) return scanned;
  value_ = *scanned;
  return scanned;
}

GlobalStoreCache& global_cache() {
  static GlobalStoreCache cache;
  return cache;
}

void SessionStore::invalidate_cache() const {
  GlobalStoreCache& cache = global_cache();
  std::unique_lock<std::shared_mutex> guard(cache.lock);
  cache.prompt_history.erase(sessions_dir_.native());
  cache.session_lists.erase(sessions_dir_.native());
}

}  // namespace vorandel_session::store
