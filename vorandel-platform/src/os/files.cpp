// File times and flushes to the disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "vorandel_platform/os.h"

namespace vorandel_platform::os {

FileTime modification_time(const struct stat& info) {
#ifdef __APPLE__
  return {info.st_mtimespec.tv_sec, info.st_mtimespec.tv_nsec};
#else
  return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
#endif
}

FileTime status_change_time(const struct stat& info) {
#ifdef __APPLE__
  return {info.st_ctimespec.tv_sec, info.st_ctimespec.tv_nsec};
#else
  return {info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
#endif
}

SystemTime to_system_time(FileTime time) {
  return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
      std::chrono::seconds(time.seconds) + std::chrono::nanoseconds(time.nanoseconds)));
}

OsResult<void> flush_to_disk(int fd, FlushScope scope) {
#ifdef __APPLE__
  // F_FULLFSYNC writes the file's status too, whatever the scope. A file system that cannot
  // do it (some network ones) refuses, and fsync is then the most it offers.
  (void)scope;
  if (::fcntl(fd, F_FULLFSYNC) == 0 || ::fsync(fd) == 0) return {};
#else
  if ((scope == FlushScope::Data ? ::fdatasync(fd) : ::fsync(fd)) == 0) return {};
#endif
  return Failure{errno};
}

}  // namespace vorandel_platform::os
