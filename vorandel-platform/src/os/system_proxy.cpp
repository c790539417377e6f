/*
 * Copies the proxy settings macOS holds in its SystemConfiguration dictionary into plain C++
 * values; on other systems it returns the defaults. The two helpers check an entry's type before
 * reading it, so an absent or mistyped one ends up as off, empty or unset instead of failing the
 * read.
 */
#include "os/system_proxy.h"

#include <utility>

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#include <SystemConfiguration/SystemConfiguration.h>
#endif

namespace vorandel_platform::os {

#ifdef __APPLE__
namespace {

// Text needing more than 1023 bytes of UTF-8 does not fit beside the terminator and comes back as
// nullopt.
std::optional<std::string> text_of(CFTypeRef value) {
  char text[1024];
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID() ||
      !CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text,
                          kCFStringEncodingUTF8)) {
    return std::nullopt;
  }
  return std::string(text);
}

// CFNumberGetValue also reports failure when the number does not fit an int, so such a value
// counts as absent.
std::optional<int> number_of(CFTypeRef value) {
  int number = 0;
  if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberIntType, &number)) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

SystemProxySettings read_system_proxy_settings() {
  SystemProxySettings settings;
  CFDictionaryRef proxies = SCDynamicStoreCopyProxies(nullptr);
  if (proxies == nullptr) return settings;
  // These values are borrowed from the dictionary: they hold only until the CFRelease below, by
  // which time text_of and number_of have copied what is kept.
  auto value = [&](CFStringRef key) { return CFDictionaryGetValue(proxies, key); };
  auto server = [&](CFStringRef enable, CFStringRef host, CFStringRef port) {
    return ProxyServer{number_of(value(enable)).value_or(0) != 0, text_of(value(host)).value_or(""),
                       number_of(value(port))};
  };
  settings.http =
      server(kSCPropNetProxiesHTTPEnable, kSCPropNetProxiesHTTPProxy, kSCPropNetProxiesHTTPPort);
  settings.https =
      server(kSCPropNetProxiesHTTPSEnable, kSCPropNetProxiesHTTPSProxy, kSCPropNetProxiesHTTPSPort);
  settings.socks =
      server(kSCPropNetProxiesSOCKSEnable, kSCPropNetProxiesSOCKSProxy, kSCPropNetProxiesSOCKSPort);
  settings.exclude_simple_hostnames =
      number_of(value(kSCPropNetProxiesExcludeSimpleHostnames)).value_or(0) != 0;
  CFTypeRef list = value(kSCPropNetProxiesExceptionsList);
  if (list != nullptr && CFGetTypeID(list) == CFArrayGetTypeID()) {
    const auto array = static_cast<CFArrayRef>(list);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      if (auto entry = text_of(CFArrayGetValueAtIndex(array, i))) {
        settings.exceptions.push_back(std::move(*entry));
      }
    }
  }
  CFRelease(proxies);
  return settings;
}
#else
SystemProxySettings read_system_proxy_settings() { return {}; }
#endif

}  // namespace vorandel_platform::os
