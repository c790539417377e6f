#include "vorandel_platform/cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "vorandel_platform/thread.h"

namespace vorandel_platform {
namespace {

using namespace std::chrono_literals;
using Clock = CancellationToken::Clock;

// Cancels `token` from another thread after a short pause.
JoiningThread cancel_soon(const CancellationToken& token) {
  return JoiningThread(std::thread([token] {
    std::this_thread::sleep_for(50ms);
    token.cancel();
  }));
}

TEST(CancellationToken, CopiesShareOneState) {
  CancellationToken token;
  CancellationToken copy = token;
  EXPECT_FALSE(token.is_cancelled());
  copy.cancel();
  EXPECT_TRUE(token.is_cancelled());
  EXPECT_TRUE(token == copy);
  EXPECT_FALSE(token == CancellationToken());
}

TEST(CancellationToken, ParentCancelsChildrenButNotTheReverse) {
  CancellationToken root;
  CancellationToken child = root.child();
  CancellationToken sibling = root.child();
  child.cancel();
  EXPECT_TRUE(child.is_cancelled());
  EXPECT_FALSE(root.is_cancelled());
  EXPECT_FALSE(sibling.is_cancelled());
  root.cancel();
  EXPECT_TRUE(sibling.is_cancelled());
}

TEST(CancellationToken, GrandchildHearsRootWithoutTheMiddleTokenAlive) {
  CancellationToken root;
  CancellationToken grandchild = root.child().child();
  root.cancel();
  EXPECT_TRUE(grandchild.is_cancelled());
}

TEST(CancellationToken, ChildOfCancelledTokenStartsCancelled) {
  CancellationToken root;
  root.cancel();
  EXPECT_TRUE(root.child().is_cancelled());
}

TEST(CancellationToken, WaitEndsByTimeoutOrCancel) {
  CancellationToken token;
  EXPECT_FALSE(token.wait_for(20ms));
  EXPECT_FALSE(sleep_with_cancel(0ms, token));

  auto start = Clock::now();
  auto canceller = cancel_soon(token);
  EXPECT_TRUE(token.wait_for(60s));
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(sleep_with_cancel(60s, token));  // already cancelled: at once
}

TEST(CancellationToken, CancelWakesEveryKindOfTokenWait) {
  struct Case {
    const char* name;
    std::function<void(const CancellationToken&)> wait;
  };
  const Case cases[] = {
      {"wait_for", [](const CancellationToken& t) { EXPECT_TRUE(t.wait_for(60s)); }},
      {"wait_until",
       [](const CancellationToken& t) { EXPECT_TRUE(t.wait_until(Clock::now() + 60s)); }},
      {"wait", [](const CancellationToken& t) { t.wait(); }},
      {"sleep_with_cancel",
       [](const CancellationToken& t) { EXPECT_TRUE(sleep_with_cancel(60s, t)); }},
      {"child wait", [](const CancellationToken& t) { EXPECT_TRUE(t.child().wait_for(60s)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CancellationToken token;
    auto start = Clock::now();
    auto canceller = cancel_soon(token);
    c.wait(token);
    EXPECT_LT(Clock::now() - start, 2s);
  }
}

TEST(CancellationToken, OnCancelRunsOnceAndUnregistersByScope) {
  CancellationToken token;
  std::atomic<int> kept{0};
  std::atomic<int> dropped{0};
  auto registration = token.on_cancel([&] { ++kept; });
  { auto gone = token.on_cancel([&] { ++dropped; }); }
  token.cancel();
  token.cancel();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);

  int late = 0;
  auto immediate = token.on_cancel([&] { ++late; });
  EXPECT_EQ(late, 1);  // already cancelled: runs at once
}

TEST(CancellationToken, OnCancelRunsForParentCancel) {
  CancellationToken root;
  CancellationToken child = root.child();
  std::atomic<bool> ran{false};
  auto registration = child.on_cancel([&] { ran = true; });
  JoiningThread(std::thread([root] { root.cancel(); })).join();
  EXPECT_TRUE(ran);
}

// A condition wait of either form, on either kind of condition variable: the predicate, the
// deadline or a cancel ends it, and the result is the predicate as it then stands.
template <class Condition>
void check_condition_waits() {
  struct Case {
    const char* name;
    bool cancelled_before = false;
    bool ready_before = false;
    bool ready_later = false;    // another thread makes the predicate hold
    bool cancel_later = false;   // another thread cancels the token's parent
    bool with_deadline = false;  // 20 ms away, unless another thread acts
    bool expected = false;
  };
  const Case cases[] = {
      {.name = "holds already, cancelled",
       .cancelled_before = true,
       .ready_before = true,
       .expected = true},
      {.name = "cancelled already", .cancelled_before = true},
      {.name = "made to hold", .ready_later = true, .expected = true},
      {.name = "made to hold, deadline",
       .ready_later = true,
       .with_deadline = true,
       .expected = true},
      {.name = "cancelled", .cancel_later = true},
      {.name = "cancelled, deadline", .cancel_later = true, .with_deadline = true},
      {.name = "deadline passes", .with_deadline = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CancellationToken parent;
    CancellationToken token = parent.child();
    if (c.cancelled_before) token.cancel();
    std::mutex mutex;
    Condition changed;
    bool ready = c.ready_before;
    JoiningThread helper;
    if (c.ready_later || c.cancel_later) {
      helper = JoiningThread(std::thread([&] {
        std::this_thread::sleep_for(20ms);
        if (c.cancel_later) parent.cancel();
        {
          std::lock_guard held(mutex);
          ready = c.ready_later;
        }
        changed.notify_all();
      }));
    }
    const auto deadline = Clock::now() + (c.ready_later || c.cancel_later ? 60s : 20ms);
    std::unique_lock lock(mutex);
    const bool held = c.with_deadline
                          ? token.wait_until(changed, lock, deadline, [&] { return ready; })
                          : token.wait(changed, lock, [&] { return ready; });
    EXPECT_EQ(held, c.expected);
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_LT(Clock::now(), deadline + 10s);
    EXPECT_EQ(token.is_cancelled(), c.cancelled_before || c.cancel_later);
    lock.unlock();
  }
}

TEST(CancellationToken, ConditionWaitsEndByPredicateDeadlineOrCancel) {
  {
    SCOPED_TRACE("condition_variable");
    check_condition_waits<std::condition_variable>();
  }
  {
    SCOPED_TRACE("condition_variable_any");
    check_condition_waits<std::condition_variable_any>();
  }
}

// A cancel that lands while the wait is awake, after its look at the token: here while the
// predicate runs, which comes between that look and the sleep, as in the standard waits. The
// predicate then either still fails, and the wait must not sleep through the cancel, or
// holds, and the wait must end although the cancel's wake-up is waiting for its mutex.
TEST(CancellationToken, ConditionWaitHearsACancelBetweenItsLookAndItsSleep) {
  for (const bool holds : {false, true}) {
    SCOPED_TRACE(holds ? "the predicate holds" : "the predicate fails");
    CancellationToken token;
    std::mutex mutex;
    std::condition_variable_any changed;
    bool armed = false;
    bool fired = false;
    JoiningThread canceller;
    auto pred = [&] {
      if (!armed) return fired && holds;
      armed = false;
      fired = true;
      canceller = JoiningThread(std::thread([token] { token.cancel(); }));
      while (!token.is_cancelled()) std::this_thread::yield();
      // A wake-up that did not wait for the mutex would be over by now, unheard.
      std::this_thread::sleep_for(20ms);
      return holds;
    };
    JoiningThread armer(std::thread([&] {
      std::this_thread::sleep_for(20ms);  // the wait sleeps by now, most likely
      {
        std::lock_guard held(mutex);
        armed = true;
      }
      changed.notify_all();
    }));
    std::unique_lock lock(mutex);
    const auto start = Clock::now();
    EXPECT_EQ(token.wait_until(changed, lock, start + 60s, pred), holds);
    EXPECT_LT(Clock::now() - start, 30s);
    lock.unlock();
  }
}

void spin(int rounds) {
  for (int i = 0; i < rounds; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Under load: the cancel, and in every other round a notification that makes the predicate
// hold, land at random moments around the wait.
TEST(CancellationToken, ConditionWaitNeverMissesACancel) {
  std::mt19937 random(58);
  for (int round = 0; round < 500; ++round) {
    CancellationToken token;
    std::mutex mutex;
    std::condition_variable_any changed;
    bool ready = false;
    const int cancel_after = static_cast<int>(random() % 3000);
    const int ready_after = static_cast<int>(random() % 3000);
    JoiningThread canceller(std::thread([&] {
      spin(cancel_after);
      token.cancel();
    }));
    JoiningThread notifier;
    if (round % 2 == 1) {
      notifier = JoiningThread(std::thread([&] {
        spin(ready_after);
        {
          std::lock_guard held(mutex);
          ready = true;
        }
        changed.notify_all();
      }));
    }
    std::unique_lock lock(mutex);
    const auto start = Clock::now();
    const bool held = token.wait_until(changed, lock, start + 60s, [&] { return ready; });
    ASSERT_LT(Clock::now() - start, 30s) << "round " << round;
    EXPECT_EQ(held, ready);
    if (!held) EXPECT_TRUE(token.is_cancelled());
  }
}

TEST(CancellationToken, DestroyingARegistrationWaitsForItsRunningCallback) {
  CancellationToken token;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  auto registration = token.on_cancel([&] {
    started = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  JoiningThread canceller(std::thread([token] { token.cancel(); }));
  while (!started) std::this_thread::yield();
  registration.reset();
  EXPECT_TRUE(finished);
}

// A callback may end its own registration and let go of the last token: the cancel that
// runs it neither waits for itself nor touches what is gone.
TEST(CancellationToken, CallbackMayEndItsRegistrationAndToken) {
  for (const bool through_parent : {false, true}) {
    SCOPED_TRACE(through_parent ? "cancelled through its parent" : "cancelled itself");
    CancellationToken root;
    auto token = std::make_optional(root.child());
    bool ran = false;
    CancelRegistration registration;
    registration = token->on_cancel([&] {
      ran = true;
      token.reset();
      registration.reset();
    });
    if (through_parent) {
      root.cancel();
    } else {
      token->cancel();
    }
    EXPECT_TRUE(ran);
    EXPECT_FALSE(token);
  }
}

TEST(CancellationToken, LongLineOfDescendantsHearsTheRoot) {
  CancellationToken root;
  CancellationToken leaf = root;
  for (int i = 0; i < 10000; ++i) leaf = leaf.child();
  int ran = 0;
  auto registration = leaf.on_cancel([&] { ++ran; });
  root.cancel();
  EXPECT_TRUE(leaf.is_cancelled());
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace vorandel_platform
