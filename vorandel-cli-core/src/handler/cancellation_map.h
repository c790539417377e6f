#pragma once

// Running requests that the host may cancel, by request id: one map for agent
// runs, one for cancellable requests. Each lock is held for one step only.

#include <map>
#include <mutex>
#include <string>

#include "vorandel_platform/cancel.h"

namespace vorandel_cli_core::handler {

class CancellationMap {
 public:
  // Registers `token` under `id`; a token already there is replaced, not cancelled.
  void insert(const std::string& id, const vorandel_platform::CancellationToken& token);
  // Cancels the token under `id`; false when there is none. The entry stays.
  bool cancel(const std::string& id);
  // Removes the entry under `id` only while it still holds `token`: a newer
  // request that reused the id stays cancellable.
  void remove_if_owned(const std::string& id, const vorandel_platform::CancellationToken& token);
  bool contains(const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, vorandel_platform::CancellationToken> tokens_;
};

}  // namespace vorandel_cli_core::handler
