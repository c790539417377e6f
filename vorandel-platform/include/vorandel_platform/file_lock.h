#pragma once

// An exclusive advisory lock on a lock file, for read-change-write sequences
// that several processes run on one file. It is the kernel's flock: it ends
// with the descriptor, also when its holder dies, so a crash never leaves it
// taken. Two handles in one process exclude each other as two processes do.
//
//   auto lock = FileLock::acquire(dir / "config.toml.lock", cancel);
//   if (!lock) return Failure{lock.error()};
//   ... load, change, save ...            // released when `lock` leaves scope

#include <filesystem>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_platform {

class FileLock {
 public:
  // Opens the lock file at `path`, creating it (0600) when missing but never
  // through a symbolic link, and takes the lock, waiting while another holder
  // has it. The wait ends with ECANCELED ("Operation canceled (os error 125)")
  // when `cancel` fires first. Anything but a regular file there is refused.
  static IoResult<FileLock> acquire(const std::filesystem::path& path,
                                    const CancellationToken& cancel);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace vorandel_platform
