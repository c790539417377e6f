#pragma once

// Cancellation: a shared flag with wake-up, passed down to every wait.
//
//   CancellationToken run;                      // one per request
//   CancellationToken call = run.child();       // cancelling `run` cancels `call`, not the reverse
//   if (call.wait_for(500ms)) return aborted;   // a sleep that wakes on cancel
//   auto reg = call.on_cancel([&] { wake_my_poll_loop(); });  // unregistered when `reg` dies
//   if (!call.wait(changed, lock, [&] { return done; })) return aborted;  // a condition wait
//
// Copies of a token share one state: cancelling any copy cancels them all. A
// default-constructed token is a fresh, uncancelled root. Every member is safe to
// call from any thread.
//
// The project's own rather than <stop_token>: the standard library that Apple ships offers
// std::stop_token, std::stop_callback and the condition waits that take one only behind an
// experimental flag, and one implementation everywhere is the one the tests here exercise.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vorandel_platform {

namespace cancel_detail {

struct State;

// A place in one of a state's lists.
struct Link {
  Link** prev_next = nullptr;  // the pointer to this one; null when not listed
  Link* next = nullptr;
};

// Something that a token's cancellation runs. Its owner keeps it in place from `listen`
// to `leave`.
struct Listener : Link {
  virtual void on_cancel() noexcept = 0;

 protected:
  ~Listener() = default;
};

// Lists `listener` unless the state is already cancelled; false then, and nothing ran.
bool listen(State& state, Listener& listener);

// Takes `listener` out of the list. When the cancelling thread is running it at that moment,
// waits for it to return, unless this is that thread (a listener that its own callback
// ends). While waiting, `release` (if given) is unlocked; true when that happened.
bool leave(State& state, Listener& listener, std::unique_lock<std::mutex>* release);

// Wakes one condition wait on cancel. It takes the waiter's mutex before notifying: the
// waiter holds it from its look at the flag until the wait has let it go, so the
// notification cannot fall between the two.
template <class Condition>
class ConditionWake final : public Listener {
 public:
  ConditionWake(Condition& changed, std::mutex& mutex) : changed_(changed), mutex_(mutex) {}

  void on_cancel() noexcept override {
    { std::lock_guard held(mutex_); }
    changed_.notify_all();  // after the mutex, so that the woken waiter need not wait for it
  }

 private:
  Condition& changed_;
  std::mutex& mutex_;
};

}  // namespace cancel_detail

// Keeps an `on_cancel` callback registered for as long as it lives. Destroying it
// unregisters the callback; if the callback is running on another thread at that
// moment, the destructor waits for it to return, so anything the callback touches may
// be destroyed right after. Destroying it from within its own callback is allowed.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&&) noexcept = default;
  CancelRegistration& operator=(CancelRegistration&&) noexcept = default;
  ~CancelRegistration() = default;

  // Unregisters now (same guarantees as the destructor).
  void reset() { callback_.reset(); }

 private:
  friend class CancellationToken;
  struct Callback;
  struct Unregister {
    void operator()(Callback* callback) const noexcept;
  };
  std::unique_ptr<Callback, Unregister> callback_;
};

class CancellationToken {
 public:
  using Clock = std::chrono::steady_clock;

  CancellationToken();

  bool is_cancelled() const;
  // Idempotent; runs the registered callbacks (of this token and of its descendants) on
  // the calling thread, once. Wakes condition waits by taking their mutex for a moment:
  // not to be called while holding the mutex of a wait on this token or a descendant.
  void cancel() const;

  // A new token that is cancelled when this one is (also when this one already is),
  // and can be cancelled on its own without touching this one.
  CancellationToken child() const;

  // Block until cancelled or the time is up; true when cancelled.
  bool wait_for(Clock::duration timeout) const;
  bool wait_until(Clock::time_point deadline) const;
  // Block until cancelled; there is no other way out.
  void wait() const;

  // `changed.wait(lock, pred)` and `changed.wait_until(lock, deadline, pred)` that also end
  // when the token is cancelled. As with the standard waits, the result is `pred()` as it
  // stands, under `lock`, when the wait ends: false means cancelled or timed out.
  // `changed` is a std::condition_variable or a std::condition_variable_any.
  template <class Condition, class Pred>
  bool wait(Condition& changed, std::unique_lock<std::mutex>& lock, Pred pred) const {
    return wait_on(changed, lock, nullptr, pred);
  }
  template <class Condition, class Pred>
  bool wait_until(Condition& changed, std::unique_lock<std::mutex>& lock,
                  Clock::time_point deadline, Pred pred) const {
    return wait_on(changed, lock, &deadline, pred);
  }

  // Runs `callback` once when the token is cancelled; at once, on this thread, when it
  // already is. The callback must not block and must not throw.
  [[nodiscard]] CancelRegistration on_cancel(std::function<void()> callback) const;

  // True when both handles share one state.
  friend bool operator==(const CancellationToken& a, const CancellationToken& b) {
    return a.state_ == b.state_;
  }

 private:
  explicit CancellationToken(std::shared_ptr<cancel_detail::State> state);

  template <class Condition, class Pred>
  bool wait_on(Condition& changed, std::unique_lock<std::mutex>& lock,
               const Clock::time_point* deadline, Pred& pred) const;

  std::shared_ptr<cancel_detail::State> state_;
};

template <class Condition, class Pred>
bool CancellationToken::wait_on(Condition& changed, std::unique_lock<std::mutex>& lock,
                                const Clock::time_point* deadline, Pred& pred) const {
  if (pred()) return true;
  cancel_detail::ConditionWake<Condition> wake(changed, *lock.mutex());
  if (!cancel_detail::listen(*state_, wake)) return false;
  bool holds = false;
  try {
    // The token, the predicate, the sleep, as the standard waits take them.
    while (!is_cancelled() && !(holds = pred())) {
      if (!deadline) {
        changed.wait(lock);
      } else if (changed.wait_until(lock, *deadline) == std::cv_status::timeout) {
        break;
      }
    }
  } catch (...) {
    cancel_detail::leave(*state_, wake, &lock);
    throw;
  }
  // Leaving may have released the lock for a moment: then the predicate is asked again.
  if (cancel_detail::leave(*state_, wake, &lock) || !holds) holds = pred();
  return holds;
}

// Sleeps `duration` unless `token` is cancelled first; a zero or negative duration
// returns at once. Returns true when the token was cancelled (also when it already was).
bool sleep_with_cancel(CancellationToken::Clock::duration duration, const CancellationToken& token);

}  // namespace vorandel_platform
