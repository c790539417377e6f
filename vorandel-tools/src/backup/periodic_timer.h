#pragma once

// Ticks one period apart, the first one due at once. Ticks missed while
// nobody waited (a long piece of work, a suspended machine) are delivered at
// once, one per wait, so that no period is skipped.

#include <chrono>

#include "vorandel_platform/cancel.h"

namespace vorandel_tools::backup {

class PeriodicTimer {
 public:
  using Clock = vorandel_platform::CancellationToken::Clock;

  explicit PeriodicTimer(Clock::duration period, Clock::time_point first_due = Clock::now())
      : period_(period), next_due_(first_due) {}

  // Waits for the next tick; false when `stop` is cancelled first.
  bool tick(const vorandel_platform::CancellationToken& stop) {
    if (stop.is_cancelled() || stop.wait_until(next_due_)) return false;
    next_due_ += period_;
    return true;
  }

  Clock::time_point next_due() const { return next_due_; }

 private:
  Clock::duration period_;
  Clock::time_point next_due_;
};

}  // namespace vorandel_tools::backup
