#pragma once

// The proxies the system itself is set to use. On macOS these are what System Settings shows
// under Network > Proxies (SystemConfiguration); Linux keeps no such settings apart from the
// environment, which the HTTP client reads itself, so there they are always empty.

#include <optional>
#include <string>
#include <vector>

namespace vorandel_platform::os {

struct ProxyServer {
  bool enabled = false;
  std::string host;         // a name or a numeric address, as entered
  std::optional<int> port;  // none: not entered
};

struct SystemProxySettings {
  ProxyServer http;   // for http URLs
  ProxyServer https;  // for https URLs (an HTTP proxy asked for tunnels)
  ProxyServer socks;  // SOCKS, for both
  // Hosts and domains that bypass the proxies, as entered: "*.local", "169.254/16", ...
  std::vector<std::string> exceptions;
  bool exclude_simple_hostnames = false;  // names without a dot bypass them too
  // Automatic configuration (a PAC file, or discovery of one) is not read: following it
  // would take a JavaScript engine. Nor are the proxies of other protocols (FTP, RTSP, ...).
};

SystemProxySettings read_system_proxy_settings();

}  // namespace vorandel_platform::os
