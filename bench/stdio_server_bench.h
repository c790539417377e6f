#pragma once

// What the benchmarks that drive the real `vorandel stdio` over pipes share: the kernel's
// accounting of a process, a temp dir with the server's home, the server's environment, and a
// loopback model server that speaks the OpenAI-compatible chat endpoint. Built with the
// program beside them (VORANDEL_BINARY).

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "agent/stdio_driver.h"

namespace vorandel_bench {

// User and system CPU time of a process in microseconds.
inline double cpu_us(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // fields 3..13
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A field of /proc/<pid>/status ("VmRSS", "VmHWM") in kB.
inline long status_kb(int pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':') {
      return std::stol(line.substr(name.size() + 1));
    }
  }
  return -1;
}

// <tmp>/<name>-<pid> with an empty "home" inside, removed with everything in it at the end.
struct TempDir {
  std::filesystem::path path;

  explicit TempDir(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path / "home");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Exactly what the server needs: its home and lock file in `dir`, the system's programs.
inline std::vector<std::pair<std::string, std::string>> server_environment(
    const std::filesystem::path& dir) {
  return {{"HOME", (dir / "home").string()},
          {"PATH", "/usr/bin:/bin"},
          {"VORANDEL_LOCK_FILE", (dir / "stdio.lock").string()}};
}

// `vorandel stdio` with its home in `dir`, its stderr in dir/stderr.log.
inline vorandel_cli_core::testing::StdioDriver start_stdio(const std::filesystem::path& dir) {
  return vorandel_cli_core::testing::StdioDriver({VORANDEL_BINARY, "stdio"},
                                                 server_environment(dir), dir / "stderr.log");
}

// A ping through the server; false when it gives no answer.
inline bool ping(vorandel_cli_core::testing::StdioDriver& driver) {
  driver.send(R"({"id":"p","method":"ping"})");
  return driver.next_line().has_value();
}

// The lines of a chat up to and with its "done" event (all there were, when the server stops).
inline std::vector<std::string> lines_until_done(vorandel_cli_core::testing::StdioDriver& driver) {
  return driver.lines_until(R"("event":"done")");
}

// A model server on a loopback port of its own, answering chat completions with `handler`
// on a thread of its own until it goes.
class ModelServer {
 public:
  explicit ModelServer(httplib::Server::Handler handler) {
    server_.Post("/v1/chat/completions", std::move(handler));
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ModelServer() {
    server_.stop();
    serving_.join();
  }
  ModelServer(const ModelServer&) = delete;
  ModelServer& operator=(const ModelServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

 private:
  httplib::Server server_;
  int port_ = -1;
  std::thread serving_;
};

// One streamed event carrying `content` as a delta.
inline std::string delta_event(std::string_view content) {
  const nlohmann::json chunk = {
      {"choices", {{{"index", 0}, {"delta", {{"content", std::string(content)}}}}}}};
  return "data: " + chunk.dump() + "\n\n";
}

// The end of a streamed reply: its finish reason, then the stream's end.
inline constexpr std::string_view kStreamEnd =
    R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
    "\n\n"
    "data: [DONE]\n\n";

// A whole streamed reply of `deltas` deltas of "word ".
inline std::string word_reply(int deltas) {
  std::string body;
  for (int i = 0; i < deltas; ++i) body += delta_event("word ");
  body += kStreamEnd;
  return body;
}

// The params of an "agent.chat" that names `model` as its provider and gives no tools;
// the caller adds its message and the rest.
inline nlohmann::json inline_model_params(const ModelServer& model) {
  return {
      {"api_key", "k"},       {"provider_type", "openai-compatible"},
      {"model", "m"},         {"base_url", model.base_url()},
      {"system_prompt", "x"}, {"tools", nlohmann::json::array()},
  };
}

// An "agent.chat" request with `params`.
inline nlohmann::json chat_request(std::string id, nlohmann::json params) {
  return {{"id", std::move(id)}, {"method", "agent.chat"}, {"params", std::move(params)}};
}

}  // namespace vorandel_bench
