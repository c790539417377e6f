#include "vorandel_platform/testing/allocation_limit.h"

namespace vorandel_platform::testing {

std::vector<std::pair<std::string, std::string>> allocation_limit_env(std::size_t bytes) {
  return {{"LD_PRELOAD", VORANDEL_ALLOCATION_LIMIT_LIBRARY},
          {"VORANDEL_TEST_ALLOCATION_LIMIT", std::to_string(bytes)},
          // The sanitizer's runtime need not come first: the library only forwards to it.
          {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

}  // namespace vorandel_platform::testing
