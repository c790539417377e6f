// The "config." methods end to end over `vorandel stdio`.

#include <gtest/gtest.h>

#include <string>

#include "handler/stdio_host.h"

namespace vorandel_cli_core::testing {
namespace {

using nlohmann::json;

class ConfigMethods : public StdioHost {};

// A channel value is stored as the host sent it; every number that a save accepts must
// read back, or the whole configuration, keys included, becomes unreadable.
TEST_F(ConfigMethods, ChannelNumbersOfAnySizeReadBack) {
  const json numbers =
      json::array({0.5, -0.0, 3.0, 1e21, 1.5e300, -1.7976931348623157e308, 1e-300,
                   4.9406564584124654e-324, 1.2345678901234567e-100, 1e125, 123456.789});
  ASSERT_EQ(result("config.add-provider",
                   {{"provider", {{"id", "p1"}, {"type", "openai"}, {"api_key", "k1"}}}}),
            "ok");
  ASSERT_EQ(reply("config.set-channel", {{"name", "weixin"}, {"config", {{"values", numbers}}}}),
            R"({"id":"t","result":"ok"})");

  const json stored = result("config.get-channel", {{"name", "weixin"}});
  ASSERT_TRUE(stored.contains("values")) << stored.dump();
  ASSERT_EQ(stored["values"].size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(stored["values"][i].get<double>(), numbers[i].get<double>()) << numbers[i].dump();
  }
  EXPECT_EQ(result("config.get-provider", {{"id", "p1"}})["api_key"], "k1");
}

}  // namespace
}  // namespace vorandel_cli_core::testing
