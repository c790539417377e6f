#include "vorandel_platform/testing/fifo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorandel_platform::testing {

void make_fifo(const std::filesystem::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

void release_fifos(const std::vector<std::filesystem::path>& fifos) {
  // A writer let through may write after the read end is closed again: that must fail its
  // write, not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  for (const auto& fifo : fifos) {
    // O_NONBLOCK: opening the read end never waits, and the write end fails at once (ENXIO)
    // unless someone is waiting to read, whom it then lets through.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    if (reader >= 0) {
      char buffer[65536];
      while (::read(reader, buffer, sizeof buffer) > 0) {
      }
      ::close(reader);
    }
  }
}

}  // namespace vorandel_platform::testing
