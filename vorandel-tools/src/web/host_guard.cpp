/*
 * Decides whether a URL's host may be contacted, refusing local names and private or reserved
 * addresses. validate_host normalizes the host, then checks an IP literal directly or resolves a
 * name through the supplied lookup under a deadline. For a name it returns the vetted addresses so
 * that the connection can be pinned to them; for an accepted literal it returns an empty list, as
 * there is nothing to pin. The look-up runs on a detached thread that shares a LookupJob with the
 * waiter, so the wait can end while the resolver is still running.
 */
#include "vorandel_tools/web/host_guard.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "vorandel_platform/text.h"

namespace vorandel_tools::web_fetch {
namespace {

using vorandel_platform::Failure;

bool is_refused_ipv4(const std::uint8_t* a) {
  const unsigned first = a[0], second = a[1];
  return first == 0 || first == 10 || first == 127 || first >= 224 ||
         (first == 100 && second >= 64 && second <= 127) || (first == 169 && second == 254) ||
         (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

bool all_zero(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The IPv4 address an IPv6 address stands for, when it is one of the forms that
// carry one: a connection to them may end at that IPv4 address.
const std::uint8_t* embedded_ipv4(const std::array<std::uint8_t, 16>& b) {
  if (all_zero(b.data(), 10) && b[10] == 0xFF && b[11] == 0xFF) return &b[12];  // ::ffff:a.b.c.d
  if (all_zero(b.data(), 12)) return &b[12];                                    // ::a.b.c.d
  // Only four bytes are spelt out; the other eight are zero-initialized, and all 12 must match for
  // the /96 prefix.
  static constexpr std::uint8_t kNat64[12] = {0x00, 0x64, 0xFF, 0x9B};          // 64:ff9b::/96
  if (std::memcmp(b.data(), kNat64, 12) == 0) return &b[12];
  // The IPv4 address sits right after the prefix, in bytes 2 to 5: 2002:0a00:0001:: carries
  // 10.0.0.1.
  if (b[0] == 0x20 && b[1] == 0x02) return &b[2];  // 6to4: 2002:AABB:CCDD::/48
  return nullptr;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// What the guard names in its messages: trimmed, without trailing dots, lower case.
std::string normalized_host(std::string_view host) {
  std::string_view view = vorandel_platform::trim(host);
  while (!view.empty() && view.back() == '.') view.remove_suffix(1);
  return vorandel_platform::to_lower(view);
}

// The look-up's outcome, shared with its thread, which may outlive the wait.
struct LookupJob {
  std::mutex mutex;
  std::condition_variable_any done_cv;
  bool done = false;
  // Filled before done is set, both under the mutex; the waiter reads it only after seeing done.
  std::optional<vorandel_platform::Result<std::vector<IpAddress>>> result;
};

vorandel_platform::Result<std::vector<IpAddress>, GuardError> lookup_with_deadline(
    const AddressLookup& lookup, const std::string& host,
    std::chrono::steady_clock::time_point deadline,
    const vorandel_platform::CancellationToken& cancel) {
  auto job = std::make_shared<LookupJob>();
  // Captures copies, and the job by shared_ptr, because this function's reference parameters may
  // be gone while the thread is still running.
  auto run = [job, lookup, host] {
    vorandel_platform::Result<std::vector<IpAddress>> result =
        Failure{std::string("look-up failed")};
    // An exception escaping a thread ends the process through std::terminate, so errors from the
    // look-up are turned into failures here.
    try {
      result = lookup(host);
    } catch (const std::exception& error) {
      result = Failure{std::string(error.what())};
    }
    // Taken only after the look-up has finished; holding it during the call would keep the waiter
    // from waking at its deadline.
    std::lock_guard lock(job->mutex);
    job->result.emplace(std::move(result));
    job->done = true;
    job->done_cv.notify_all();
  };
  try {
    // std::thread throws std::system_error when no thread can be started.
    std::thread(std::move(run)).detach();
  } catch (const std::system_error& error) {
    return Failure{GuardError{GuardError::Kind::Refused,
                              fmt::format("DNS lookup failed for {}: {}", host, error.what())}};
  }
  std::unique_lock lock(job->mutex);
  cancel.wait_until(job->done_cv, lock, deadline, [&] { return job->done; });
  // done is tested before the cancellation, so an answer that arrived in time is used even if a
  // cancel came with it.
  if (!job->done) {
    if (cancel.is_cancelled()) return Failure{GuardError{GuardError::Kind::Cancelled, {}}};
    return Failure{GuardError{GuardError::Kind::TimedOut, {}}};
  }
  auto& result = *job->result;
  if (!result) {
    return Failure{GuardError{GuardError::Kind::Refused,
                              fmt::format("DNS lookup failed for {}: {}", host, result.error())}};
  }
  return std::move(*result);
}

}  // namespace

std::string IpAddress::text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
  return buffer;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  // inet_pton needs a null-terminated string, which a string_view does not promise.
  std::string copy(text);
  IpAddress address;
  // inet_pton accepts only full dotted quads here, so "127.1" is rejected rather than read as
  // 127.0.0.1.
  if (::inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) return address;
  address.v6 = true;
  if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

// Expects the lower-case form without trailing dots that normalized_host yields. The dot in each
// suffix makes it match whole labels: "my.local" is local, "mylocal" is not.
bool is_local_hostname(std::string_view host) {
  return host == "localhost" || ends_with(host, ".localhost") || ends_with(host, ".local") ||
         ends_with(host, ".internal");
}

bool is_refused_address(const IpAddress& address) {
  const auto& b = address.bytes;
  if (!address.v6) return is_refused_ipv4(b.data());
  if (all_zero(b.data(), 15) && b[15] <= 1) return true;   // :: and ::1
  if (b[0] == 0xFF) return true;                           // multicast
  // The mask drops the lowest bit, so both fc and fd match.
  if ((b[0] & 0xFE) == 0xFC) return true;                  // unique local fc00::/7
  // The mask keeps the top two bits of the second byte, so this covers fe80 to febf.
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // link-local fe80::/10
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;  // site-local fec0::/10
  if (const std::uint8_t* v4 = embedded_ipv4(b)) return is_refused_ipv4(v4);
  return false;
}

vorandel_platform::Result<std::vector<IpAddress>> system_lookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Fixing the socket type keeps getaddrinfo from listing an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (int code = ::getaddrinfo(host.c_str(), "443", &hints, &list); code != 0) {
    return Failure{std::string(::gai_strerror(code))};
  }
  std::vector<IpAddress> addresses;
  for (addrinfo* item = list; item != nullptr; item = item->ai_next) {
    IpAddress address;
    if (item->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(item->ai_addr);
      // sin_addr is already in network byte order, which is the order the range checks index by.
      std::memcpy(address.bytes.data(), &in->sin_addr, 4);
    } else if (item->ai_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(item->ai_addr);
      address.v6 = true;
      std::memcpy(address.bytes.data(), &in6->sin6_addr, 16);
    } else {
      continue;
    }
    addresses.push_back(address);
  }
  ::freeaddrinfo(list);
  return addresses;
}

vorandel_platform::Result<std::vector<IpAddress>, GuardError> validate_host(
    const url::Url& url, const AddressLookup& lookup,
    std::chrono::steady_clock::time_point deadline,
    const vorandel_platform::CancellationToken& cancel) {
  auto refuse = [](std::string text) {
    return Failure{GuardError{GuardError::Kind::Refused, std::move(text)}};
  };
  const std::string host = normalized_host(url.host);
  if (is_local_hostname(host)) {
    return refuse(fmt::format("Local/private hostname is not allowed: {}", host));
  }
  if (url.host_kind == url::HostKind::Ipv4) {
    auto address = IpAddress::parse(host);
    if (!address || is_refused_address(*address)) {
      return refuse(fmt::format("Private/reserved IP is not allowed: {}", host));
    }
    return std::vector<IpAddress>{};
  }
  // The host is expected in brackets, which the substr below removes before parsing: "[::1]"
  // becomes "::1".
  if (url.host_kind == url::HostKind::Ipv6) {
    // A literal is its own and only address: nothing to look up.
    auto address = IpAddress::parse(std::string_view(host).substr(1, host.size() - 2));
    if (!address) return refuse(fmt::format("DNS lookup failed for {}: invalid address", host));
    if (is_refused_address(*address)) {
      return refuse(
          fmt::format("Resolved IP is private/reserved: {} -> {}", host, address->text()));
    }
    return std::vector<IpAddress>{};
  }
  auto addresses = lookup_with_deadline(lookup, host, deadline, cancel);
  if (!addresses) return Failure{std::move(addresses).error()};
  // One refused address is enough to refuse the host, since the whole list is handed back for
  // connecting.
  for (const IpAddress& address : *addresses) {
    if (is_refused_address(address)) {
      return refuse(fmt::format("Resolved IP is private/reserved: {} -> {}", host, address.text()));
    }
  }
  // With nothing to pin, the connection would have to look the name up again,
  // unvetted; so an empty answer is refused like a failed one.
  if (addresses->empty()) {
    return refuse(fmt::format("DNS lookup failed for {}: no addresses", host));
  }
  return std::move(*addresses);
}

}  // namespace vorandel_tools::web_fetch
