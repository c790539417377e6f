#pragma once

// The stdio server in-process over pipes, with the request handler a test
// gives: the dispatcher itself, or a stand-in whose requests take as long as
// the test asks.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "runtime/stdio/server.h"
#include "vorandel_platform/os.h"

namespace vorandel_cli_core::testing {

class ServerHarness {
 public:
  explicit ServerHarness(runtime::stdio::StdioOptions options,
                         runtime::stdio::RequestHandler handler) {
    auto in = vorandel_platform::os::open_pipe();
    auto out = vorandel_platform::os::open_pipe();
    if (!in || !out) {
      ADD_FAILURE() << "no pipe for the server";
      return;
    }
    input_ = in->write.release();
    output_ = out->write.release();
    options.acquire_lock = options.acquire_lock && !options.lock_env_var.empty();
    server_ = std::thread([this, options, handler = std::move(handler), in0 = in->read.release()] {
      runtime::stdio::serve_stdio(options, {in0, output_}, handler);
      ::close(in0);
      ::close(output_);
    });
    reader_ = std::thread([this, out0 = out->read.release()] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(out0, buffer, sizeof buffer)) > 0) {
        std::lock_guard lock(mutex_);
        text_.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
      }
      ::close(out0);
    });
  }
  ~ServerHarness() {
    if (input_ >= 0) finish();
  }

  void send(const std::string& line) {
    std::string data = line + "\n";
    ASSERT_EQ(::write(input_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }
  // Whether the whole line `line` came out within a minute.
  bool wait_for(const std::string& line) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return text_.find(line + "\n") != std::string::npos; });
  }
  // The first whole line that contains `needle` and that this call has not
  // returned before; nothing when none came out within a minute.
  std::optional<std::string> next_line_with(const std::string& needle) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      std::size_t begin = 0;
      while (true) {
        std::size_t end = text_.find('\n', begin);
        if (end == std::string::npos) return false;
        std::string_view line(text_.data() + begin, end - begin);
        if (line.find(needle) != std::string_view::npos && returned_.insert(begin).second) {
          found = std::string(line);
          return true;
        }
        begin = end + 1;
      }
    });
    return found;
  }
  // Ends the input and waits for the server to return; the whole output.
  std::string finish() {
    ::close(input_);
    input_ = -1;
    server_.join();
    reader_.join();
    return text_;
  }

 private:
  int input_ = -1;
  int output_ = -1;
  std::thread server_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  std::set<std::size_t> returned_;  // where the lines next_line_with gave begin
};

}  // namespace vorandel_cli_core::testing
