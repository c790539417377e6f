#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deadline_watchdog.h"

namespace vorandel_agent::agent_loop {
namespace {

using namespace std::chrono_literals;
using Clock = DeadlineWatchdog::Clock;

// Arms and expects the watchdog's thread to be there (a test process has threads to spare).
DeadlineWatchdog::Id arm(Clock::time_point deadline, std::function<void()> fire) {
  auto armed = DeadlineWatchdog::instance().arm(deadline, std::move(fire));
  EXPECT_TRUE(armed) << armed.error();
  return armed ? *armed : 0;
}

// What fired, in order, and a way to wait until a given callback has.
struct Fired {
  std::mutex mutex;
  std::vector<std::string> names;

  std::function<void()> record(std::string name, std::promise<void>* done = nullptr) {
    return [this, name = std::move(name), done] {
      {
        std::lock_guard lock(mutex);
        names.push_back(name);
      }
      if (done != nullptr) done->set_value();
    };
  }
};

TEST(DeadlineWatchdog, FiresPassedDeadlinesEarliestFirstAndDropsDisarmedOnes) {
  DeadlineWatchdog& watchdog = DeadlineWatchdog::instance();
  Fired fired;
  std::promise<void> last;
  // Armed before the earlier ones: the thread sleeps towards an hour from now, and each
  // earlier deadline must wake it.
  const auto far = arm(Clock::now() + 1h, fired.record("far"));
  const auto dropped = arm(Clock::now() - 1s, fired.record("dropped"));
  watchdog.disarm(dropped);
  // "first" must be armed before "second" is due, however long a busy machine keeps this
  // thread from running between the two arms.
  const auto base = Clock::now();
  arm(base + 1s, fired.record("second", &last));
  arm(base + 5ms, fired.record("first"));
  last.get_future().wait();
  watchdog.disarm(far);
  std::lock_guard lock(fired.mutex);
  // "dropped" may have fired before its disarm: its deadline had already passed.
  std::erase(fired.names, "dropped");
  EXPECT_EQ(fired.names, (std::vector<std::string>{"first", "second"}));
}

TEST(DeadlineWatchdog, DisarmAfterFiringReturns) {
  DeadlineWatchdog& watchdog = DeadlineWatchdog::instance();
  Fired fired;
  std::promise<void> done;
  const auto id = arm(Clock::now(), fired.record("now", &done));
  done.get_future().wait();
  watchdog.disarm(id);  // already fired: nothing to wait for
  std::lock_guard lock(fired.mutex);
  EXPECT_EQ(fired.names, std::vector<std::string>{"now"});
}

#ifdef __linux__
// Waits (a minute at most) until the thread `tid` of this process has ended.
bool thread_ends(pid_t tid) {
  const std::filesystem::path task = "/proc/self/task/" + std::to_string(tid);
  for (int i = 0; i < 600 && std::filesystem::exists(task); ++i) {
    std::this_thread::sleep_for(100ms);
  }
  return !std::filesystem::exists(task);
}
#endif

// A process under a thread limit must not lose a thread to a watchdog with nothing to do.
TEST(DeadlineWatchdog, HoldsNoThreadWhileNothingIsArmedAndStartsOneForTheNextArm) {
#ifndef __linux__
  GTEST_SKIP() << "follows the watchdog's thread by its id (gettid) in /proc/self/task, which "
                  "only Linux has";
#else
  DeadlineWatchdog& watchdog = DeadlineWatchdog::instance();
  // Armed first, so that the thread, having run the second, sleeps towards it.
  const auto far = arm(Clock::now() + 1h, [] {});
  std::promise<pid_t> fired;
  arm(Clock::now(), [&fired] { fired.set_value(::gettid()); });
  const pid_t tid = fired.get_future().get();
  // Asleep towards the far deadline: its disarm leaves nothing to watch.
  watchdog.disarm(far);
  EXPECT_TRUE(thread_ends(tid)) << "the watchdog's thread outlived its last deadline";

  std::promise<void> again;
  arm(Clock::now(), [&again] { again.set_value(); });
  again.get_future().wait();
#endif
}

}  // namespace
}  // namespace vorandel_agent::agent_loop
