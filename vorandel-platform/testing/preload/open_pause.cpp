// Preloaded into a program under test (LD_PRELOAD): right after its first `openat` of the
// file VORANDEL_TEST_PAUSE_FILE (through any path, links included), the program stops until
// the test lets it go, so that the test can change the file system at that point of its
// work. It meets the test at two FIFOs in VORANDEL_TEST_PAUSE_DIR: it writes one byte into
// "stopped", then waits until the test has opened and closed "resume".

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

std::atomic<bool> stopped_once{false};

OpenAt next_openat() {
  static const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  return next;
}

// Whether `fd` is open on the file the test watches, as that file is now.
bool is_watched(int fd) {
  const char* file = std::getenv("VORANDEL_TEST_PAUSE_FILE");
  struct stat watched {};
  struct stat opened {};
  return file != nullptr && ::stat(file, &watched) == 0 && ::fstat(fd, &opened) == 0 &&
         watched.st_dev == opened.st_dev && watched.st_ino == opened.st_ino;
}

void meet_test() {
  const char* dir = std::getenv("VORANDEL_TEST_PAUSE_DIR");
  if (dir == nullptr) return;
  char byte = 0;
  const int stopped =
      next_openat()(AT_FDCWD, (std::string(dir) + "/stopped").c_str(), O_WRONLY | O_CLOEXEC);
  if (stopped < 0) return;
  const bool told = ::write(stopped, &byte, 1) == 1;
  ::close(stopped);
  if (!told) return;
  const int resume =
      next_openat()(AT_FDCWD, (std::string(dir) + "/resume").c_str(), O_RDONLY | O_CLOEXEC);
  if (resume < 0) return;
  while (::read(resume, &byte, 1) > 0) {
  }
  ::close(resume);
}

}  // namespace

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  const int fd = next_openat()(dir_fd, path, flags, mode);
  if (fd >= 0 && !stopped_once.load() && is_watched(fd) && !stopped_once.exchange(true)) {
    meet_test();
  }
  return fd;
}
