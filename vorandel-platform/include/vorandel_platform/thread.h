#pragma once

// Starting a thread without an exception. When the system has no thread to give (a
// process limit, no memory for a stack), the caller gets the reason as a value and
// answers for the work it could not start, instead of the process ending.
//
//   auto thread = start_thread([&] { forward(events); });
//   if (!thread) return report(thread.error());  // "cannot start a thread: Resource ..."

#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "vorandel_platform/result.h"

namespace vorandel_platform {

inline constexpr std::string_view kCannotStartThreadText = "cannot start a thread: {}";

// kCannotStartThreadText with the system's description of `error`.
std::string cannot_start_thread_text(const std::system_error& error);

// A thread that is joined when its handle goes, as a std::jthread is (whose stop token this
// project does not use, and which Apple's standard library lacks).
class JoiningThread {
 public:
  JoiningThread() = default;
  explicit JoiningThread(std::thread thread) : thread_(std::move(thread)) {}
  JoiningThread(JoiningThread&&) noexcept = default;
  JoiningThread& operator=(JoiningThread&& other) noexcept {
    join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~JoiningThread() { join(); }

  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Runs `body` on a new thread. On failure `body` is dropped without having run.
template <class F>
Result<std::thread> start_thread(F&& body) {
  try {
    return std::thread(std::forward<F>(body));
  } catch (const std::system_error& error) {
    return Failure{cannot_start_thread_text(error)};
  }
}

}  // namespace vorandel_platform
