// The "config." methods end to end over `vorandel stdio`.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "handler/stdio_host.h"
#include "vorandel_config/store.h"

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

// The reader refuses a file larger than its cap: a change that would leave one is
// refused before anything is written, and every later call still reads the file.
TEST_F(ConfigMethods, AChangeThatWouldMakeTheFileUnreadableIsRefused) {
  const std::filesystem::path file = home() / ".vorandel" / "config.toml";
  ASSERT_EQ(result("config.set-system-prompt", {{"prompt", "short"}}), "short");
  const std::string before = vorandel_platform::testing::read_bytes(file);
  // A prompt that makes the file one byte longer than the reader takes.
  const std::size_t file_size = vorandel_config::store::kMaxConfigBytes + 1;
  const std::string prompt(file_size - (before.size() - 5), 'p');

  // Only the head of a reply is compared: an acknowledgement would echo the whole prompt.
  EXPECT_EQ(reply("config.set-system-prompt", {{"prompt", prompt}}).substr(0, 200),
            error_line(-3, fmt::format("IO error: refused to write {} bytes: the file may hold "
                                       "at most 67108864 bytes",
                                       file_size)));
  EXPECT_TRUE(vorandel_platform::testing::read_bytes(file) == before);
  EXPECT_EQ(result("config.get-system-prompt"), "short");
  ASSERT_EQ(result("config.set-language", {{"language", "de"}}), "de");
}

}  // namespace
}  // namespace vorandel_cli_core::testing
