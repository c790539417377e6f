#pragma once

// One thread for the whole process that runs a callback when its deadline passes, unless it
// is disarmed first. A model call arms one for every attempt and disarms it as soon as the
// first item arrives; a thread of its own per attempt would cost a start and a join per call.
// The thread runs only while something is armed: idle, it would hold a thread of the
// process's limit that a request could have had.

#include <chrono>
#include <cstdint>
#include <functional>

#include "vorandel_platform/result.h"

namespace vorandel_agent::agent_loop {

class DeadlineWatchdog {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  // The process's watchdog; its thread starts with an arm and ends once nothing is armed.
  static DeadlineWatchdog& instance();

  // Runs `fire` on the watchdog's thread once `deadline` has passed. `fire` must not block
  // and must not throw. Fails, with the reason, only when the thread is not running yet and
  // cannot be started; a later arm tries again.
  vorandel_platform::Result<Id> arm(Clock::time_point deadline, std::function<void()> fire);

  // Drops the callback unless it has run. When it is running right now, waits until it
  // has returned, so that what it touches may be destroyed after.
  void disarm(Id id);

  struct State;

 private:
  DeadlineWatchdog();
  State* state_;
};

}  // namespace vorandel_agent::agent_loop
