// Pipes, and the wake-up made of one.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "vorandel_platform/os.h"

namespace vorandel_platform::os {
namespace {

bool add_status_flag(int fd, int flag) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | flag) == 0;
}

}  // namespace

OsResult<Pipe> open_pipe() {
  int fds[2];
#ifdef __APPLE__
  if (::pipe(fds) != 0) return Failure{errno};
  Pipe made{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (::fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0) {
    return Failure{errno};
  }
  return made;
#else
  if (::pipe2(fds, O_CLOEXEC) != 0) return Failure{errno};
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
#endif
}

OsResult<WakeUp> WakeUp::open() {
  auto pipe = open_pipe();
  if (!pipe) return Failure{pipe.error()};
  // Neither end ever blocks: a notify() that finds the pipe full finds it readable already,
  // and drain() stops once it is empty.
  if (!add_status_flag(pipe->read.get(), O_NONBLOCK) ||
      !add_status_flag(pipe->write.get(), O_NONBLOCK)) {
    return Failure{errno};
  }
  return WakeUp(std::move(pipe->read), std::move(pipe->write));
}

void WakeUp::notify() const {
  // Called from cancellation callbacks, in the middle of someone else's work: errno stays.
  const int saved = errno;
  const char byte = 1;
  while (::write(write_.get(), &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

void WakeUp::drain() const {
  char bytes[64];
  while (true) {
    const ssize_t got = ::read(read_.get(), bytes, sizeof bytes);
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    return;  // empty (EAGAIN)
  }
}

}  // namespace vorandel_platform::os
