#pragma once

// Cancellation: a shared flag with wake-up, passed down to every wait.
//
//   CancellationToken run;                      // one per request
//   CancellationToken call = run.child();       // cancelling `run` cancels `call`, not the reverse
//   if (call.wait_for(500ms)) return aborted;   // a sleep that wakes on cancel
//   auto reg = call.on_cancel([&] { wake_my_poll_loop(); });  // unregistered when `reg` dies
//
// Copies of a token share one state: cancelling any copy cancels them all. A
// default-constructed token is a fresh, uncancelled root. Every member is safe to
// call from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace vorandel_platform {

class CancellationToken;

// Keeps an `on_cancel` callback registered for as long as it lives. Destroying it
// unregisters the callback; if the callback is running on another thread at that
// moment, the destructor waits for it to return (std::stop_callback semantics), so
// anything the callback touches may be destroyed right after.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&&) noexcept = default;
  CancelRegistration& operator=(CancelRegistration&&) noexcept = default;
  ~CancelRegistration();

  // Unregisters now (same guarantees as the destructor).
  void reset();

 private:
  friend class CancellationToken;
  using Callback = std::stop_callback<std::function<void()>>;
  std::unique_ptr<Callback> callback_;
};

class CancellationToken {
 public:
  using Clock = std::chrono::steady_clock;

  CancellationToken();

  bool is_cancelled() const;
  // Idempotent; runs the registered callbacks (of this token and of its children) on
  // the calling thread, once.
  void cancel() const;

  // A new token that is cancelled when this one is (also when this one already is),
  // and can be cancelled on its own without touching this one.
  CancellationToken child() const;

  // Block until cancelled or the time is up; true when cancelled.
  bool wait_for(Clock::duration timeout) const;
  bool wait_until(Clock::time_point deadline) const;
  // Block until cancelled; there is no other way out.
  void wait() const;

  // Runs `callback` once when the token is cancelled; at once, on this thread, when it
  // already is. The callback must not block and must not throw.
  [[nodiscard]] CancelRegistration on_cancel(std::function<void()> callback) const;

  // For std::condition_variable_any::wait(lock, stop_token, pred) and friends.
  std::stop_token stop_token() const;

  // True when both handles share one state.
  friend bool operator==(const CancellationToken& a, const CancellationToken& b) {
    return a.state_ == b.state_;
  }

 private:
  struct State;
  explicit CancellationToken(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Sleeps `duration` unless `token` is cancelled first; a zero or negative duration
// returns at once. Returns true when the token was cancelled (also when it already was).
bool sleep_with_cancel(CancellationToken::Clock::duration duration,
                       const CancellationToken& token);

}  // namespace vorandel_platform
