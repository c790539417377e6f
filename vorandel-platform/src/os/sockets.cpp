// TCP sockets that neither leak into children nor raise SIGPIPE.

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

#include "vorandel_platform/os.h"

namespace vorandel_platform::os {
namespace {

#ifdef __APPLE__
// No SOCK_CLOEXEC or MSG_NOSIGNAL here: the socket itself is marked, right after it is made.
bool mark_socket(int fd) {
  const int on = 1;
  return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) == 0;
}
#endif

}  // namespace

OsResult<UniqueFd> open_stream_socket(int family) {
#ifdef __APPLE__
  UniqueFd made(::socket(family, SOCK_STREAM, 0));
  if (!made || !mark_socket(made.get())) return Failure{errno};
#else
  UniqueFd made(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!made) return Failure{errno};
#endif
  return made;
}

OsResult<UniqueFd> accept_connection(int listener) {
#ifdef __APPLE__
  UniqueFd accepted(::accept(listener, nullptr, nullptr));
  if (!accepted || !mark_socket(accepted.get())) return Failure{errno};
#else
  UniqueFd accepted(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!accepted) return Failure{errno};
#endif
  return accepted;
}

ssize_t send_without_sigpipe(int socket, const char* data, std::size_t size) {
#ifdef __APPLE__
  return ::send(socket, data, size, 0);  // marked SO_NOSIGPIPE
#else
  return ::send(socket, data, size, MSG_NOSIGNAL);
#endif
}

}  // namespace vorandel_platform::os
