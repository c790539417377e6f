/*
 * Gives each session file path one mutex within the process, made on demand and shared by the
 * locks that name that path at the same time.
 */
#include "store/session_locks.h"

#include <map>
#include <string>

namespace vorandel_session::store::detail {

namespace {

std::shared_ptr<std::mutex> mutex_for(const std::filesystem::path& file) {
  static std::mutex registry_mutex;
  // Weak pointers leave ownership with the locks, so an entry expires once its last lock is gone.
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  std::lock_guard<std::mutex> guard(registry_mutex);
  // Drop entries of files nobody holds any more, so the map stays small.
  for (auto it = registry.begin(); it != registry.end();) {
    it = it->second.expired() ? registry.erase(it) : std::next(it);
  }
  auto& slot = registry[file.native()];
  auto mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
  }
  return mutex;
}

}  // namespace

SessionFileLock::SessionFileLock(const std::filesystem::path& file)
    : mutex_(mutex_for(file)), lock_(*mutex_) {}

}  // namespace vorandel_session::store::detail
