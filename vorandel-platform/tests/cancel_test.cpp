#include "vorandel_platform/cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vorandel_platform {
namespace {

using namespace std::chrono_literals;
using Clock = CancellationToken::Clock;

// Cancels `token` from another thread after a short pause.
std::jthread cancel_soon(const CancellationToken& token) {
  return std::jthread([token] {
    std::this_thread::sleep_for(50ms);
    token.cancel();
  });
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
  std::jthread canceller([root] { root.cancel(); });
  canceller.join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vorandel_platform
