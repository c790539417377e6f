#pragma once

// Which of the system's proxies a request goes through, if any: the settings of
// os::read_system_proxy_settings() read the way the system's own networking reads them.

#include <optional>
#include <string>
#include <string_view>

#include "os/system_proxy.h"

namespace vorandel_platform {

// The proxy, as a URL for curl ("http://proxy.example:8080", "socks5h://[2001:db8::1]:1080"),
// that a request to `host` (as in its URL, an IPv6 address with or without brackets) over
// `scheme` ("http", "https") goes through; none for a direct connection.
//
// The scheme's own proxy serves when it is enabled and names a host, else the SOCKS proxy on
// the same terms (asked to look names up itself). A port that is missing or impossible is the
// usual one: 80 for the HTTP proxies, 1080 for SOCKS. Direct, whatever the proxies: loopback
// hosts (localhost, 127.0.0.0/8, ::1); names without a dot when simple host names are
// excluded; and hosts an exception matches. An exception, compared without regard to case,
// is an address block ("169.254/16", where an IPv4 address may leave out its trailing zero
// bytes; "fd00::/8"); a numeric address, matched as an address ("::1" matches "0::1"); or a
// host pattern in which "*" stands for any run of characters and a leading "." for "*."
// ("*.example.com" and ".example.com" match "www.example.com", not "example.com").
std::optional<std::string> choose_system_proxy(const os::SystemProxySettings& settings,
                                               std::string_view scheme, std::string_view host);

}  // namespace vorandel_platform
