#include "vorandel_platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vorandel_platform {
namespace {

// Holders keep the lock for one load-change-save, a few milliseconds: a waiter
// looks again soon, and never sleeps long enough to be passed over for good by
// a holder that takes the lock back at once.
constexpr std::chrono::milliseconds kFirstLockRetry{1};
constexpr std::chrono::milliseconds kLongestLockRetry{10};

}  // namespace

IoResult<FileLock> FileLock::acquire(const std::filesystem::path& path,
                                     const CancellationToken& cancel) {
  // Never waits on a FIFO planted at the path, and locks nothing but a regular file.
  auto opened = open_regular_file(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600);
  if (!opened) return Failure{std::move(opened).error()};
  UniqueFd fd = std::move(*opened);
  // flock has no wait that a token can end, so the wait is a series of tries.
  CancellationToken::Clock::duration retry = kFirstLockRetry;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Failure{io_error_from_errno(errno)};
    if (sleep_with_cancel(retry, cancel)) return Failure{io_error_from_errno(ECANCELED)};
    retry = std::min<CancellationToken::Clock::duration>(retry * 2, kLongestLockRetry);
  }
  return FileLock(std::move(fd));
}

}  // namespace vorandel_platform
