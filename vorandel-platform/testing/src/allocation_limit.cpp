#include "vorandel_platform/testing/allocation_limit.h"

namespace vorandel_platform::testing {

namespace {

std::vector<std::pair<std::string, std::string>> preload_env(std::string name, std::size_t bytes) {
  return {{"LD_PRELOAD", VORANDEL_ALLOCATION_LIMIT_LIBRARY},
          {std::move(name), std::to_string(bytes)},
          // The sanitizer's runtime need not come first: the library only forwards to it.
          {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> allocation_limit_env(std::size_t bytes) {
  return preload_env("VORANDEL_TEST_ALLOCATION_LIMIT", bytes);
}

std::vector<std::pair<std::string, std::string>> allocation_budget_env(std::size_t bytes) {
  return preload_env("VORANDEL_TEST_ALLOCATION_BUDGET", bytes);
}

}  // namespace vorandel_platform::testing
