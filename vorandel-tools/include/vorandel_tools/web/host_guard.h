#pragma once

// The host guard of web_fetch: which hosts and addresses a fetch may reach.
// Local names and addresses in private, loopback, link-local, shared, multicast
// and reserved ranges are refused, also when an IPv6 address carries an IPv4
// one inside it. A name is looked up once, here, and the request then connects
// only to the addresses vetted here, so a second answer of the resolver
// (a rebinding) can never redirect it.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"
#include "vorandel_tools/web/url.h"

namespace vorandel_tools::web_fetch {

struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four

  // The standard text form ("10.0.0.1", "::ffff:127.0.0.1"), IPv6 without brackets.
  std::string text() const;
  // Parses numeric IPv4 (dotted decimal only) or IPv6 text without brackets.
  static std::optional<IpAddress> parse(std::string_view text);

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// "localhost" and names under .localhost, .local and .internal (lower-cased input).
bool is_local_hostname(std::string_view host);

// True for an address a fetch must not reach. IPv4-mapped, IPv4-compatible,
// NAT64 (64:ff9b::/96) and 6to4 (2002::/16) IPv6 addresses are judged by the
// IPv4 address inside them.
bool is_refused_address(const IpAddress& address);

// Looks a host name up; the error is the resolver's text.
using AddressLookup =
    std::function<vorandel_platform::Result<std::vector<IpAddress>>(const std::string& host)>;

// The operating system's resolver (getaddrinfo), addresses in its order.
vorandel_platform::Result<std::vector<IpAddress>> system_lookup(const std::string& host);

struct GuardError {
  enum class Kind { Refused, TimedOut, Cancelled };
  Kind kind = Kind::Refused;
  std::string detail;  // for Refused: the text shown to the model

  std::string message() const { return detail; }
};

// Vets the URL's host. On success, the addresses the connection must use (the
// name's looked-up addresses), or none for an address literal, which needs no
// look-up. The look-up runs on a thread of its own and is given up at
// `deadline` or when `cancel` fires.
vorandel_platform::Result<std::vector<IpAddress>, GuardError> validate_host(
    const url::Url& url, const AddressLookup& lookup,
    std::chrono::steady_clock::time_point deadline,
    const vorandel_platform::CancellationToken& cancel);

}  // namespace vorandel_tools::web_fetch
