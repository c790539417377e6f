#include "deadline_watchdog.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "vorandel_platform/thread.h"

namespace vorandel_agent::agent_loop {

struct DeadlineWatchdog::State {
  std::mutex mutex;
  std::condition_variable changed;  // an earlier deadline, none left, or a callback returned
  // Ordered by deadline, then by id: the first entry is the next to fire.
  std::map<std::pair<Clock::time_point, Id>, std::function<void()>> armed;
  std::map<Id, Clock::time_point> deadlines;
  Id next_id = 1;
  Id running = 0;        // the callback running outside the lock, 0 for none
  bool started = false;  // a thread runs and will look at the armed callbacks again
  // When the thread wakes by itself: an arm with an earlier deadline must wake it sooner.
  // Minimal until it first sleeps, since it looks at the armed callbacks before that.
  Clock::time_point waking_at = Clock::time_point::min();

  void run() {
    std::unique_lock lock(mutex);
    while (true) {
      if (armed.empty()) {
        // Idle, the thread ends: a thread kept for nothing would count against the process's
        // thread limit, and a request that needs one would be refused for it. The next arm
        // starts another.
        started = false;
        return;
      }
      auto first = armed.begin();
      if (Clock::now() < first->first.first) {
        // Woken at this deadline, for an earlier one or because none is left: look again.
        waking_at = first->first.first;
        changed.wait_until(lock, waking_at);
        continue;
      }
      std::function<void()> fire = std::move(first->second);
      running = first->first.second;
      deadlines.erase(running);
      armed.erase(first);
      lock.unlock();
      fire();
      lock.lock();
      running = 0;
      changed.notify_all();
    }
  }
};

DeadlineWatchdog::DeadlineWatchdog() : state_(new State) {}

DeadlineWatchdog& DeadlineWatchdog::instance() {
  // Never destroyed: its thread may be waiting when the process ends.
  static auto* watchdog = new DeadlineWatchdog;
  return *watchdog;
}

vorandel_platform::Result<DeadlineWatchdog::Id> DeadlineWatchdog::arm(
    Clock::time_point deadline, std::function<void()> fire) {
  State& s = *state_;
  bool wake;
  Id id;
  {
    std::lock_guard lock(s.mutex);
    if (!s.started) {
      auto thread = vorandel_platform::start_thread([&s] { s.run(); });
      if (!thread) return vorandel_platform::Failure{std::move(thread).error()};
      thread->detach();
      s.started = true;
      s.waking_at = Clock::time_point::min();
    }
    id = s.next_id++;
    // A thread that wakes before this deadline anyway is left asleep: a disarmed deadline
    // costs it one early wake-up, not one per arm.
    wake = deadline < s.waking_at;
    s.armed.emplace(std::make_pair(deadline, id), std::move(fire));
    s.deadlines.emplace(id, deadline);
  }
  if (wake) s.changed.notify_all();
  return id;
}

void DeadlineWatchdog::disarm(Id id) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (auto found = s.deadlines.find(id); found != s.deadlines.end()) {
    s.armed.erase({found->second, id});
    s.deadlines.erase(found);
    // The last one gone, the thread is woken to end now rather than at a deadline no one
    // waits for.
    const bool idle = s.armed.empty();
    lock.unlock();
    if (idle) s.changed.notify_all();
    return;
  }
  s.changed.wait(lock, [&] { return s.running != id; });
}

}  // namespace vorandel_agent::agent_loop
