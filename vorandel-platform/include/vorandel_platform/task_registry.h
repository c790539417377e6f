#pragma once

// Tasks on threads of their own, each with its own cancellation token.
//
//   TaskRegistry tasks;
//   auto task = tasks.spawn([req](const CancellationToken& token) { handle(req, token); });
//   if (!task) answer(req, task.error());       // no thread to be had: the task never runs
//   ...
//   tasks.wait_all_until(Clock::now() + 5s);   // the drain at shutdown
//   tasks.cancel_all();                         // what is left is told to stop
//
// Each task's token is a child of the registry's root token. The destructor cancels
// every task and joins its thread; a process that must not wait for stragglers calls
// detach_all() first (their threads keep only shared state alive) and exits.

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_platform {

namespace task_detail {
struct Monitor;
}

class TaskHandle {
 public:
  using Clock = std::chrono::steady_clock;

  const CancellationToken& token() const;
  bool is_finished() const;
  // True when the task ended before the deadline.
  bool wait_until(Clock::time_point deadline) const;
  void wait() const;

  struct State;  // implementation detail

 private:
  friend class TaskRegistry;
  explicit TaskHandle(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class TaskRegistry {
 public:
  using Clock = std::chrono::steady_clock;
  using Task = std::function<void(const CancellationToken& token)>;

  explicit TaskRegistry(CancellationToken root = {});
  ~TaskRegistry();
  TaskRegistry(const TaskRegistry&) = delete;
  TaskRegistry& operator=(const TaskRegistry&) = delete;

  // Starts `task` on a new thread with a child of the root token. An exception that
  // escapes the task is swallowed (the task just ends) and logged nowhere: tasks report
  // their own failures. When no thread can be started the task is dropped without
  // having run, and the error says why (kCannotStartThreadText of thread.h).
  Result<TaskHandle> spawn(Task task);

  // Tasks spawned and not yet collected, finished ones included.
  std::size_t size() const;
  // Joins and forgets every task that has already finished, without waiting.
  void collect_finished();

  // Waits until every task has finished or the deadline passes; true when all finished.
  // Finished tasks are collected. Tasks spawned meanwhile are waited for too.
  bool wait_all_until(Clock::time_point deadline);
  // Cancels every task's token (the root stays usable for new tasks).
  void cancel_all();
  // Lets go of every thread without waiting; they run on, holding only shared state.
  void detach_all();

  const CancellationToken& root() const { return root_; }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<TaskHandle::State> state;
  };

  CancellationToken root_;
  // Shared with the task threads, which may outlive the registry once detached. Its
  // mutex guards `entries_` and every task's finished flag.
  std::shared_ptr<task_detail::Monitor> monitor_;
  std::list<Entry> entries_;
};

}  // namespace vorandel_platform
