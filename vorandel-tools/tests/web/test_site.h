#pragma once

// Test sites for web_fetch. The host guard refuses loopback and private
// addresses by design, so a fetch test needs a site at a public address that
// no real host answers: NetworkNamespace creates a network namespace of the
// test's own and puts documentation addresses (203.0.113.10, 198.51.100.20,
// 2001:db8::10) on its loopback interface. Traffic to them never leaves the
// namespace. RawSite serves scripted raw HTTP responses at one of them.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vorandel_platform/cancel.h"

namespace vorandel_tools::testing {

inline constexpr const char* kSiteA = "203.0.113.10";
inline constexpr const char* kSiteB = "198.51.100.20";
inline constexpr const char* kSiteV6 = "2001:db8::10";

class NetworkNamespace {
 public:
  // The namespace, or nothing with the reason in `why_not` (not root, no `ip`).
  static std::unique_ptr<NetworkNamespace> create(std::string& why_not) {
    if (::geteuid() != 0) {
      why_not = "creating a network namespace needs root";
      return nullptr;
    }
    auto ns = std::unique_ptr<NetworkNamespace>(new NetworkNamespace);
    ns->name_ = "vorandel-web-" + std::to_string(::getpid());
    if (!sh("ip netns add " + ns->name_)) {
      why_not = "`ip netns add` failed";
      return nullptr;
    }
    ns->created_ = true;
    const std::string in = "ip -n " + ns->name_ + " ";
    if (!sh(in + "link set lo up") || !sh(in + "addr add " + kSiteA + "/32 dev lo") ||
        !sh(in + "addr add " + kSiteB + "/32 dev lo") ||
        !sh(in + "addr add " + kSiteV6 + "/128 dev lo nodad")) {
      why_not = "configuring the test namespace failed";
      return nullptr;
    }
    ns->fd_ = ::open(("/run/netns/" + ns->name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns->fd_ < 0) {
      why_not = "the test namespace cannot be opened";
      return nullptr;
    }
    return ns;
  }

  ~NetworkNamespace() {
    if (fd_ >= 0) ::close(fd_);
    if (created_) sh("ip netns del " + name_);
  }

  // Runs `fn` on a thread inside the namespace (sockets it opens live there)
  // and returns its result.
  template <class F>
  auto run(F fn) -> decltype(fn()) {
    std::optional<decltype(fn())> result;
    std::thread thread([&] {
      if (::setns(fd_, CLONE_NEWNET) != 0) std::abort();
      result.emplace(fn());
    });
    thread.join();
    return std::move(*result);
  }

 private:
  NetworkNamespace() = default;
  static bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string name_;
  bool created_ = false;
  int fd_ = -1;
};

// An HTTP/1.1 server that answers each request with the raw bytes its handler
// returns for the request's target, then closes the connection (so a body
// without Content-Length ends there). Unknown targets get a 404.
class RawSite {
 public:
  using Handler = std::function<std::string(const std::string& request_head)>;

  // Binds in the calling thread's network namespace.
  RawSite(const std::string& address, std::uint16_t port) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = address.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&storage);
      in->sin_family = AF_INET;
      in->sin_port = htons(port);
      ::inet_pton(AF_INET, address.c_str(), &in->sin_addr);
      length = sizeof *in;
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port);
      ::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
      length = sizeof *in6;
    }
    listen_fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(listen_fd_, 16) != 0) {
      std::abort();
    }
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~RawSite() {
    stopping_.cancel();
    ::shutdown(listen_fd_, SHUT_RDWR);
    accept_thread_.join();
    ::close(listen_fd_);
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mutex_);
      connections.swap(connections_);
    }
    for (auto& thread : connections) thread.join();
  }

  void on(const std::string& target, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[target] = std::move(handler);
  }
  // A fixed response for every request to `target`.
  void on(const std::string& target, std::string response) {
    on(target, [response](const std::string&) { return response; });
  }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Fires when the site shuts down; handlers that stall wait on it.
  const vorandel_platform::CancellationToken& stopping() const { return stopping_; }

 private:
  void accept_loop() {
    while (true) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_.is_cancelled()) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    std::string target;
    if (auto space = head.find(' '); space != std::string::npos) {
      target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    }
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head);
      if (auto found = handlers_.find(target); found != handlers_.end()) handler = found->second;
    }
    std::string response =
        handler ? handler(head) : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    std::size_t sent = 0;
    while (sent < response.size()) {
      ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
  }

  int listen_fd_ = -1;
  std::thread accept_thread_;
  vorandel_platform::CancellationToken stopping_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
};

// "HTTP/1.1 {status}" with the given header lines and body; Content-Length is
// added unless `declare_length` is false.
inline std::string http_response(int status, const std::vector<std::string>& headers,
                                 const std::string& body, bool declare_length = true) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  for (const auto& header : headers) out += header + "\r\n";
  if (declare_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n" + body;
  return out;
}

}  // namespace vorandel_tools::testing
