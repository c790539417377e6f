#pragma once

// Store work raced against the request's cancellation. The work runs on a thread of its
// own while the request waits for whichever comes first: the work's result, or the host's
// "request.cancel". A cancelled request is answered at once; the work is left to finish on
// its own (its result dropped, whatever it wrote kept), since file work cannot be stopped
// half-way safely. When no thread can be started the work runs on the caller's thread,
// where a cancellation no longer cuts the wait short.
//
//   auto done = run_cancelable(context.cancel, [store, id] { return store.append(id, m); });
//   if (!done) return cancelled_reply(context);

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/thread.h"

namespace vorandel_cli_core::handler {

inline constexpr std::string_view kRequestCancelled = "request cancelled";

// The work's result, or nothing when the cancellation came first. Work whose token is
// already cancelled is not started. An exception that ends the work is thrown here, unless
// the cancellation came first. `work` must own everything it uses (it may outlive the
// call).
template <class Work>
auto run_cancelable(const vorandel_platform::CancellationToken& cancel, Work work)
    -> std::optional<std::invoke_result_t<Work&>> {
  using Value = std::invoke_result_t<Work&>;
  if (cancel.is_cancelled()) return std::nullopt;
  struct Race {
    std::mutex mutex;
    std::condition_variable_any finished;
    bool ended = false;
    std::optional<Value> result;
    // A fault that escaped the work (memory ran out, say): met by the caller, as if the
    // work had run on its thread, for it cannot leave the worker's.
    std::exception_ptr fault;
  };
  auto race = std::make_shared<Race>();
  auto job = std::make_shared<Work>(std::move(work));
  auto started = vorandel_platform::start_thread([race, job] {
    std::optional<Value> value;
    std::exception_ptr fault;
    try {
      value.emplace((*job)());
    } catch (...) {
      fault = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(race->mutex);
    race->result = std::move(value);
    race->fault = std::move(fault);
    race->ended = true;
    race->finished.notify_all();
  });
  // No thread to be had: the work runs here, and only the cancellation's race is lost.
  if (!started) return (*job)();
  std::thread& worker = *started;
  std::unique_lock<std::mutex> lock(race->mutex);
  cancel.wait(race->finished, lock, [&] { return race->ended; });
  bool take_result = race->ended;
  if (take_result && cancel.is_cancelled()) {
    // Both are ready: neither side is preferred.
    take_result = std::random_device{}() % 2 == 0;
  }
  if (!take_result) {
    lock.unlock();
    worker.detach();  // keeps only `race` alive
    return std::nullopt;
  }
  std::optional<Value> result = std::move(race->result);
  std::exception_ptr fault = std::move(race->fault);
  lock.unlock();
  worker.join();
  if (fault) std::rethrow_exception(fault);
  return result;
}

}  // namespace vorandel_cli_core::handler
