#include "vorandel_platform/testing/wait.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_platform::testing {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::optional<int> pid_line(std::string_view text) {
  if (text.size() < 2 || text.back() != '\n') return std::nullopt;
  int pid = 0;
  const char* end = text.data() + text.size() - 1;
  const auto [stop, error] = std::from_chars(text.data(), end, pid);
  if (error != std::errc() || stop != end || pid <= 0) return std::nullopt;
  return pid;
}

std::optional<int> pid_in(const std::filesystem::path& file) { return pid_line(read_bytes(file)); }

namespace {

// Whether another process's exited child still waits for its reaper. Only Linux shows that
// (/proc); elsewhere the system's own reaper takes up orphans at once, and a parent that a
// test starts reaps its children, so such a zombie does not last.
bool is_zombie(int pid) {
#ifdef __linux__
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the name, which is in parentheses and may hold any character.
  const auto close_paren = line.rfind(')');
  return close_paren != std::string::npos && line.size() > close_paren + 2 &&
         line[close_paren + 2] == 'Z';
#else
  (void)pid;
  return false;
#endif
}

}  // namespace

bool process_ended(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  // A child of this process that has exited waits for its reaper: looked at, not reaped.
  siginfo_t child{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &child, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      child.si_pid == pid) {
    return true;
  }
  return is_zombie(pid);
}

}  // namespace vorandel_platform::testing
