#pragma once

// Clears the proxy variables for one test and restores them after, so that requests
// go straight to the test's own servers on this machine whatever the caller's shell
// sets: the HTTP clients take their proxy from the environment.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorandel_platform::testing {

class NoProxy {
 public:
  NoProxy() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~NoProxy() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  NoProxy(const NoProxy&) = delete;
  NoProxy& operator=(const NoProxy&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace vorandel_platform::testing
