/*
 * Listens on a given IPv4 address as an HTTP proxy that forwards nothing: it records each request
 * and sends back one fixed reply. accept_loop() runs on thread_ and starts a thread per
 * connection, which runs serve(). The wake-up descriptor ends both the accept loop and reads in
 * progress.
 */
#include "vorandel_platform/testing/fake_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "socket_io.h"

namespace vorandel_platform::testing {
namespace {

constexpr std::string_view kTunnelOpen = "HTTP/1.1 200 Connection established\r\n\r\n";

}  // namespace

FakeProxy::FakeProxy(std::string address, std::string reply)
    : address_(std::move(address)), reply_(std::move(reply)) {
  if (auto socket = os::open_stream_socket(AF_INET)) listener_ = std::move(*socket);
  if (auto wake = os::WakeUp::open()) wake_.emplace(std::move(*wake));
  // sin_port stays 0, so bind takes a free port, which getsockname then reads back into `bound`.
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  socklen_t size = sizeof bound;
  if (!listener_ || !wake_ || ::inet_pton(AF_INET, address_.c_str(), &bound.sin_addr) != 1 ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0 ||
      ::listen(listener_.get(), 16) != 0) {
    ADD_FAILURE() << "the fake proxy cannot listen on " << address_;
    return;
  }
  port_ = ntohs(bound.sin_port);
  thread_ = std::thread([this] { accept_loop(); });
}

FakeProxy::~FakeProxy() {
  if (wake_) wake_->notify();
  // The accept loop must end before connections_ is walked, since it is what adds threads to it.
  if (thread_.joinable()) thread_.join();
  for (auto& connection : connections_) connection.join();
}

std::string FakeProxy::url() const { return "http://" + address_ + ":" + std::to_string(port_); }

std::vector<std::string> FakeProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeProxy::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_->fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    auto connection = os::accept_connection(listener_.get());
    if (!connection) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd = connection->release()] { serve(fd); });
  }
}

void FakeProxy::serve(int connection) {
  std::string request = record_request(connection);
  // After the CONNECT reply the tunnel's content is read here as plain HTTP, as if this were the
  // target; a tunnelled request therefore leaves two entries in requests().
  if (request.starts_with("CONNECT ")) {
    write_all(connection, kTunnelOpen);
    request = record_request(connection);
  }
  // Empty means no whole request arrived, so the connection closes without a reply.
  if (!request.empty()) write_all(connection, reply_);
  ::close(connection);
}

std::string FakeProxy::record_request(int connection) {
  auto request = read_request(connection, wake_->fd());
  if (!request) return {};
  std::string whole = request->head + request->body;
  std::lock_guard lock(mutex_);
  requests_.push_back(whole);
  return whole;
}

}  // namespace vorandel_platform::testing
