#include "vorandel_platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_platform {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
 protected:
  // A token that is cancelled already: a wait for a held lock ends at once.
  static CancellationToken cancelled() {
    CancellationToken token;
    token.cancel();
    return token;
  }

  testing::TempDir temp_{"vorandel-file-lock"};
  const fs::path path_ = temp_.path() / "config.toml.lock";
  const CancellationToken never_;
};

TEST_F(FileLockTest, OneHolderAtATimeEvenWithinOneProcess) {
  auto first = FileLock::acquire(path_, never_);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(testing::mode_of(path_), 0600u);

  // A second handle on the file, as another process opens it, waits for the holder.
  auto second = FileLock::acquire(path_, cancelled());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, ECANCELED);
  EXPECT_EQ(second.error().message(), "Operation canceled (os error 125)");

  std::optional<IoResult<FileLock>> waiter;
  std::thread waiting([&] { waiter.emplace(FileLock::acquire(path_, never_)); });
  // The holder lets go; the waiter then has it, and nobody else.
  { auto released = std::move(*first); }
  waiting.join();
  ASSERT_TRUE(*waiter) << waiter->error().message();
  EXPECT_EQ(FileLock::acquire(path_, cancelled()).error().code, ECANCELED);
}

TEST_F(FileLockTest, ALinkOrANonRegularFileIsNeverLocked) {
  const fs::path target = temp_.path() / "elsewhere";
  fs::create_symlink(target, path_);
  auto through_link = FileLock::acquire(path_, never_);
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().code, ELOOP);
  EXPECT_FALSE(fs::exists(target));  // nothing was created where the link points

  const fs::path fifo = temp_.path() / "fifo.lock";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto on_fifo = FileLock::acquire(fifo, never_);  // refused, without waiting for a reader
  ASSERT_FALSE(on_fifo);
  EXPECT_TRUE(on_fifo.error().not_regular_file);

  const fs::path dir = temp_.path() / "dir.lock";
  fs::create_directory(dir);
  EXPECT_EQ(FileLock::acquire(dir, never_).error().code, EISDIR);
}

}  // namespace
}  // namespace vorandel_platform
