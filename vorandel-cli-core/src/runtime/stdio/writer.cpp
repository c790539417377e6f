#include "runtime/stdio/writer.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace vorandel_cli_core::runtime::stdio {
namespace {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or failing output is ignored; the server goes on
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void run_writer(vorandel_platform::Receiver<std::string> lines, int fd,
                vorandel_platform::CancellationToken stop) {
  std::string batch;
  auto append = [&batch](std::string&& line) {
    batch += line;
    batch += '\n';
  };
  while (true) {
    auto line = lines.recv(stop);
    if (!line) {
      if (line.error().kind == vorandel_platform::RecvError::Kind::Cancelled) {
        lines.close();  // late lines of abandoned tasks are dropped
        batch.clear();
        while (auto rest = lines.try_recv()) append(std::move(*rest));
        write_all(fd, batch);
      }
      return;
    }
    batch.clear();
    append(std::move(*line));
    while (auto more = lines.try_recv()) append(std::move(*more));
    write_all(fd, batch);
  }
}

}  // namespace vorandel_cli_core::runtime::stdio
