/*
 * One thread sleeps until the deadline arm() sets has passed, then runs the callback once; a mutex
 * guards the state both sides share.
 */
#include "policy/differential/watchdog.h"

#include <utility>

namespace vorandel_tools::policy::differential {

Watchdog::Watchdog() : thread_([this] { watch(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the thread cannot miss it between its test and its wait.
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void Watchdog::arm(std::chrono::milliseconds limit, std::function<void()> on_expiry) {
  {
    std::lock_guard lock(mutex_);
    on_expiry_ = std::move(on_expiry);
    deadline_ = std::chrono::steady_clock::now() + limit;
    fired_ = false;
  }
  changed_.notify_one();
}

bool Watchdog::disarm() {
  std::lock_guard lock(mutex_);
  on_expiry_ = nullptr;
  return fired_;
}

void Watchdog::watch() {
  std::unique_lock lock(mutex_);
  // Every wake, even a spurious one, tests the state afresh.
  while (!stopping_) {
    if (!on_expiry_) {
      changed_.wait(lock);
    } else if (std::chrono::steady_clock::now() < deadline_) {
      changed_.wait_until(lock, deadline_);
    } else {
      // Run under the lock, so that disarm() waits for it to finish.
      const auto on_expiry = std::exchange(on_expiry_, nullptr);
      fired_ = true;
      // A callback that calls arm() or disarm() would deadlock: the mutex is not recursive.
      on_expiry();
    }
  }
}

}  // namespace vorandel_tools::policy::differential
