#pragma once

// Reading and writing HTTP/1.1 bytes on a socket, for the test servers that speak it
// by hand.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/os.h"

namespace vorandel_platform::testing {

inline constexpr int kReadPatienceMs = 30000;
inline constexpr std::string_view kEndOfHead = "\r\n\r\n";

// The Content-Length of a request head, 0 when it has none.
inline std::size_t content_length(std::string_view head) {
  std::string text(head);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string_view name = "\r\ncontent-length:";
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return 0;
  std::size_t value = 0;
  for (std::size_t i = at + name.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t') continue;
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

// Reads until `done` holds for the bytes read; false when the peer went away, went quiet
// for too long, or `wake` (when given) became readable.
template <class Done>
bool read_until(int fd, std::string& bytes, Done done, int wake = -1) {
  char buffer[16384];
  while (!done(bytes)) {
    pollfd ready[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(ready, wake >= 0 ? 2 : 1, kReadPatienceMs) <= 0) return false;
    if (wake >= 0 && ready[1].revents != 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

struct ReceivedRequest {
  std::string head;  // through the blank line
  std::string body;
};

// One request read whole: its head and the body its Content-Length announces; nothing
// when read_until gives up first. A client sends nothing more before it has its answer.
inline std::optional<ReceivedRequest> read_request(int fd, int wake = -1) {
  std::string bytes;
  auto has_head = [](const std::string& b) { return b.find(kEndOfHead) != std::string::npos; };
  if (!read_until(fd, bytes, has_head, wake)) return std::nullopt;
  const std::size_t body_at = bytes.find(kEndOfHead) + kEndOfHead.size();
  const std::size_t end = body_at + content_length(std::string_view(bytes).substr(0, body_at));
  auto has_body = [end](const std::string& b) { return b.size() >= end; };
  if (!read_until(fd, bytes, has_body, wake)) return std::nullopt;
  return ReceivedRequest{bytes.substr(0, body_at), bytes.substr(body_at, end - body_at)};
}

// To a socket from os::open_stream_socket() or os::accept_connection(): a peer that went
// away ends the writing, not the test.
inline void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = os::send_without_sigpipe(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vorandel_platform::testing
