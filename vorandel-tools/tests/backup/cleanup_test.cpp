/*
 * Checks which checkpoint sessions the clean-up removes and when its loop runs a scan. The folder
 * tests build session trees with modification times set by hand, scan them with a chosen present
 * time where the call takes one, and look at what is left on disk. The schedule tests run the
 * timer and the loop with a cancellation token and count the scans. Files must be in place before
 * times are set, because creating an entry renews the time of the folder that holds it.
 */
#include "vorandel_tools/backup/cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "backup/gc_loop.h"
#include "scoped_env.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_tools::backup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vorandel_platform::CancellationToken;
using vorandel_platform::SystemTime;

constexpr std::chrono::seconds kWeek{604800};
// The system clock's finest step: a nanosecond with libstdc++, a microsecond with libc++.
constexpr SystemTime::duration kTick{1};

// Sets the modification time of the entry itself (a link is not followed).
void set_time(const fs::path& path, SystemTime time) {
  const auto since_epoch = time.time_since_epoch();
  // Rounding down keeps the remainder from going negative for times before 1970: -0.25 s splits
  // into -1 s and 750000000 ns, and utimensat wants a nanosecond part from 0 to 999999999.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const long nanoseconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  const struct timespec times[2] = {{seconds.count(), nanoseconds}, {seconds.count(), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class CleanupTest : public ::testing::Test {
 protected:
  // A session folder holding a turn with a manifest and a backup, every entry
  // dated `time` (the session folder's own time is left as it is).
  fs::path session(const std::string& workspace, const std::string& name, SystemTime time) const {
    const fs::path dir = root_ / workspace / name;
    fs::create_directories(dir / "turn-1" / "originals");
    vorandel_platform::testing::write_bytes(dir / "turn-1" / "manifest.json", "{}");
    vorandel_platform::testing::write_bytes(dir / "turn-1" / "originals" / "1.bak", "x");
    for (const fs::path& entry :
         {dir / "turn-1" / "originals" / "1.bak", dir / "turn-1" / "originals",
          dir / "turn-1" / "manifest.json", dir / "turn-1"}) {
      set_time(entry, time);
    }
    return dir;
  }

  vorandel_platform::testing::TempDir temp_{"vorandel-gc"};
  const fs::path base_ = fs::canonical(temp_.path());
  const fs::path root_ = base_ / ".vorandel" / "checkpoints";
  const SystemTime now_ = SystemTime(std::chrono::seconds(1700000000));
};

// Age is measured against the newest entry inside a session, and only an age above the limit
// counts: a week and one tick goes, exactly a week stays. A session without entries has no age and
// is kept.
TEST_F(CleanupTest, RemovesSessionsIdleLongerThanAWeekAndEmptyWorkspaces) {
  const fs::path stale = session("ws1", "stale", now_ - kWeek - kTick);
  const fs::path exact = session("ws1", "exact", now_ - kWeek);
  const fs::path fresh = session("ws1", "fresh", now_ - 1h);
  const fs::path future = session("ws1", "future", now_ + 24h);
  const fs::path empty = root_ / "ws1" / "empty";
  fs::create_directories(empty);
  set_time(empty, now_ - 30 * 24h);  // its own time does not count
  // One old entry beside a fresh one keeps the session.
  const fs::path mixed = session("ws1", "mixed", now_ - 30 * 24h);
  vorandel_platform::testing::write_bytes(mixed / "turn-1" / "originals" / "2.bak", "y");
  set_time(mixed / "turn-1" / "originals" / "2.bak", now_ - 1s);
  // Adding 2.bak renewed this folder's time; with it set back, the backup file alone is what keeps
  // the session.
  set_time(mixed / "turn-1" / "originals", now_ - 30 * 24h);
  const fs::path only_stale = session("ws2", "s", now_ - 30 * 24h);
  vorandel_platform::testing::write_bytes(root_ / "file-in-root", "kept");
  vorandel_platform::testing::write_bytes(root_ / "ws1" / "file-in-workspace", "kept");
  fs::create_directories(root_ / "ws3");  // already empty

  auto removed = gc_sessions_under(root_, kWeek, now_);
  ASSERT_TRUE(removed) << removed.error().message();
  // Counted are stale and the one session of ws2. Removing ws3, which held no session, adds
  // nothing.
  EXPECT_EQ(*removed, 2u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(root_ / "ws2"));
  EXPECT_FALSE(fs::exists(root_ / "ws3"));
  for (const fs::path& kept : {exact, fresh, future, empty, mixed, root_ / "file-in-root",
                               root_ / "ws1" / "file-in-workspace"}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  // A week after its time, a future session goes too.
  auto later = gc_sessions_under(root_, kWeek, now_ + 24h + kWeek + kTick);
  ASSERT_TRUE(later);
  EXPECT_FALSE(fs::exists(future));
  EXPECT_TRUE(fs::exists(empty));
}

TEST_F(CleanupTest, NewestTimeBelowAFolder) {
  const fs::path dir = base_ / "tree";
  EXPECT_EQ(newest_mtime_in_dir(dir), std::nullopt);  // cannot be listed
  fs::create_directories(dir / "a" / "b");
  EXPECT_EQ(newest_mtime_in_dir(dir / "a" / "b"), std::nullopt);  // nothing inside
  vorandel_platform::testing::write_bytes(dir / "a" / "b" / "deep.txt", "x");
  fs::create_directories(base_ / "target");
  vorandel_platform::testing::write_bytes(base_ / "target" / "newer.txt", "x");
  fs::create_directory_symlink(base_ / "target", dir / "link");

  // The newest entry lies deepest and the folders above it are older, so a search that skipped old
  // folders would miss it.
  set_time(dir / "a" / "b" / "deep.txt", now_ - 1h);
  set_time(dir / "a" / "b", now_ - 3h);
  set_time(dir / "a", now_ - 4h);
  set_time(dir / "link", now_ - 5h);
  set_time(base_ / "target" / "newer.txt", now_);  // behind a link: not counted
  set_time(dir, now_);                             // the folder's own time: not counted
  EXPECT_EQ(newest_mtime_in_dir(dir), now_ - 1h);
}

TEST_F(CleanupTest, ScanOfTheHomeCheckpointRoot) {
  testing::ScopedEnv home("HOME", base_.c_str());
  auto nothing = gc_old_sessions(kWeek);
  ASSERT_TRUE(nothing);  // no root yet
  EXPECT_EQ(*nothing, 0u);

  // gc_old_sessions takes no present time, so this session is dated by the system clock and not by
  // now_.
  const fs::path old = session("ws", "old", std::chrono::system_clock::now() - 30 * 24h);
  auto removed = gc_old_sessions(kWeek);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, 1u);
  EXPECT_FALSE(fs::exists(old));

  // Naming a missing root directly is an error, while the scan of the home root above took it as
  // nothing to do.
  auto missing = gc_sessions_under(base_ / "missing", kWeek, now_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST(GcScheduleTest, FirstTickIsIgnoredAndMissedTicksComeAtOnce) {
  const auto period = 1h;
  // Ticks at start and at 1, 2 and 3 hours after it are already due. The first brings no scan; the
  // other three do, and each sees the tick after its own, which gives 2, 3 and 4 periods in the
  // expected list.
  const auto start = PeriodicTimer::Clock::now() - 3 * period;
  PeriodicTimer timer(period, start);
  CancellationToken stop;
  std::vector<PeriodicTimer::Clock::time_point> scans;  // the next tick due at each scan
  run_gc_loop(timer, stop, [&] {
    scans.push_back(timer.next_due());
    // Without this the loop would go on to wait for the tick 4 hours after start.
    if (scans.size() == 3) stop.cancel();
  });
  EXPECT_EQ(scans, (std::vector{start + 2 * period, start + 3 * period, start + 4 * period}));
}

TEST(GcScheduleTest, NoScanBeforeTheFirstPeriodHasPassed) {
  PeriodicTimer timer(kGcPeriod);
  CancellationToken stop;
  int scans = 0;
  std::thread loop([&] { run_gc_loop(timer, stop, [&] { ++scans; }); });
  stop.cancel();
  // The count may be read only after the join, as the loop's thread could otherwise still write
  // it.
  loop.join();
  EXPECT_EQ(scans, 0);

  PeriodicTimer cancelled(1h, PeriodicTimer::Clock::now() - 2h);
  EXPECT_FALSE(cancelled.tick(stop));  // due, but stopped first
}

TEST(GcScheduleTest, TheTaskStopsWhenItsHandleGoes) {
  vorandel_platform::testing::TempDir home_dir("vorandel-gc-home");
  // HOME points to an empty folder before the task starts, which keeps it away from real
  // checkpoints.
  testing::ScopedEnv home("HOME", home_dir.path().c_str());
  { GcTask task = spawn_gc_task(); }
  GcTask none;
}

}  // namespace
}  // namespace vorandel_tools::backup
