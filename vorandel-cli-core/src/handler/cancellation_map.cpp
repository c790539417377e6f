/*
 * Maps request ids to cancellation tokens under one mutex. `cancel` copies the token out and fires
 * it after unlocking, so a callback may call back into the map without deadlocking on `mutex_`.
 */
#include "handler/cancellation_map.h"

namespace vorandel_cli_core::handler {

void CancellationMap::insert(const std::string& id,
                             const vorandel_platform::CancellationToken& token) {
  std::lock_guard lock(mutex_);
  tokens_.insert_or_assign(id, token);
}

bool CancellationMap::cancel(const std::string& id) {
  vorandel_platform::CancellationToken token;
  {
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(id);
    if (it == tokens_.end()) return false;
    token = it->second;
  }
  token.cancel();  // runs callbacks: outside the lock
  return true;
}

void CancellationMap::remove_if_owned(const std::string& id,
                                      const vorandel_platform::CancellationToken& token) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(id);
  // Comparing tokens, not just ids, lets an old request clean up late without dropping its
  // successor's entry.
  if (it != tokens_.end() && it->second == token) tokens_.erase(it);
}

bool CancellationMap::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return tokens_.count(id) > 0;
}

}  // namespace vorandel_cli_core::handler
