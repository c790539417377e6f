#pragma once

// Clears the proxy variables for one test, so that the tools' requests go
// straight to the test's own sites whatever the developer's shell sets.

#include <memory>
#include <vector>

#include "scoped_env.h"

namespace vorandel_tools::testing {

class NoProxy {
 public:
  NoProxy() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      cleared_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
    }
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> cleared_;
};

}  // namespace vorandel_tools::testing
