#include "vorandel_platform/cancel.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace vorandel_platform {

struct CancellationToken::State {
  // Forwards a parent's cancellation to a child's source. A plain function object (not a
  // lambda) so that the stop_callback type can be named below.
  struct Forward {
    std::stop_source target;
    void operator()() noexcept { target.request_stop(); }
  };

  std::stop_source source;
  // A child keeps its parent's state alive, so a grandchild still hears a cancel of
  // the root when nobody holds the child in between.
  std::shared_ptr<State> parent;
  // Registered on the parent; unregistered when this state dies.
  std::optional<std::stop_callback<Forward>> link;
};

CancelRegistration::~CancelRegistration() = default;

void CancelRegistration::reset() { callback_.reset(); }

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

CancellationToken::CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}

bool CancellationToken::is_cancelled() const { return state_->source.stop_requested(); }

void CancellationToken::cancel() const { state_->source.request_stop(); }

CancellationToken CancellationToken::child() const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  // Runs at once when this token is already cancelled.
  child->link.emplace(state_->source.get_token(), State::Forward{child->source});
  return CancellationToken(std::move(child));
}

bool CancellationToken::wait_for(Clock::duration timeout) const {
  return wait_until(Clock::now() + timeout);
}

bool CancellationToken::wait_until(Clock::time_point deadline) const {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  return cv.wait_until(lock, stop_token(), deadline, [] { return false; }) ||
         is_cancelled();
}

void CancellationToken::wait() const {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  cv.wait(lock, stop_token(), [] { return false; });
}

CancelRegistration CancellationToken::on_cancel(std::function<void()> callback) const {
  CancelRegistration registration;
  registration.callback_ =
      std::make_unique<CancelRegistration::Callback>(stop_token(), std::move(callback));
  return registration;
}

std::stop_token CancellationToken::stop_token() const { return state_->source.get_token(); }

bool sleep_with_cancel(CancellationToken::Clock::duration duration,
                       const CancellationToken& token) {
  if (duration <= CancellationToken::Clock::duration::zero()) return token.is_cancelled();
  return token.wait_for(duration);
}

}  // namespace vorandel_platform
