#pragma once

// A loopback HTTP server that writes its replies byte by byte, for the faults a real
// network produces and an HTTP server library will not: a port that refuses connections
// until it opens, a connection closed without a reply, one reset, a reply cut short.
//
//   RawHttpServer server({RawReply{""},                                   // closed at once
//                         RawReply{chunked_head() + chunk("data: a\n\n")},  // cut mid-body
//                         RawReply{chunked_head() + chunk("data: a\n\n") + kLastChunk}});
//   client.open({.method = "POST", .url = server.url("/v1/x"), ...}, token);
//
// The n-th request gets the n-th reply (the last one again once they run out); the
// connection is closed after every reply. Requests are read whole first, so closing
// never resets a connection by accident.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vorandel_platform/os.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_platform::testing {

struct RawReply {
  std::string bytes;   // written as they stand: status line, headers, body
  bool reset = false;  // end with a reset instead of an orderly close
};

// "HTTP/1.1 200 OK" with chunked transfer encoding and "Connection: close".
std::string chunked_head(std::string_view content_type = "text/event-stream");
// One chunk of a chunked body.
std::string chunk(std::string_view data);
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

class RawHttpServer {
 public:
  // Bound to a free port of 127.0.0.1. When `listening` is false, connections to the
  // port are refused until listen().
  explicit RawHttpServer(std::vector<RawReply> replies, bool listening = true);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  void listen();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "/") const;

  // The bodies of the requests read so far, in order.
  std::vector<std::string> request_bodies() const;

 private:
  void serve();
  void answer(int connection);

  const std::vector<RawReply> replies_;
  UniqueFd listener_;
  std::optional<os::WakeUp> wake_;  // stops the accept loop
  int port_ = 0;
  std::atomic<bool> listening_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
};

}  // namespace vorandel_platform::testing
