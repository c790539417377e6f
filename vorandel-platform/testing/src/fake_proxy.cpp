#include "vorandel_platform/testing/fake_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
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
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  socklen_t size = sizeof bound;
  if (listener_ < 0 || wake_ < 0 || ::inet_pton(AF_INET, address_.c_str(), &bound.sin_addr) != 1 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size) != 0 ||
      ::listen(listener_, 16) != 0) {
    ADD_FAILURE() << "the fake proxy cannot listen on " << address_;
    return;
  }
  port_ = ntohs(bound.sin_port);
  thread_ = std::thread([this] { accept_loop(); });
}

FakeProxy::~FakeProxy() {
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  for (auto& connection : connections_) connection.join();
  if (listener_ >= 0) ::close(listener_);
  if (wake_ >= 0) ::close(wake_);
}

std::string FakeProxy::url() const { return "http://" + address_ + ":" + std::to_string(port_); }

std::vector<std::string> FakeProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeProxy::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, connection] { serve(connection); });
  }
}

void FakeProxy::serve(int connection) {
  std::string request = record_request(connection);
  if (request.starts_with("CONNECT ")) {
    write_all(connection, kTunnelOpen);
    request = record_request(connection);
  }
  if (!request.empty()) write_all(connection, reply_);
  ::close(connection);
}

std::string FakeProxy::record_request(int connection) {
  auto request = read_request(connection, wake_);
  if (!request) return {};
  std::string whole = request->head + request->body;
  std::lock_guard lock(mutex_);
  requests_.push_back(whole);
  return whole;
}

}  // namespace vorandel_platform::testing
