#include "vorandel_platform/cancel.h"

#include <atomic>
#include <condition_variable>
#include <thread>
#include <utility>

namespace vorandel_platform {
namespace cancel_detail {
namespace {

void link_first(Link*& first, Link& link) {
  link.next = first;
  if (first != nullptr) first->prev_next = &link.next;
  link.prev_next = &first;
  first = &link;
}

void unlink(Link& link) {
  *link.prev_next = link.next;
  if (link.next != nullptr) link.next->prev_next = link.prev_next;
  link.prev_next = nullptr;
  link.next = nullptr;
}

}  // namespace

struct State : std::enable_shared_from_this<State> {
  // A child's place in its parent's list of children. Children are kept apart from the
  // callbacks: a cancel collects them and goes on with them itself (see cancel_all), so
  // that a long line of descendants needs no deeper stack.
  struct ChildLink final : Link {
    explicit ChildLink(State& child) : child(child) {}
    State& child;
  };

  State() = default;
  explicit State(std::shared_ptr<State> parent) : parent(std::move(parent)) {}
  ~State() {
    if (!parent) return;
    std::lock_guard lock(parent->mutex);
    if (link.prev_next != nullptr) unlink(link);
  }

  // Set once, under `mutex`; read without it.
  std::atomic<bool> cancelled{false};

  std::mutex mutex;
  // Under `mutex`:
  Link* callbacks = nullptr;    // Listeners
  Link* children = nullptr;     // ChildLinks
  Listener* running = nullptr;  // the callback that the cancel runs now, with `mutex` free
  std::thread::id canceller;
  std::condition_variable finished_running;  // `running` changed

  // A child keeps its parent alive, so that a grandchild still hears a cancel of the root
  // when nobody holds the child in between.
  const std::shared_ptr<State> parent;
  ChildLink link{*this};  // in the parent's `children`
  // The next state of a cancel's work list (see cancel_all).
  std::shared_ptr<State> next_to_cancel;
};

bool listen(State& state, Listener& listener) {
  std::lock_guard lock(state.mutex);
  if (state.cancelled.load(std::memory_order_relaxed)) return false;
  link_first(state.callbacks, listener);
  return true;
}

bool leave(State& state, Listener& listener, std::unique_lock<std::mutex>* release) {
  std::unique_lock lock(state.mutex);
  if (listener.prev_next != nullptr) {
    unlink(listener);
    return false;
  }
  if (state.running != &listener || state.canceller == std::this_thread::get_id()) return false;
  if (release != nullptr) release->unlock();  // the callback may be waiting for it
  state.finished_running.wait(lock, [&] { return state.running != &listener; });
  lock.unlock();
  if (release == nullptr) return false;
  release->lock();
  return true;
}

namespace {

// Cancels `state` unless it already is: sets the flag, takes its children into the work
// list that `pending` heads, and runs its callbacks one by one with the mutex free.
void cancel_one(State& state, std::shared_ptr<State>& pending) {
  std::unique_lock lock(state.mutex);
  if (state.cancelled.load(std::memory_order_relaxed)) return;
  state.cancelled.store(true, std::memory_order_release);
  state.canceller = std::this_thread::get_id();
  while (Link* link = state.children) {
    unlink(*link);
    // Fails for a child that is being destroyed: its destructor waits for this mutex to
    // take the link out, which is out already.
    std::shared_ptr<State> child =
        static_cast<State::ChildLink*>(link)->child.weak_from_this().lock();
    if (!child) continue;
    child->next_to_cancel = std::move(pending);
    pending = std::move(child);
  }
  while (state.callbacks != nullptr) {
    auto* callback = static_cast<Listener*>(state.callbacks);
    unlink(*callback);
    state.running = callback;
    lock.unlock();
    callback->on_cancel();  // may end `callback`: it is not touched again
    lock.lock();
    state.running = nullptr;
    state.finished_running.notify_all();
  }
}

// Cancels `root` and then every descendant, without recursion. The work list holds each
// descendant alive while its callbacks run, even when one of them lets go of the last token.
void cancel_all(State& root) {
  std::shared_ptr<State> pending;
  cancel_one(root, pending);
  while (pending) {
    std::shared_ptr<State> state = std::move(pending);
    pending = std::move(state->next_to_cancel);
    cancel_one(*state, pending);
  }
}

}  // namespace
}  // namespace cancel_detail

using cancel_detail::State;

struct CancelRegistration::Callback final : cancel_detail::Listener {
  Callback(std::shared_ptr<State> state, std::function<void()> run)
      : state(std::move(state)), run(std::move(run)) {}
  void on_cancel() noexcept override { run(); }

  const std::shared_ptr<State> state;  // a registration may outlive every token
  const std::function<void()> run;
};

void CancelRegistration::Unregister::operator()(Callback* callback) const noexcept {
  cancel_detail::leave(*callback->state, *callback, nullptr);
  delete callback;
}

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

CancellationToken::CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}

bool CancellationToken::is_cancelled() const {
  return state_->cancelled.load(std::memory_order_acquire);
}

void CancellationToken::cancel() const {
  // Held here, since a callback may let go of every other hold on the state, this token too.
  const std::shared_ptr<State> state = state_;
  cancel_detail::cancel_all(*state);
}

CancellationToken CancellationToken::child() const {
  auto child = std::make_shared<State>(state_);
  std::lock_guard lock(state_->mutex);
  if (state_->cancelled.load(std::memory_order_relaxed)) {
    child->cancelled.store(true, std::memory_order_release);
  } else {
    cancel_detail::link_first(state_->children, child->link);
  }
  return CancellationToken(std::move(child));
}

bool CancellationToken::wait_for(Clock::duration timeout) const {
  return wait_until(Clock::now() + timeout);
}

bool CancellationToken::wait_until(Clock::time_point deadline) const {
  std::mutex mutex;
  std::condition_variable woken;
  std::unique_lock lock(mutex);
  wait_until(woken, lock, deadline, [] { return false; });
  return is_cancelled();
}

void CancellationToken::wait() const {
  std::mutex mutex;
  std::condition_variable woken;
  std::unique_lock lock(mutex);
  wait(woken, lock, [] { return false; });
}

CancelRegistration CancellationToken::on_cancel(std::function<void()> callback) const {
  auto registered = std::make_unique<CancelRegistration::Callback>(state_, std::move(callback));
  CancelRegistration registration;
  if (cancel_detail::listen(*state_, *registered)) {
    registration.callback_.reset(registered.release());
  } else {
    registered->run();
  }
  return registration;
}

bool sleep_with_cancel(CancellationToken::Clock::duration duration,
                       const CancellationToken& token) {
  if (duration <= CancellationToken::Clock::duration::zero()) return token.is_cancelled();
  return token.wait_for(duration);
}

}  // namespace vorandel_platform
