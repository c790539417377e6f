/*
 * Accepts loopback connections on one thread and serves them one after another: serve() waits for
 * a connection or the wake-up, and answer() reads a request, keeps its body and writes the reply
 * chosen by its number. Binding and listening are separate steps, so the port is known while it
 * still refuses connections. The test reads the bodies under mutex_ while the thread adds to them.
 */
#include "vorandel_platform/testing/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "socket_io.h"

namespace vorandel_platform::testing {

std::string chunked_head(std::string_view content_type) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(content_type) +
         "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
}

std::string chunk(std::string_view data) {
  char size[32];
  // The size line is hexadecimal: 9 bytes of data give "9", 26 give "1a".
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

RawHttpServer::RawHttpServer(std::vector<RawReply> replies, bool listening)
    : replies_(std::move(replies)) {
  if (auto socket = os::open_stream_socket(AF_INET)) listener_ = std::move(*socket);
  if (auto wake = os::WakeUp::open()) wake_.emplace(std::move(*wake));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (!listener_ || !wake_ ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return;  // port() stays 0 and every request fails
  }
  port_ = ntohs(address.sin_port);
  if (listening) listen();
}

RawHttpServer::~RawHttpServer() {
  if (wake_) wake_->notify();
  if (thread_.joinable()) thread_.join();
}

void RawHttpServer::listen() {
  // The exchange lets only the first call through, so thread_ is never assigned while it runs.
  if (port_ == 0 || listening_.exchange(true)) return;
  if (::listen(listener_.get(), 16) != 0) return;
  thread_ = std::thread([this] { serve(); });
}

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawHttpServer::request_bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

void RawHttpServer::serve() {
  while (true) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_->fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return;
    if (fds[1].revents != 0) return;
    auto connection = os::accept_connection(listener_.get());
    if (!connection) continue;
    answer(connection->release());
  }
}

void RawHttpServer::answer(int connection) {
  auto request = read_request(connection);
  // An incomplete request is not counted and uses up no reply.
  if (!request) {
    ::close(connection);
    return;
  }

  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    bodies_.push_back(std::move(request->body));
    // The body just added makes the size at least 1. With three replies, requests 1, 3 and 5 get
    // indexes 0, 2 and 2; with none, the index wraps around and the check below keeps it unused.
    index = std::min(bodies_.size(), replies_.size()) - 1;
  }
  if (replies_.empty()) {
    ::close(connection);
    return;
  }
  const RawReply& reply = replies_[index];
  write_all(connection, reply.bytes);
  if (reply.reset) {
    linger hard{1, 0};  // closing now sends a reset, not a FIN
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  ::close(connection);
}

}  // namespace vorandel_platform::testing
