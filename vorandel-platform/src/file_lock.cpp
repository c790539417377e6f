#include "vorandel_platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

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
  // O_NONBLOCK: a FIFO planted at the path must not hold the open forever.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) return Failure{io_error_from_errno(errno)};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Failure{io_error_from_errno(errno)};
  if (!S_ISREG(info.st_mode)) return Failure{io_error_from_errno(EINVAL)};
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
