/*
 * Spawns tasks on a registry and checks how they end: by finishing, by cancellation through their
 * token, by an escaping exception, or detached. Each task receives a token derived from the
 * registry's root, and the returned handle can outlive the registry.
 */
#include "vorandel_platform/task_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace vorandel_platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TaskRegistry, TracksTasksUntilTheyEnd) {
  TaskRegistry tasks;
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tasks.spawn([&](const CancellationToken&) { ++done; }));
  }
  EXPECT_TRUE(tasks.wait_all_until(Clock::now() + 10s));
  EXPECT_EQ(done, 3);
  EXPECT_EQ(tasks.size(), 0u);
}

TEST(TaskRegistry, DrainThenCancelTheRest) {
  TaskRegistry tasks;
  auto quick = *tasks.spawn([](const CancellationToken&) {});
  auto slow = *tasks.spawn([](const CancellationToken& token) { token.wait(); });
  ASSERT_TRUE(quick.wait_until(Clock::now() + 60s));  // however late its thread got to run
  // slow waits on its token, so this times out and returns false, having dropped the finished task
  // from the count.
  EXPECT_FALSE(tasks.wait_all_until(Clock::now() + 100ms));
  EXPECT_TRUE(quick.is_finished());
  EXPECT_FALSE(slow.is_finished());
  EXPECT_EQ(tasks.size(), 1u);  // the finished one was collected

  tasks.cancel_all();
  EXPECT_TRUE(slow.wait_until(Clock::now() + 10s));
  // cancel_all reaches the running task's token but leaves the root uncancelled.
  EXPECT_FALSE(tasks.root().is_cancelled());
}

TEST(TaskRegistry, TaskTokensAreChildrenOfTheRoot) {
  CancellationToken root;
  TaskRegistry tasks(root);
  auto task = *tasks.spawn([](const CancellationToken& token) { token.wait(); });
  root.cancel();
  EXPECT_TRUE(task.wait_until(Clock::now() + 10s));
  EXPECT_TRUE(task.token().is_cancelled());
}

TEST(TaskRegistry, EscapedExceptionOnlyEndsTheTask) {
  TaskRegistry tasks;
  auto task = *tasks.spawn([](const CancellationToken&) { throw std::runtime_error("boom"); });
  EXPECT_TRUE(task.wait_until(Clock::now() + 10s));
}

TEST(TaskRegistry, DestructorCancelsAndJoins) {
  // Declared outside the block so that it outlives the task. The destructor joins, so the write is
  // complete before the check.
  std::atomic<bool> saw_cancel{false};
  {
    TaskRegistry tasks;
    ASSERT_TRUE(tasks.spawn([&](const CancellationToken& token) {
      token.wait();
      saw_cancel = true;
    }));
  }
  EXPECT_TRUE(saw_cancel);
}

TEST(TaskRegistry, DetachedTasksRunOn) {
  std::atomic<bool> finished{false};
  CancellationToken release;
  TaskHandle handle = [&] {
    TaskRegistry tasks;
    auto h = *tasks.spawn([&finished, release](const CancellationToken&) {
      release.wait();
      finished = true;
    });
    // The task waits on release, not on its own token. Without this call the destructor would join
    // a task that nothing has released yet, and the test would hang.
    tasks.detach_all();
    return h;
  }();
  EXPECT_FALSE(handle.token().is_cancelled());
  release.cancel();
  EXPECT_TRUE(handle.wait_until(Clock::now() + 10s));
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace vorandel_platform
