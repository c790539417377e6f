#pragma once

// A scripted HTTP server on 127.0.0.1 for tests: nothing a test sends leaves the machine.
//
//   FakeHttpServer server;
//   server.respond("/v1/messages", {.status = 200,
//                                   .headers = {{"Content-Type", "text/event-stream"}},
//                                   .chunks = {"data: a\n\n", "data: b\n\n"},
//                                   .chunk_delay = 50ms});
//   client.open({.method = "POST", .url = server.url("/v1/messages"), ...}, token);
//   EXPECT_EQ(server.requests().at(0).body, ...);
//
// Paths without a script answer 404. Every request is recorded, scripted or not.
// Thread-safe; the destructor stops the server, cutting short any delays in progress.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "vorandel_platform/cancel.h"

namespace httplib {
class Server;
}

namespace vorandel_platform::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query (or the absolute URL a proxy is given)
  std::string path;    // target without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // First header of that name, compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body, written piece by piece (chunked transfer encoding when there is more than
  // one piece or any delay).
  std::vector<std::string> chunks;
  std::chrono::milliseconds head_delay{0};   // before the status line is sent
  std::chrono::milliseconds chunk_delay{0};  // before every chunk
  // After the last chunk, keep the response open this long (a stalled stream).
  std::chrono::milliseconds hold_open{0};
};

class FakeHttpServer {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "/") const;

  // Every request to `path` (any method) gets `response`.
  void respond(const std::string& path, ScriptedResponse response);
  // The next request to `path` gets `response`; queued responses go first, in order,
  // before the standing one of respond() or handle().
  void enqueue(const std::string& path, ScriptedResponse response);
  // Every request to `path` is answered by `handler` (called on a server thread).
  void handle(const std::string& path, Handler handler);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Blocks until at least `count` requests were recorded; false after `timeout`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  ScriptedResponse answer(const RecordedRequest& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  CancellationToken stopping_;

  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, std::deque<ScriptedResponse>> queued_;
  std::vector<RecordedRequest> requests_;
  mutable std::condition_variable recorded_;
};

}  // namespace vorandel_platform::testing
