/*
 * Feeds hand-built proxy settings to choose_system_proxy and compares the proxy URL it returns,
 * where nullopt means a direct connection. One table covers which server is picked and how its URL
 * is formed; the other checks cover hosts that bypass the proxy. Two helpers build the settings so
 * that a case lists just the servers it needs.
 */
#include "system_proxy_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorandel_platform {
namespace {

using os::ProxyServer;
using os::SystemProxySettings;

// Builds an enabled entry. Leaving out the port lets a case reach the default, 80 for HTTP proxies
// and 1080 for SOCKS.
ProxyServer on(std::string host, std::optional<int> port = std::nullopt) {
  return ProxyServer{true, std::move(host), port};
}

// An entry passed as {} is default-built and counts as not set, so the choice falls through to
// SOCKS or to a direct connection.
SystemProxySettings proxies(ProxyServer http, ProxyServer https, ProxyServer socks = {}) {
  SystemProxySettings settings;
  settings.http = std::move(http);
  settings.https = std::move(https);
  settings.socks = std::move(socks);
  return settings;
}

TEST(SystemProxyChoice, PicksTheSchemesOwnProxyThenSocks) {
  struct Case {
    const char* name;
    SystemProxySettings settings;
    const char* scheme;
    std::optional<std::string> proxy;
  };
  // Host and port are filled in so that the disabled flag is the sole reason to skip this entry.
  const ProxyServer off{false, "proxy.example", 3128};
  // The URL's scheme says how the proxy itself is spoken to, so an https request through
  // tls.example still gets an http URL. Ports 0 and 70000 lie outside 1 to 65535 and are treated
  // like an absent one. A bare IPv6 host gains brackets so that its colons stay apart from the
  // port.
  const Case cases[] = {
      {"nothing set", {}, "https", std::nullopt},
      {"http proxy for http", proxies(on("proxy.example", 3128), {}), "http",
       "http://proxy.example:3128"},
      {"http proxy is not for https", proxies(on("proxy.example", 3128), {}), "https",
       std::nullopt},
      {"https proxy, an HTTP proxy asked for tunnels", proxies({}, on("tls.example", 8443)),
       "https", "http://tls.example:8443"},
      {"scheme in any case", proxies({}, on("tls.example", 8443)), "HTTPS",
       "http://tls.example:8443"},
      {"disabled entries with a host", proxies(off, off, off), "http", std::nullopt},
      {"enabled entry without a host", proxies(on("", 3128), {}), "http", std::nullopt},
      {"missing port", proxies(on("proxy.example"), {}), "http", "http://proxy.example:80"},
      {"port 0", proxies(on("proxy.example", 0), {}), "http", "http://proxy.example:80"},
      {"port past 65535", proxies(on("proxy.example", 70000), {}), "http",
       "http://proxy.example:80"},
      {"IPv6 proxy", proxies(on("2001:db8::1", 3128), {}), "http", "http://[2001:db8::1]:3128"},
      {"IPv6 proxy in brackets", proxies(on("[2001:db8::1]", 3128), {}), "http",
       "http://[2001:db8::1]:3128"},
      {"SOCKS where the scheme has none",
       proxies(on("proxy.example", 3128), {}, on("socks.example", 1081)), "https",
       "socks5h://socks.example:1081"},
      {"SOCKS without a port", proxies({}, {}, on("socks.example")), "http",
       "socks5h://socks.example:1080"},
      {"the scheme's own before SOCKS",
       proxies({}, on("tls.example", 8443), on("socks.example", 1081)), "https",
       "http://tls.example:8443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_system_proxy(c.settings, c.scheme, "example.com"), c.proxy);
  }
}

TEST(SystemProxyChoice, ExceptionsLoopbackAndSimpleNamesGoDirect) {
  SystemProxySettings settings = proxies({}, on("proxy.example", 3128));
  settings.exceptions = {"*.example.com",
                         ".example.org",
                         "exact.example.net",
                         "*.local",
                         "169.254/16",
                         "10.0.0.0/8",
                         "fd00::/8",
                         "2001:db8::5",
                         "[2001:db8::6]",
                         "  Spaced.Example  ",
                         "",
                         "/",
                         ".",
                         "1.2.3.4/99",
                         "1.2.3.4/x",
                         "::/129"};
  struct Case {
    const char* host;
    bool direct;
  };
  const Case cases[] = {
      {"www.example.com", true},
      {"a.b.example.com", true},
      {"WWW.Example.COM", true},
      {"www.example.com.", true},  // a final dot names the same host
      {"example.com", false},      // "*." asks for a subdomain
      {"badexample.com", false},
      {"www.example.org", true},  // a leading "." is "*."
      {"example.org", false},
      {"exact.example.net", true},
      {"sub.exact.example.net", false},
      {"printer.local", true},
      {"169.254.10.20", true},
      {"169.253.10.20", false},
      {"10.200.0.1", true},
      {"11.0.0.1", false},
      {"[fd12:3456::1]", true},
      {"fd12:3456::1", true},
      {"[fe80::1]", false},
      {"[2001:db8:0:0::5]", true},  // matched as an address, not as text
      {"[2001:db8::6]", true},
      {"[2001:db8::7]", false},
      {"spaced.example", true},
      {"1.2.3.4", false},  // malformed blocks match nothing
      {"localhost", true},
      {"LOCALHOST.", true},
      {"127.0.0.1", true},
      {"127.9.9.9", true},
      {"[::1]", true},
      {"intranet", false},  // simple names are proxied unless excluded
      {"api.openai.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const auto proxy = choose_system_proxy(settings, "https", c.host);
    EXPECT_EQ(!proxy.has_value(), c.direct);
  }

  // The exceptions stay in force. A simple name has no dot inside it, and the final dot of
  // INTRANET. does not disqualify it.
  settings.exclude_simple_hostnames = true;
  for (const char* host : {"intranet", "INTRANET."}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(choose_system_proxy(settings, "https", host), std::nullopt);
  }
  // The bracketed IPv6 address has no dot either, yet it counts as an address and not as a simple
  // name, so it keeps the proxy.
  for (const char* host : {"intranet.corp", "[2001:db8::1]", "8.8.8.8"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(choose_system_proxy(settings, "https", host), "http://proxy.example:3128");
  }
}

TEST(SystemProxyChoice, AnExceptionOfEverythingLeavesEveryRequestDirect) {
  SystemProxySettings settings = proxies(on("proxy.example", 3128), {}, on("socks.example"));
  // A lone star covers addresses as well as names, and it holds both for the HTTP proxy and for
  // the SOCKS fallback that https would use.
  settings.exceptions = {"*"};
  for (const char* host : {"example.com", "[2001:db8::1]", "intranet"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(choose_system_proxy(settings, "http", host), std::nullopt);
    EXPECT_EQ(choose_system_proxy(settings, "https", host), std::nullopt);
  }
}

}  // namespace
}  // namespace vorandel_platform
