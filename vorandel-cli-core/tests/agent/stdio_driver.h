#pragma once

// Drives a running `vorandel stdio` line by line over pipes, for end-to-end tests
// that must answer the server while a request runs (host tools, cancellation).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorandel_platform/os.h"

extern char** environ;

namespace vorandel_cli_core::testing {

class StdioDriver {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `argv` with exactly `env`; stderr goes to `stderr_file`.
  StdioDriver(const std::vector<std::string>& argv,
              const std::vector<std::pair<std::string, std::string>>& env,
              const std::filesystem::path& stderr_file) {
    // A server that ended (crashed) fails the next send instead of ending the test program.
    ::signal(SIGPIPE, SIG_IGN);
    auto in = vorandel_platform::os::open_pipe();
    auto out = vorandel_platform::os::open_pipe();
    if (!in || !out) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in->read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& text : env_texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    input_ = in->write.release();
    output_ = out->read.release();
  }

  ~StdioDriver() {
    close_input();
    if (pid_ > 0) {
      if (!wait_exit(std::chrono::seconds(30))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (output_ >= 0) ::close(output_);
  }

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

  bool send(const std::string& line) {
    std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next output line, or nothing when the output ended or the time ran out.
  std::optional<std::string> next_line(std::chrono::seconds patience = std::chrono::seconds(90)) {
    auto deadline = Clock::now() + patience;
    while (true) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || output_ < 0) return std::nullopt;
      pollfd fd{output_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) {
        ::close(output_);
        output_ = -1;
        continue;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Lines up to and including the first that contains `needle`.
  std::vector<std::string> lines_until(const std::string& needle) {
    std::vector<std::string> lines;
    while (auto line = next_line()) {
      lines.push_back(*line);
      if (line->find(needle) != std::string::npos) break;
    }
    return lines;
  }

  // Lines until each of `needles` has been contained in one of them. Replies answered in
  // the read loop and the lines a running task writes may come in either order.
  std::vector<std::string> lines_until_all(const std::vector<std::string>& needles) {
    std::vector<std::string> lines;
    std::vector<bool> seen(needles.size(), false);
    while (std::find(seen.begin(), seen.end(), false) != seen.end()) {
      auto line = next_line();
      if (!line) break;
      for (std::size_t i = 0; i < needles.size(); ++i) {
        if (line->find(needles[i]) != std::string::npos) seen[i] = true;
      }
      lines.push_back(*line);
    }
    return lines;
  }

  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Waits for the process to end; its exit status, or nothing after the time-out.
  std::optional<int> wait_exit(std::chrono::seconds patience) {
    rusage ignored{};
    return wait_exit(patience, ignored);
  }

  // The same, with the kernel's accounting of the whole process (every thread it ran).
  std::optional<int> wait_exit(std::chrono::seconds patience, rusage& usage) {
    auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      int status = 0;
      pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      ::usleep(20000);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

}  // namespace vorandel_cli_core::testing
