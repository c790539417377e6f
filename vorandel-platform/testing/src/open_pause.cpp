/*
 * Runs the test's side of a handshake over two FIFOs: the program writes a byte into "stopped",
 * then blocks on "resume" until the test opens and closes it. wait_stopped() must return true
 * before resume() does anything.
 */
#include "vorandel_platform/testing/open_pause.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "vorandel_platform/testing/fifo.h"

namespace vorandel_platform::testing {

OpenPause::OpenPause(std::filesystem::path file, std::filesystem::path dir)
    : file_(std::move(file)), dir_(std::move(dir)) {
  std::filesystem::create_directories(dir_);
  make_fifo(dir_ / "stopped");
  make_fifo(dir_ / "resume");
  // Without O_NONBLOCK this open would wait for a writer.
  stopped_ = ::open((dir_ / "stopped").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

OpenPause::~OpenPause() {
  resume();
  if (stopped_ >= 0) ::close(stopped_);
}

std::vector<std::pair<std::string, std::string>> OpenPause::env() const {
  return {{"LD_PRELOAD", VORANDEL_OPEN_PAUSE_LIBRARY},
          {"VORANDEL_TEST_PAUSE_FILE", file_.string()},
          {"VORANDEL_TEST_PAUSE_DIR", dir_.string()},
          // The sanitizer's runtime need not come first: the library only forwards to it.
          {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

bool OpenPause::wait_stopped(std::chrono::seconds patience) {
  pollfd fd{stopped_, POLLIN, 0};
  char byte = 0;
  waiting_ = stopped_ >= 0 && ::poll(&fd, 1, static_cast<int>(patience.count() * 1000)) == 1 &&
             ::read(stopped_, &byte, 1) == 1;
  return waiting_;
}

void OpenPause::resume() {
  // With no stopped program, the blocking open below could wait forever for a reader.
  if (!waiting_) return;
  waiting_ = false;
  // The program opens its end right after it has written into "stopped".
  const int resume = ::open((dir_ / "resume").c_str(), O_WRONLY | O_CLOEXEC);
  // Closing without writing gives the program end of file, which ends its wait.
  if (resume >= 0) ::close(resume);
}

}  // namespace vorandel_platform::testing
