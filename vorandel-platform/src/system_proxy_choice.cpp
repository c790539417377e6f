/*
 * Decides from given settings whether a request uses a proxy and builds that proxy's URL.
 * choose_system_proxy first looks for a proxy able to serve the scheme, and only then tests
 * whether the host must be reached directly. For that test the host and the exceptions are brought
 * to a common form, and whatever parses as an address is compared by its bytes, so different
 * spellings of one address agree. No state is kept between calls.
 */
#include "system_proxy_choice.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>

#include "vorandel_platform/text.h"

namespace vorandel_platform {
namespace {

constexpr int kHttpProxyPort = 80;
constexpr int kSocksProxyPort = 1080;

struct NumericAddress {
  std::size_t size = 0;  // 4 or 16 bytes
  std::array<unsigned char, 16> bytes{};

  friend bool operator==(const NumericAddress&, const NumericAddress&) = default;
};

std::optional<NumericAddress> numeric_address(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string copy(text);
  NumericAddress address;
  if (::inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
    address.size = 4;
    return address;
  }
  if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
    address.size = 16;
    return address;
  }
  return std::nullopt;
}

std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

// "169.254/16", "fd00::/8".
bool in_block(const NumericAddress& address, std::string_view block) {
  const std::size_t slash = block.find('/');
  std::string base(block.substr(0, slash));
  if (base.find(':') == std::string::npos) {
    for (auto dots = std::count(base.begin(), base.end(), '.'); dots < 3; ++dots) base += ".0";
  }
  const std::string_view length_text = block.substr(slash + 1);
  std::size_t bits = 0;
  const auto [end, error] =
      std::from_chars(length_text.data(), length_text.data() + length_text.size(), bits);
  const auto start = numeric_address(base);
  // The prefix length must be a number to its last character. The size test keeps IPv4 addresses
  // out of IPv6 blocks and the reverse, and the limit on bits keeps the loop below within the
  // address.
  if (error != std::errc() || end != length_text.data() + length_text.size() || !start ||
      start->size != address.size || bits > address.size * 8) {
    return false;
  }
  // Compares bit by bit from the top of each byte; a length of 0 matches every address of the same
  // family.
  for (std::size_t i = 0; i < bits; ++i) {
    const unsigned char mask = static_cast<unsigned char>(0x80 >> (i % 8));
    if ((address.bytes[i / 8] & mask) != (start->bytes[i / 8] & mask)) return false;
  }
  return true;
}

// Whether `text` matches `pattern`, where "*" stands for any run of characters.
bool wildcard_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  // `star` is the last "*" seen and `resume` the text position where its run currently ends.
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so a match requires that nothing but stars was left in the pattern.
  return p == pattern.size();
}

// `host` is lower case, without brackets or a final dot; `address` is its numeric form.
bool is_exception(std::string_view entry_text, std::string_view host,
                  const std::optional<NumericAddress>& address) {
  std::string entry = to_lower_ascii(without_brackets(trim_ascii(entry_text)));
  if (entry.empty()) return false;
  if (entry.find('/') != std::string::npos) return address && in_block(*address, entry);
  // A numeric entry is settled here by bytes alone; a host that is a name has no address and
  // compares unequal.
  if (const auto entry_address = numeric_address(entry)) return address == entry_address;
  // The host has lost its final dot in bypasses_proxies, so the entry must lose its own to match.
  // An entry of just "." ends up empty and matches nothing.
  if (entry.back() == '.') entry.pop_back();
  if (entry.empty()) return false;
  if (entry.front() == '.') entry.insert(0, "*");
  return wildcard_matches(entry, host);
}

bool is_loopback(std::string_view host, const std::optional<NumericAddress>& address) {
  if (host == "localhost") return true;
  if (!address) return false;
  if (address->size == 4) return address->bytes[0] == 127;
  return *address == numeric_address("::1");
}

bool bypasses_proxies(const os::SystemProxySettings& settings, std::string_view host_text) {
  std::string host = to_lower_ascii(without_brackets(host_text));
  if (host.size() > 1 && host.back() == '.') host.pop_back();
  const auto address = numeric_address(host);
  if (is_loopback(host, address)) return true;
  // An IPv6 address such as fd00::5 has no dot either, so addresses are ruled out before the host
  // counts as a simple name.
  if (settings.exclude_simple_hostnames && !address && host.find('.') == std::string::npos) {
    return true;
  }
  return std::any_of(settings.exceptions.begin(), settings.exceptions.end(),
                     [&](const std::string& entry) { return is_exception(entry, host, address); });
}

bool serves(const os::ProxyServer& server) { return server.enabled && !server.host.empty(); }

std::string proxy_url(std::string_view scheme, const os::ProxyServer& server, int default_port) {
  const bool port_given = server.port && *server.port > 0 && *server.port <= 65535;
  const std::string_view host = without_brackets(server.host);
  // Brackets are removed and then put back when the host has a colon, so "::1" and "[::1]" both
  // give "[::1]".
  const bool ipv6 = host.find(':') != std::string_view::npos;
  return std::string(scheme) + "://" + (ipv6 ? "[" : "") + std::string(host) + (ipv6 ? "]" : "") +
         ":" + std::to_string(port_given ? *server.port : default_port);
}

}  // namespace

std::optional<std::string> choose_system_proxy(const os::SystemProxySettings& settings,
                                               std::string_view scheme, std::string_view host) {
  // For a scheme other than http and https no own proxy exists, which leaves SOCKS.
  const os::ProxyServer* own = equals_ignore_ascii_case(scheme, "https")  ? &settings.https
                               : equals_ignore_ascii_case(scheme, "http") ? &settings.http
                                                                          : nullptr;
  const bool own_serves = own != nullptr && serves(*own);
  if (!own_serves && !serves(settings.socks)) return std::nullopt;
  if (bypasses_proxies(settings, host)) return std::nullopt;
  // The URL scheme says how to talk to the proxy, so the proxy for https requests gets "http" too.
  if (own_serves) return proxy_url("http", *own, kHttpProxyPort);
  return proxy_url("socks5h", settings.socks, kSocksProxyPort);
}

}  // namespace vorandel_platform
