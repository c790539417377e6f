#pragma once

// A forward proxy for tests that reaches nothing: it records every request it is given
// and answers each one itself. A CONNECT gets "200 Connection established", and the
// request then sent through the tunnel (recorded too) gets the proxy's reply; any other
// request gets the reply at once. So a test sees what a client asked a proxy for, and a
// client that goes through it gets an answer without a byte leaving the machine.
//
//   FakeProxy proxy("127.0.0.2");
//   ::setenv("http_proxy", proxy.url().c_str(), 1);
//   client.fetch({.url = "http://example.test/", .connect_addresses = {"192.0.2.1"}}, token);
//   EXPECT_TRUE(proxy.requests().at(0).starts_with("CONNECT 192.0.2.1:80 HTTP/1.1\r\n"));
//
// Each connection is served on a thread of its own and closed after the reply. Tunnels
// carry plain http only: TLS through one is never answered.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vorandel_platform/os.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_platform::testing {

inline constexpr std::string_view kProxyReply =
    "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

class FakeProxy {
 public:
  // Bound to a free port of `address` (numeric IPv4) in the calling thread's network
  // namespace; `reply` is written as it stands: status line, headers, body.
  explicit FakeProxy(std::string address = "127.0.0.1",
                     std::string reply = std::string(kProxyReply));
  ~FakeProxy();
  FakeProxy(const FakeProxy&) = delete;
  FakeProxy& operator=(const FakeProxy&) = delete;

  int port() const { return port_; }
  // "http://<address>:<port>", the form the proxy variables take.
  std::string url() const;

  // Every request received, head and body as sent, in order of arrival; a tunnel
  // contributes its CONNECT and then the request sent through it.
  std::vector<std::string> requests() const;

 private:
  void accept_loop();
  void serve(int connection);
  // Reads one request whole (head, and the body its Content-Length announces) and
  // records it; empty when the client went away first.
  std::string record_request(int connection);

  const std::string address_;
  const std::string reply_;
  UniqueFd listener_;
  std::optional<os::WakeUp> wake_;  // stops the accept loop and every read
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
};

}  // namespace vorandel_platform::testing
