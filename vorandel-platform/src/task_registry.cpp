/*
 * Runs each task on a thread of its own and keeps track of it until the thread is joined or
 * detached. The registry, its handles and the running threads share one Monitor, whose mutex
 * guards the entry list and the finished flags and whose condition variable announces each task's
 * end. A finished task stays listed until collect_finished joins its thread. Destruction cancels
 * and then joins, so it lasts until every listed task has returned.
 */
#include "vorandel_platform/task_registry.h"

#include "vorandel_platform/thread.h"

#include <condition_variable>
#include <utility>
#include <vector>

namespace vorandel_platform {

namespace task_detail {

// Held through shared pointers, so a detached thread or a handle can still use it after the
// registry is gone.
struct Monitor {
  std::mutex mutex;
  std::condition_variable changed;
};

}  // namespace task_detail

using task_detail::Monitor;

struct TaskHandle::State {
  CancellationToken token;
  std::shared_ptr<Monitor> monitor;
  bool finished = false;  // guarded by monitor->mutex
};

TaskHandle::TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

const CancellationToken& TaskHandle::token() const { return state_->token; }

bool TaskHandle::is_finished() const {
  std::lock_guard lock(state_->monitor->mutex);
  return state_->finished;
}

// Returns whether the task has finished; a deadline already past still gives true for a finished
// task.
bool TaskHandle::wait_until(Clock::time_point deadline) const {
  std::unique_lock lock(state_->monitor->mutex);
  return state_->monitor->changed.wait_until(lock, deadline, [&] { return state_->finished; });
}

void TaskHandle::wait() const {
  std::unique_lock lock(state_->monitor->mutex);
  state_->monitor->changed.wait(lock, [&] { return state_->finished; });
}

TaskRegistry::TaskRegistry(CancellationToken root)
    : root_(std::move(root)), monitor_(std::make_shared<Monitor>()) {}

TaskRegistry::~TaskRegistry() {
  cancel_all();
  std::list<Entry> entries;
  {
    std::lock_guard lock(monitor_->mutex);
    // The list is taken out under the lock but joined without it: a thread that is ending needs
    // this mutex to set its flag, and joining while holding it would deadlock.
    entries.swap(entries_);
  }
  for (auto& entry : entries) {
    if (entry.thread.joinable()) entry.thread.join();
  }
}

Result<TaskHandle> TaskRegistry::spawn(Task task) {
  auto state = std::make_shared<TaskHandle::State>();
  state->token = root_.child();
  state->monitor = monitor_;
  // Captures the state and not the registry, because after detach_all the thread may outlive it.
  auto thread = start_thread([state, task = std::move(task)]() mutable {
    try {
      task(state->token);
    } catch (...) {
      // Tasks report their own failures; an escaped exception only ends the task.
    }
    task = nullptr;  // release what the task captured before saying it has ended
    {
      // Setting the flag under the mutex keeps a waiter from missing the wake-up between its check
      // and its sleep.
      std::lock_guard lock(state->monitor->mutex);
      state->finished = true;
    }
    // Waiters share one condition variable but wait for different tasks, so all must be woken.
    state->monitor->changed.notify_all();
  });
  if (!thread) return Failure{std::move(thread).error()};
  // The task may have ended before its entry is added; its flag stays set, so a later
  // collect_finished still finds it.
  std::lock_guard lock(monitor_->mutex);
  entries_.push_back(Entry{std::move(*thread), state});
  return TaskHandle(state);
}

// Includes tasks that have finished but are not collected yet.
std::size_t TaskRegistry::size() const {
  std::lock_guard lock(monitor_->mutex);
  return entries_.size();
}

void TaskRegistry::collect_finished() {
  std::list<Entry> finished;
  {
    std::lock_guard lock(monitor_->mutex);
    for (auto it = entries_.begin(); it != entries_.end();) {
      // Taken before the splice, which moves the node, and `it` with it, into the other list.
      auto next = std::next(it);
      if (it->state->finished) finished.splice(finished.end(), entries_, it);
      it = next;
    }
  }
  // The thread has nothing left to do but return; joining does not wait long.
  for (auto& entry : finished) entry.thread.join();
}

bool TaskRegistry::wait_all_until(Clock::time_point deadline) {
  bool all_finished;
  {
    std::unique_lock lock(monitor_->mutex);
    // The list is read afresh on each wake-up, so tasks spawned during the wait count too. An
    // empty registry gives true at once.
    all_finished = monitor_->changed.wait_until(lock, deadline, [&] {
      for (const auto& entry : entries_) {
        if (!entry.state->finished) return false;
      }
      return true;
    });
  }
  // Runs after a timeout as well, so the tasks that did finish are joined.
  collect_finished();
  return all_finished;
}

void TaskRegistry::cancel_all() {
  std::vector<CancellationToken> tokens;
  {
    std::lock_guard lock(monitor_->mutex);
    for (const auto& entry : entries_) tokens.push_back(entry.state->token);
  }
  // Outside the lock: cancel callbacks run here and may spawn or collect.
  for (const auto& token : tokens) token.cancel();
}

// Detached tasks are not cancelled here, and their handles still report the end.
void TaskRegistry::detach_all() {
  std::lock_guard lock(monitor_->mutex);
  for (auto& entry : entries_) {
    if (entry.thread.joinable()) entry.thread.detach();
  }
  entries_.clear();
}

}  // namespace vorandel_platform
