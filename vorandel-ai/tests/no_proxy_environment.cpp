// Every test here that sends a request sends it to a server of its own on this machine,
// while the model clients take their proxy from the environment: the caller's proxy
// settings are set aside for the whole run.

#include <gtest/gtest.h>

#include <optional>

#include "vorandel_platform/testing/no_proxy.h"

namespace {

class NoProxyEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { no_proxy_.emplace(); }
  void TearDown() override { no_proxy_.reset(); }

 private:
  std::optional<vorandel_platform::testing::NoProxy> no_proxy_;
};

// GoogleTest owns the environment once it is added.
[[maybe_unused]] ::testing::Environment* const kNoProxy =
    ::testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

}  // namespace
