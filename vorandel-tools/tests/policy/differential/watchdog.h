#pragma once

// The timer that ends a run past its time: one thread per worker, armed for
// each run. A thread started and joined for every run cost more than many a
// short run itself under AddressSanitizer, which maps, poisons and unmaps a
// new thread's stack shadow, signal stack and bookkeeping each time.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorandel_tools::policy::differential {

class Watchdog {
 public:
  Watchdog();
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Runs `on_expiry` on the watchdog's thread once `limit` has passed,
  // unless disarm() comes first. Replaces what was armed before.
  void arm(std::chrono::milliseconds limit, std::function<void()> on_expiry);
  // Whether it fired since arm(). Once this returns, `on_expiry` is not
  // running and will not run.
  bool disarm();

 private:
  void watch();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> on_expiry_;
  std::chrono::steady_clock::time_point deadline_;
  bool fired_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace vorandel_tools::policy::differential
