#pragma once

// Channels between threads: every blocking receive can be woken by a token.
//
//   auto [tx, rx] = make_channel<std::string>();   // unbounded, many senders, one receiver
//   std::thread([tx] { tx.send("line"); }).detach();
//   while (auto line = rx.recv()) write(*line);     // ends once every sender is gone
//
//   auto [reply_tx, reply_rx] = make_oneshot<Answer>();   // one value, once
//
// Receives return Result<T, RecvError>: the value, or why there is none.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_platform {

// Why a receive ended without a value.
struct RecvError {
  enum class Kind {
    Closed,     // nothing queued and nothing more can come
    Cancelled,  // the token fired first
    TimedOut,   // the deadline passed first
    Empty,      // try_recv only: nothing queued right now, more may come
  };

  Kind kind;

  // "channel closed", "cancelled", "timed out", "channel empty".
  std::string message() const;

  bool operator==(const RecvError&) const = default;
};

namespace channel_detail {

using Clock = std::chrono::steady_clock;

// Waits on `cv` until `ready()` holds, the token fires or the deadline passes.
// Returns nullopt when ready, else the reason. `token` and `deadline` are optional.
//
// A plain condition variable, not condition_variable_any: the latter notifies under a mutex
// of its own that the woken receiver must take next, so a receiver woken while the sender is
// still inside the notify sleeps once more on that mutex, a second wake-up for every value.
template <class Ready>
std::optional<RecvError> wait_ready(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                    const CancellationToken* token,
                                    std::optional<Clock::time_point> deadline, Ready ready) {
  if (token == nullptr) {
    if (!deadline) {
      cv.wait(lock, ready);
      return std::nullopt;
    }
    if (cv.wait_until(lock, *deadline, ready)) return std::nullopt;
    return RecvError{RecvError::Kind::TimedOut};
  }
  if (deadline ? token->wait_until(cv, lock, *deadline, ready) : token->wait(cv, lock, ready)) {
    return std::nullopt;
  }
  return RecvError{token->is_cancelled() ? RecvError::Kind::Cancelled : RecvError::Kind::TimedOut};
}

template <class T>
struct QueueState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool closed = false;  // explicit close by the receiver
};

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> value;
  bool sender_done = false;  // sent, or dropped without sending
  bool taken = false;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T> class Receiver;
template <class T>
class OneshotReceiver;

// ---------------------------------------------------------------------------------------
// Unbounded multi-producer, single-consumer queue.

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues `value`; never blocks. False (and the value is dropped) when the receiver
  // is gone or closed the channel, or this sender was moved from.
  bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive || state_->closed) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->changed.notify_all();
    return true;
  }

  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive || state_->closed;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<channel_detail::QueueState<T>> state)
      : state_(std::move(state)) {
    attach();
  }
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->changed.notify_all();
    state_.reset();
  }

  std::shared_ptr<channel_detail::QueueState<T>> state_;
};

template <class T>
class Receiver {
 public:
  using Clock = channel_detail::Clock;

  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // Blocks until a value arrives or the channel is closed and drained.
  Result<T, RecvError> recv() { return receive(nullptr, std::nullopt); }
  // Also ends with `cancelled` when the token fires first. Queued values win over a
  // cancelled token, so nothing already sent is lost by a receive.
  Result<T, RecvError> recv(const CancellationToken& token) {
    return receive(&token, std::nullopt);
  }
  Result<T, RecvError> recv_until(Clock::time_point deadline, const CancellationToken& token) {
    return receive(&token, deadline);
  }
  // `empty` when nothing is queued yet, `closed` when nothing more can come.
  Result<T, RecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) return pop();
    return Failure{RecvError{finished() ? RecvError::Kind::Closed : RecvError::Kind::Empty}};
  }

  // Refuses further sends; values already queued can still be received.
  void close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<channel_detail::QueueState<T>> state)
      : state_(std::move(state)) {}

  bool finished() const { return state_->senders == 0 || state_->closed; }
  T pop() {
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }
  Result<T, RecvError> receive(const CancellationToken* token,
                               std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(state_->mutex);
    auto why = channel_detail::wait_ready(state_->changed, lock, token, deadline, [&] {
      return !state_->queue.empty() || finished();
    });
    if (!state_->queue.empty()) return pop();
    if (finished()) return Failure{RecvError{RecvError::Kind::Closed}};
    return Failure{*why};
  }
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }

  std::shared_ptr<channel_detail::QueueState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::QueueState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// ---------------------------------------------------------------------------------------
// One-shot: a single value from one sender to one receiver. A sender dropped without
// sending closes it.

template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&& other) noexcept : state_(std::move(other.state_)) {}
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      finish();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { finish(); }

  // Delivers `value`; false when the receiver is gone or a value was already sent.
  bool send(T value) {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->sender_done || !state_->receiver_alive) return false;
      state_->value = std::move(value);
      state_->sender_done = true;
    }
    state_->changed.notify_all();
    return true;
  }

  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->sender_done || !state_->receiver_alive;
  }

 private:
  template <class U>
  friend std::pair<OneshotSender<U>, OneshotReceiver<U>> make_oneshot();
  explicit OneshotSender(std::shared_ptr<channel_detail::OneshotState<T>> state)
      : state_(std::move(state)) {}
  void finish() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_done = true;
    }
    state_->changed.notify_all();
    state_.reset();
  }

  std::shared_ptr<channel_detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  using Clock = channel_detail::Clock;

  OneshotReceiver(OneshotReceiver&& other) noexcept : state_(std::move(other.state_)) {}
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() { release(); }

  Result<T, RecvError> recv() { return receive(nullptr, std::nullopt); }
  Result<T, RecvError> recv(const CancellationToken& token) {
    return receive(&token, std::nullopt);
  }
  Result<T, RecvError> recv_until(Clock::time_point deadline, const CancellationToken& token) {
    return receive(&token, deadline);
  }
  Result<T, RecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (state_->value) return take();
    return Failure{
        RecvError{state_->sender_done ? RecvError::Kind::Closed : RecvError::Kind::Empty}};
  }

 private:
  template <class U>
  friend std::pair<OneshotSender<U>, OneshotReceiver<U>> make_oneshot();
  explicit OneshotReceiver(std::shared_ptr<channel_detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  T take() {
    T value = std::move(*state_->value);
    state_->value.reset();
    return value;
  }
  Result<T, RecvError> receive(const CancellationToken* token,
                               std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(state_->mutex);
    auto why = channel_detail::wait_ready(state_->changed, lock, token, deadline,
                                          [&] { return state_->sender_done; });
    if (state_->value) return take();
    if (state_->sender_done) return Failure{RecvError{RecvError::Kind::Closed}};
    return Failure{*why};
  }
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
  }

  std::shared_ptr<channel_detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot() {
  auto state = std::make_shared<channel_detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace vorandel_platform
